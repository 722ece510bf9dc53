import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createSettingsSync, type SettingsSaveState, type SyncedPart } from "./settings_sync";

/** A persisted store reduced to what the sync reads: a value, its hydration and its listeners. */
function fakePart(key: string, value: Record<string, unknown>, options: { hydrated?: boolean; applyThrows?: boolean } = {}) {
  let hydrated = options.hydrated ?? true;
  const changeListeners = new Set<() => void>();
  const hydrationListeners = new Set<() => void>();
  const part: {
    value: Record<string, unknown>;
    applied: Record<string, unknown>[];
    set(next: Record<string, unknown>): void;
    hydrate(): void;
    synced: SyncedPart;
  } = {
    value,
    applied: [] as Record<string, unknown>[],
    set(next: Record<string, unknown>) {
      part.value = next;
      changeListeners.forEach((listener) => listener());
    },
    hydrate() {
      hydrated = true;
      hydrationListeners.forEach((listener) => listener());
    },
    synced: {
      key,
      store: {
        hasHydrated: () => hydrated,
        onHydrated: (listener: () => void) => (hydrationListeners.add(listener), () => hydrationListeners.delete(listener)),
        subscribe: (listener: () => void) => (changeListeners.add(listener), () => changeListeners.delete(listener)),
      },
      read: () => part.value,
      apply: (given: Record<string, unknown>) => {
        if (options.applyThrows) throw new Error("malformed part");
        part.applied.push(given);
        part.set({ ...part.value, ...given });
      },
    },
  };
  return part;
}

/** A save whose answers the test gives, one per request, in any order. */
function controlledSave() {
  const requests: { body: unknown; answer(): void; fail(): void }[] = [];
  const save = vi.fn(
    (body: unknown) =>
      new Promise<void>((resolve, reject) => requests.push({ body, answer: () => resolve(), fail: () => reject(new Error("503")) })),
  );
  return { save, requests };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("before the sync may start", () => {
  test.each([
    { case: "a store still loading", hydrated: false, owner: true },
    { case: "the owner switch not yet run", hydrated: true, owner: false },
  ])("$case: nothing is applied and nothing is sent", async ({ hydrated, owner }) => {
    const theme = fakePart("theme", { mode: "light" });
    const tips = fakePart("tips", { dismissed: false }, { hydrated });
    const { save, requests } = controlledSave();
    const sync = createSettingsSync({ initialSettings: null, parts: [theme.synced, tips.synced], save, report: () => {} });
    if (owner) sync.ownerReady();
    theme.set({ mode: "dark" });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(requests).toEqual([]);

    const applying = createSettingsSync({
      initialSettings: { version: 1, theme: { mode: "system" } },
      parts: [theme.synced, tips.synced],
      save,
      report: () => {},
    });
    if (owner) applying.ownerReady();
    expect(theme.applied).toEqual([]);

    // Once both hold, the waiting sync applies and sends.
    if (!hydrated) tips.hydrate();
    if (!owner) (sync.ownerReady(), applying.ownerReady());
    expect(theme.applied).toEqual([{ mode: "system" }]);
    await vi.advanceTimersByTimeAsync(900);
    expect(requests.map((request) => request.body)).toContainEqual({ version: 1, theme: { mode: "system" }, tips: { dismissed: false } });
  });
});

describe("applying the service's copy", () => {
  test("a part whose setter throws stops the apply there, is logged, and the sync goes on", async () => {
    const theme = fakePart("theme", { mode: "light" });
    const writing = fakePart("writing", { fontSize: 18 }, { applyThrows: true });
    const tips = fakePart("tips", { dismissed: false });
    const log = vi.fn();
    const { save, requests } = controlledSave();
    const sync = createSettingsSync({
      initialSettings: { version: 1, theme: { mode: "dark" }, writing: { fontSize: "huge" }, tips: { dismissed: true } },
      parts: [theme.synced, writing.synced, tips.synced],
      save,
      report: () => {},
      log,
    });
    sync.ownerReady();
    expect(theme.applied).toEqual([{ mode: "dark" }]);
    expect(tips.applied).toEqual([]);
    expect(log).toHaveBeenCalledWith("Could not apply user settings", expect.any(Error));

    // The theme did change the stores, so the document differs from the baseline: sent once.
    await vi.advanceTimersByTimeAsync(900);
    expect(requests.map((request) => request.body)).toEqual([
      { version: 1, theme: { mode: "dark" }, writing: { fontSize: 18 }, tips: { dismissed: false } },
    ]);
  });
});

describe("sending", () => {
  test("a change while a document is on its way waits for its answer, and only the newest follows", async () => {
    const theme = fakePart("theme", { mode: "light" });
    const reports: SettingsSaveState[] = [];
    const { save, requests } = controlledSave();
    const sync = createSettingsSync({
      initialSettings: { version: 1, theme: { mode: "light" } },
      parts: [theme.synced],
      save,
      report: (status) => reports.push(status),
    });
    sync.ownerReady();
    theme.set({ mode: "dark" });
    await vi.advanceTimersByTimeAsync(900);
    expect(requests).toHaveLength(1);

    theme.set({ mode: "system" });
    await vi.advanceTimersByTimeAsync(900);
    theme.set({ mode: "light" });
    await vi.advanceTimersByTimeAsync(900);
    expect(requests).toHaveLength(1);

    requests[0].answer();
    await settle();
    expect(requests.map((request) => request.body)).toEqual([
      { version: 1, theme: { mode: "dark" } },
      { version: 1, theme: { mode: "light" } },
    ]);
    requests[1].answer();
    await settle();
    expect(reports).toEqual(["saving", "saved", "saving", "saved"]);
  });

  test("after a failed send, a change and its undoing send the document once more", async () => {
    const theme = fakePart("theme", { mode: "light" });
    const log = vi.fn();
    const reports: SettingsSaveState[] = [];
    const { save, requests } = controlledSave();
    const sync = createSettingsSync({
      initialSettings: { version: 1, theme: { mode: "light" } },
      parts: [theme.synced],
      save,
      report: (status) => reports.push(status),
      log,
    });
    sync.ownerReady();
    theme.set({ mode: "dark" });
    await vi.advanceTimersByTimeAsync(900);
    requests[0].fail();
    await settle();
    expect(reports).toEqual(["saving", "error"]);
    expect(log).toHaveBeenCalledWith("Could not sync user settings", expect.any(Error));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(requests).toHaveLength(1);

    theme.set({ mode: "light" });
    theme.set({ mode: "dark" });
    await vi.advanceTimersByTimeAsync(900);
    expect(requests.map((request) => request.body)).toEqual([
      { version: 1, theme: { mode: "dark" } },
      { version: 1, theme: { mode: "dark" } },
    ]);
  });

  test("stopping cancels a pending send and the one waiting for an answer", async () => {
    const theme = fakePart("theme", { mode: "light" });
    const { save, requests } = controlledSave();
    const sync = createSettingsSync({
      initialSettings: { version: 1, theme: { mode: "light" } },
      parts: [theme.synced],
      save,
      report: () => {},
    });
    sync.ownerReady();
    theme.set({ mode: "dark" });
    await vi.advanceTimersByTimeAsync(900);
    theme.set({ mode: "system" });
    await vi.advanceTimersByTimeAsync(900);
    sync.stop();
    requests[0].answer();
    theme.set({ mode: "light" });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(requests).toHaveLength(1);
  });
});
