import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LivePreview, type Composition, type LivePreviewDeps } from "./live_preview";

// The live preview's rules that the dialog's browser test cannot time: what happens while a
// composition is still running, and the stylesheet file watched on disk.

function rig(options: { stylesheet?: () => Promise<string>; windowOpen?: () => boolean } = {}) {
  const finishes: (() => void)[] = [];
  const statuses: unknown[] = [];
  let composed = 0;
  const deps: LivePreviewDeps = {
    compose: () =>
      new Promise<Composition>((resolve) => {
        composed++;
        finishes.push(() => resolve({ blob: new Blob(["%PDF"]), css: "body {}" }));
      }),
    readStylesheet: options.stylesheet ?? (() => Promise.resolve("body {}")),
    updateWindow: () => Promise.resolve(options.windowOpen?.() ?? true),
    sendStatus: (message) => statuses.push(message),
    onLiveChange: () => undefined,
  };
  const preview = new LivePreview(deps);
  return {
    preview,
    statuses,
    composed: () => composed,
    async finish() {
      finishes.shift()?.();
      await vi.advanceTimersByTimeAsync(0);
    },
  };
}

describe("the live preview", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("runs one composition at a time, and exactly one more for all the changes made meanwhile", async () => {
    const { preview, composed, finish } = rig();
    preview.begin("a", "body {}");
    preview.settingsChanged("b");
    await vi.advanceTimersByTimeAsync(350);
    expect(composed()).toBe(1);
    for (const key of ["c", "d", "e"]) {
      preview.settingsChanged(key);
      await vi.advanceTimersByTimeAsync(350);
    }
    preview.saveReported({ status: "saved", scope: "document" });
    await vi.advanceTimersByTimeAsync(2500);
    expect(composed()).toBe(1);
    await finish();
    expect(composed()).toBe(2);
    await finish();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(composed()).toBe(2);
  });

  it.each([
    ["a changed file recomposes within a second", ["body {}", "h1 { color: red }"], 1],
    ["an unchanged file does not", ["body {}", "body {}"], 0],
    ["a file that cannot be read does not", ["body {}", null], 0],
  ] as const)("stylesheet on disk: %s", async (_name, reads, expected) => {
    let read = 0;
    const { preview, composed } = rig({
      stylesheet: () => {
        const text = reads[Math.min(read++, reads.length - 1)];
        return text === null ? Promise.reject("could not read the stylesheet") : Promise.resolve(text!);
      },
    });
    preview.watchStylesheet("Book.css");
    preview.begin("a", "body {}");
    await vi.advanceTimersByTimeAsync(1000);
    expect(composed()).toBe(0);
    await vi.advanceTimersByTimeAsync(1000);
    expect(composed()).toBe(expected);
  });

  it("stops when the update finds no preview window, and says when a composition failed", async () => {
    let open = true;
    const { preview, composed, finish, statuses } = rig({ windowOpen: () => open });
    preview.begin("a", null);
    preview.settingsChanged("b");
    await vi.advanceTimersByTimeAsync(350);
    open = false;
    await finish();
    expect(preview.isLive).toBe(false);
    preview.settingsChanged("c");
    await vi.advanceTimersByTimeAsync(1000);
    expect(composed()).toBe(1);
    expect(statuses).toEqual([{ state: "working" }]);

    const failing = new LivePreview({
      compose: () => Promise.reject(new Error("The export failed (502).")),
      readStylesheet: () => Promise.resolve(""),
      updateWindow: () => Promise.resolve(true),
      sendStatus: (message) => statuses.push(message),
      onLiveChange: () => undefined,
    });
    failing.begin("a", null);
    failing.settingsChanged("b");
    await vi.advanceTimersByTimeAsync(350);
    expect(statuses.at(-1)).toEqual({ state: "failed", message: "The export failed (502)." });
    expect(failing.isLive).toBe(true);
  });
});
