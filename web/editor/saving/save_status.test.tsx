// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n } from "@/i18n/i18n";
import { LocaleProvider } from "@/i18n/locale_provider";
import { SaveActivityBar, SaveStatusIndicator } from "./save_indicators";
import {
  ACTIVITY_RETURN_MS,
  createActivityBar,
  reportSaveStatus,
  saveStatusText,
  useSaveStatusStore,
  type ActivityBarState,
  type SaveState,
} from "./save_status";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
const initial = useSaveStatusStore.getState();

beforeEach(() => {
  useSaveStatusStore.setState(initial, true);
});

describe("the save status store", () => {
  it("starts as saved, document, Ready", () => {
    expect(useSaveStatusStore.getState()).toMatchObject({
      status: "saved",
      scope: "document",
      message: "Ready",
      quiet: false,
      updatedAt: 0,
    });
  });

  it("a report replaces every field, drops an absent message and stamps the time", () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    reportSaveStatus("saving", "project", "Renaming", { quiet: true });
    reportSaveStatus("error", "settings");
    expect(useSaveStatusStore.getState()).toMatchObject({
      status: "error",
      scope: "settings",
      message: undefined,
      quiet: false,
      updatedAt: 1_700_000_000_000,
    });
    vi.useRealTimers();
  });

  it("subscribers get the new and the previous state", () => {
    const seen: Array<[SaveState, SaveState]> = [];
    const stop = useSaveStatusStore.subscribe((next, previous) => seen.push([next.status, previous.status]));
    reportSaveStatus("saving", "document");
    reportSaveStatus("saved", "document");
    stop();
    expect(seen).toEqual([
      ["saving", "saved"],
      ["saved", "saving"],
    ]);
  });

  it.each([
    ["saving", "document", "Saving document..."],
    ["saving", "project", "Saving project..."],
    ["error", "version", "Could not save version"],
    ["saved", "settings", "Saved settings"],
  ] as const)("the default text of %s %s is %s", (status, scope, text) => {
    expect(saveStatusText(status, scope)).toBe(text);
  });
});

describe("the activity bar", () => {
  let states: ActivityBarState[];
  let bar: ReturnType<typeof createActivityBar>;
  const last = () => states.at(-1) ?? "idle";

  beforeEach(() => {
    vi.useFakeTimers();
    states = [];
    bar = createActivityBar((state) => states.push(state));
  });
  afterEach(() => {
    bar.dispose();
    vi.useRealTimers();
  });

  it("goes active while saving, flashes the outcome and returns to idle after 900 ms", () => {
    bar.report({ status: "saving", quiet: false });
    expect(last()).toBe("active");
    bar.report({ status: "error", quiet: false });
    expect(last()).toBe("error");
    vi.advanceTimersByTime(ACTIVITY_RETURN_MS - 1);
    expect(last()).toBe("error");
    vi.advanceTimersByTime(1);
    expect(last()).toBe("idle");
  });

  it("a quiet saving changes nothing, a quiet outcome goes idle at once without a flash", () => {
    bar.report({ status: "saving", quiet: false });
    bar.report({ status: "saving", quiet: true });
    expect(states).toEqual(["active"]);
    bar.report({ status: "saved", quiet: true });
    expect(states).toEqual(["active", "idle"]);
  });

  it("a quiet outcome cancels a pending return", () => {
    bar.report({ status: "saved", quiet: false });
    bar.report({ status: "error", quiet: true });
    vi.advanceTimersByTime(ACTIVITY_RETURN_MS * 2);
    expect(states).toEqual(["saved", "idle"]);
  });

  it("two saved reports 500 ms apart stay green until 900 ms after the second", () => {
    bar.report({ status: "saved", quiet: false });
    vi.advanceTimersByTime(500);
    bar.report({ status: "saved", quiet: false });
    vi.advanceTimersByTime(ACTIVITY_RETURN_MS - 1);
    expect(last()).toBe("saved");
    vi.advanceTimersByTime(1);
    expect(last()).toBe("idle");
  });

  it("a disposed bar fires no pending return", () => {
    bar.report({ status: "saved", quiet: false });
    bar.dispose();
    vi.advanceTimersByTime(ACTIVITY_RETURN_MS);
    expect(states).toEqual(["saved"]);
  });
});

describe("the indicators", () => {
  let container: HTMLDivElement;
  let root: ReturnType<typeof createRoot>;
  beforeEach(() => {
    container = document.createElement("div");
    document.body.append(container);
    root = createRoot(container);
  });
  afterEach(() => {
    act(() => root.unmount());
    container.remove();
  });

  it("reads Ready before any write, then the default text of a report without a message", () => {
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <SaveStatusIndicator />
        </LocaleProvider>,
      ),
    );
    const status = container.querySelector('[role="status"]')!;
    expect(status.textContent).toBe("Ready");
    expect(status.getAttribute("aria-live")).toBe("polite");
    act(() => reportSaveStatus("saving", "project"));
    expect(status.textContent).toBe("Saving project...");
    act(() => reportSaveStatus("saved", "document", "Saved on this device", { quiet: true }));
    expect(status.textContent).toBe("Saved on this device");
  });

  it("reads Ready in the interface language until the first report", () => {
    act(() =>
      root.render(
        <LocaleProvider initialLocale="it">
          <SaveStatusIndicator />
        </LocaleProvider>,
      ),
    );
    expect(container.textContent).toBe("Pronto");
    act(() => reportSaveStatus("saved", "document", "Salvato"));
    expect(container.textContent).toBe("Salvato");
    act(() => i18n.activate("en"));
  });

  it("the bar follows the store and ignores quiet saving", () => {
    act(() => root.render(<SaveActivityBar />));
    const bar = container.firstElementChild!;
    expect(bar.getAttribute("data-state")).toBe("idle");
    act(() => reportSaveStatus("saving", "document", undefined, { quiet: true }));
    expect(bar.getAttribute("data-state")).toBe("idle");
    act(() => reportSaveStatus("saving", "document"));
    expect(bar.getAttribute("data-state")).toBe("active");
    expect(bar.className).toContain("quorvel-activity-bar");
  });
});
