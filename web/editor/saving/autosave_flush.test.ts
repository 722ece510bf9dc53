import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { ContentSaveResult } from "@/api/model";
import type { SaveDocumentContentInput } from "@/api/routes";
import { createAutosave } from "./autosave";
import { autosaveFlushHook, flushAutosaves, installAutosaveFlushHook, registerAutosaveFlush } from "./autosave_flush";
import { doc, p } from "../../../tests/support/content_trees";

const unregisters: (() => void)[] = [];
const register = (flush: () => Promise<void>) => unregisters.push(registerAutosaveFlush(flush));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  for (const unregister of unregisters.splice(0)) unregister();
  vi.useRealTimers();
});

/** An editor's autosave whose service answers each save only when the test lets it. */
function editor(parkOnFailure = false) {
  const sent: SaveDocumentContentInput[] = [];
  const parked: string[] = [];
  const answers: ((result: ContentSaveResult | Error) => void)[] = [];
  const autosave = createAutosave({
    saveDocumentContent: (input) => {
      sent.push(input);
      return new Promise((resolve, reject) => answers.push((r) => (r instanceof Error ? reject(r) : resolve(r))));
    },
    keepServiceText: async () => null,
    store: {
      queuePendingSave: async (save) => (parked.push(save.contentText), parkOnFailure),
      readPendingSave: async () => ({ ok: true, value: undefined }),
      deletePendingSave: async () => true,
      appendOfflineJournal: () => undefined,
      isLocalId: () => false,
      resolveLocalId: () => null,
      isNetworkError: (error) => error instanceof TypeError,
    },
    report: () => undefined,
    askConflict: async () => "keep",
    callbacks: () => ({}),
    log: () => undefined,
  });
  autosave.open({ id: "d1", title: "Chapter", updatedAt: "2026-03-05T09:00:00.000Z", contentJson: '{"type":"doc"}', contentText: "" });
  return { autosave, sent, parked, answers };
}

async function settledState(promise: Promise<unknown>): Promise<"pending" | "resolved" | "rejected"> {
  let state: "pending" | "resolved" | "rejected" = "pending";
  promise.then(
    () => (state = "resolved"),
    () => (state = "rejected"),
  );
  await vi.advanceTimersByTimeAsync(0);
  return state;
}

test("flushing sends the pending autosave at once and resolves only after the queued save", async () => {
  const one = editor();
  register(() => one.autosave.flush());
  one.autosave.change(() => ({ contentJson: doc(p("typed")), contentText: "typed" }));

  const flushed = flushAutosaves();
  expect(await settledState(flushed)).toBe("pending");
  expect(one.sent.map((s) => s.contentText)).toEqual(["typed"]); // no 2 s wait
  one.answers[0]({ ok: true, updatedAt: new Date("2026-03-05T09:00:05.000Z"), title: "Chapter" });
  expect(await settledState(flushed)).toBe("resolved");
  expect(one.autosave.isBusy()).toBe(false);
});

test("a save the service cannot take is parked on the device before the flush resolves", async () => {
  const one = editor(true);
  register(() => one.autosave.flush());
  one.autosave.change(() => ({ contentJson: doc(p("offline")), contentText: "offline" }));
  const flushed = flushAutosaves();
  await vi.advanceTimersByTimeAsync(0);
  one.answers[0](new TypeError("Failed to fetch"));
  expect(await settledState(flushed)).toBe("resolved");
  expect(one.parked).toEqual(["offline"]);
});

test("one editor's failure neither rejects the flush nor stops it waiting for the others", async () => {
  const other = editor();
  register(() => Promise.reject(new Error("broken editor")));
  register(() => {
    throw new Error("throws before any promise");
  });
  register(() => other.autosave.flush());
  other.autosave.change(() => ({ contentJson: doc(p("kept")), contentText: "kept" }));

  const flushed = flushAutosaves();
  expect(await settledState(flushed)).toBe("pending");
  other.answers[0]({ ok: true, updatedAt: new Date("2026-03-05T09:00:05.000Z"), title: "Chapter" });
  expect(await settledState(flushed)).toBe("resolved");
});

test("a closed editor is no longer asked, and with none the flush resolves at once", async () => {
  const flush = vi.fn(async () => undefined);
  const unregister = registerAutosaveFlush(flush);
  unregister();
  expect(await settledState(flushAutosaves())).toBe("resolved");
  expect(flush).not.toHaveBeenCalled();
});

test("the hook goes on the top frame only", () => {
  const top = {} as Window & Record<string, unknown>;
  Object.assign(top, { top });
  const inner = { top } as unknown as Window & Record<string, unknown>;
  installAutosaveFlushHook(top);
  installAutosaveFlushHook(inner);
  expect(top[autosaveFlushHook]).toBe(flushAutosaves);
  expect(inner[autosaveFlushHook]).toBeUndefined();
});
