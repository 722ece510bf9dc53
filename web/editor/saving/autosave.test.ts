import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "@/api/client";
import type { ContentSaveResult } from "@/api/model";
import type { PendingSave } from "@/api/offline_store";
import type { SaveDocumentContentInput } from "@/api/routes";
import {
  autosaveContentOf,
  autosaveDelay,
  changeSignature,
  conflictCopyTitle,
  createAutosave,
  type AutosaveCallbacks,
  type AutosaveDocument,
  type ConflictChoice,
  type SaveContent,
} from "./autosave";
import { doc, fn, p } from "../../../tests/support/content_trees";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const t0 = Date.parse("2026-03-05T09:00:00.000Z");
const iso = (ms: number) => new Date(ms).toISOString();

type Answer = ContentSaveResult | Error | Promise<ContentSaveResult>;

function setup(options: { document?: Partial<AutosaveDocument>; callbacks?: AutosaveCallbacks; local?: boolean } = {}) {
  const sent: SaveDocumentContentInput[] = [];
  const answers: Answer[] = [];
  let serviceTime = t0;
  const reports: string[] = [];
  const parked = new Map<string, PendingSave>();
  const journal: { event: string; detail: unknown }[] = [];
  const dialogs: { writtenBy: string | null; answer: ReturnType<typeof deferred<ConflictChoice>> }[] = [];
  const kept: string[] = [];
  let parkingWorks = true;

  const autosave = createAutosave({
    saveDocumentContent: async (input) => {
      sent.push(input);
      const answer = answers.shift();
      if (answer instanceof Error) throw answer;
      if (answer) return answer;
      serviceTime += 1000;
      return { ok: true, updatedAt: new Date(serviceTime), title: "Chapter 3" };
    },
    keepServiceText: async (documentId) => {
      kept.push(documentId);
      return iso(serviceTime);
    },
    store: {
      queuePendingSave: async (save) => {
        if (!parkingWorks) return false;
        parked.set(save.documentId, { ...save, expectedUpdatedAt: save.expectedUpdatedAt ?? null, queuedAt: "now" });
        return true;
      },
      readPendingSave: async (id) => ({ ok: true, value: parked.get(id) }),
      deletePendingSave: async (id) => parked.delete(id),
      appendOfflineJournal: (event, detail) => journal.push({ event, detail }),
      isLocalId: (id) => id.startsWith("local:"),
      resolveLocalId: () => null,
      isNetworkError: (error) => error instanceof TypeError,
    },
    report: (status, scope, message, opts) =>
      reports.push(`${status} ${scope}${message ? ` "${message}"` : ""}${opts?.quiet ? " quiet" : ""}`),
    askConflict: (writtenBy) => {
      const answer = deferred<ConflictChoice>();
      dialogs.push({ writtenBy, answer });
      return answer.promise;
    },
    callbacks: () => options.callbacks ?? {},
    log: () => undefined,
  });
  autosave.open({ id: "d1", title: "Chapter 3", updatedAt: iso(t0), contentJson: '{"type":"doc"}', contentText: "", ...options.document });
  return {
    autosave,
    sent,
    answers,
    reports,
    parked,
    journal,
    dialogs,
    kept,
    breakParking: () => (parkingWorks = false),
    setServiceTime: (ms: number) => (serviceTime = ms),
  };
}

const text = (s: string): SaveContent => ({ contentJson: doc(p(s)), contentText: s });
const typed = (s: string) => () => text(s);

/** Lets the queue's promise chain run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(t0);
});
afterEach(() => vi.useRealTimers());

describe("autosave rules", () => {
  test.each([
    [t0, t0, 2000],
    [t0, t0 + 12_000, 2000],
    [t0, t0 + 14_000, 1000],
    [t0, t0 + 15_000, 0],
    [t0, t0 + 40_000, 0],
  ])("a change at %# waits the delay it is owed", (first, now, delay) => {
    expect(autosaveDelay(first, now)).toBe(delay);
  });

  test("signatures tell content apart and need both halves", () => {
    expect(changeSignature({ type: "doc" }, "a")).toBe('{"type":"doc"}\u0000a');
    expect(changeSignature('{"type":"doc"}', "a")).toBe(changeSignature({ type: "doc" }, "a"));
    expect(changeSignature(null, "a")).toBeNull();
    expect(changeSignature({ type: "doc" }, undefined)).toBeNull();
  });

  test("the conflict copy is titled with the local date and time", () => {
    expect(conflictCopyTitle("Chapter 3", new Date(2026, 2, 5, 9, 4, 7))).toBe("Conflict (2026-03-05 09:04:07) Chapter 3");
  });

  test("an autosave's text carries the footnotes appendix", () => {
    expect(autosaveContentOf(doc(p("Rain", fn("n1", "Wet.")))).contentText).toBe("Rain\n\nFootnotes:\n\n[1] Wet.");
  });
});

describe("the autosave timer and the queue", () => {
  test("typing then a 2 s pause sends one quiet save with the known update time", async () => {
    const { autosave, sent, reports } = setup();
    autosave.change(typed("I"));
    await vi.advanceTimersByTimeAsync(500);
    autosave.change(typed("It rained."));
    await vi.advanceTimersByTimeAsync(1999);
    expect(sent).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual([{ documentId: "d1", ...text("It rained."), expectedUpdatedAt: iso(t0) }]);
    expect(reports).toEqual(["saving document quiet", "saved document quiet"]);
    expect(autosave.isPending()).toBe(false);
  });

  test("typing without a pause for 20 s saves at 15 s and 2 s after it stops", async () => {
    const { autosave, sent } = setup();
    const at: number[] = [];
    for (let ms = 0; ms < 20_000; ms += 250) {
      autosave.change(() => (at.push(Date.now() - t0), text(`word ${ms}`)));
      await vi.advanceTimersByTimeAsync(250);
    }
    await vi.advanceTimersByTimeAsync(5000);
    // The last change is at 19.75 s.
    expect(at).toEqual([15_000, 21_750]);
    expect(sent.map((s) => s.contentText)).toEqual(["word 14750", "word 19750"]);
  });

  test("a queued save waits for the one before and expects the update time it brought back", async () => {
    const { autosave, sent, answers } = setup();
    const first = deferred<ContentSaveResult>();
    answers.push(first.promise);
    void autosave.save(text("one"));
    const second = autosave.save(text("two"));
    await settle();
    expect(sent).toHaveLength(1);
    first.resolve({ ok: true, updatedAt: new Date(t0 + 5000) });
    await second;
    expect(sent.map((s) => s.expectedUpdatedAt)).toEqual([iso(t0), iso(t0 + 5000)]);
  });

  test("the queue goes on after a job that throws", async () => {
    const { autosave, sent } = setup();
    await expect(autosave.enqueue(async () => Promise.reject(new Error("boom")))).resolves.toBeUndefined();
    await autosave.save(text("after"));
    expect(sent).toHaveLength(1);
  });

  test("opening another document sends the pending autosave of the first with its content", async () => {
    const { autosave, sent } = setup();
    autosave.change(typed("first document text"));
    autosave.open({ id: "d2", title: "Other", updatedAt: iso(t0), contentJson: "{}", contentText: "" });
    await settle();
    expect(sent.map((s) => [s.documentId, s.contentText])).toEqual([["d1", "first document text"]]);
  });

  test("a content written out over a few tasks goes to the document it was typed in, even once another is open", async () => {
    const { autosave, sent } = setup();
    const written = deferred<SaveContent>();
    autosave.change(() => written.promise);
    autosave.open({ id: "d2", title: "Other", updatedAt: iso(t0), contentJson: "{}", contentText: "" });
    await settle();
    expect(sent).toEqual([]);
    expect(autosave.isPending()).toBe(false);
    written.resolve(text("written later"));
    await settle();
    expect(sent.map((s) => [s.documentId, s.contentText])).toEqual([["d1", "written later"]]);
  });

  test("a flush while the fired autosave is still writing its content out waits until it is sent", async () => {
    const { autosave, sent } = setup();
    const written = deferred<SaveContent>();
    autosave.change(() => written.promise);
    await vi.advanceTimersByTimeAsync(2000);
    expect(autosave.isBusy()).toBe(true);
    let flushed = false;
    void autosave.flush().then(() => (flushed = true));
    await settle();
    expect(flushed).toBe(false);
    written.resolve(text("almost lost"));
    await settle();
    expect(flushed).toBe(true);
    expect(sent.map((s) => s.contentText)).toEqual(["almost lost"]);
    expect(autosave.isBusy()).toBe(false);
  });
});

describe("failures", () => {
  test("a failure to reach the service parks the text and counts as saved", async () => {
    const parkedTexts: string[] = [];
    const { autosave, answers, reports, parked } = setup({ callbacks: { onContentParked: (c) => parkedTexts.push(c.contentText) } });
    answers.push(new TypeError("network error: connection refused"));
    autosave.change(typed("offline words"));
    await vi.advanceTimersByTimeAsync(2000);
    expect(parked.get("d1")).toMatchObject({ contentText: "offline words", expectedUpdatedAt: iso(t0) });
    expect(parkedTexts).toEqual(["offline words"]);
    expect(reports.at(-1)).toBe("saved document quiet");
  });

  test.each([401, 403, 404, 413, 500, 503])("a refusal with %i keeps the text parked and reports an error", async (status) => {
    const { autosave, answers, reports, parked } = setup();
    answers.push(new ApiError(status, '{"error":"Nope."}', '{"error":"Nope."}'));
    await autosave.save(text("kept"), { quiet: true });
    expect(parked.get("d1")?.contentText).toBe("kept");
    expect(reports.at(-1)).toBe(`error document "Could not save document: Nope. (${status})"`);
    expect(reports.some((r) => r.startsWith("saved"))).toBe(false);
  });

  test("text that could not be parked either is an error, not saved", async () => {
    const { autosave, answers, reports, breakParking } = setup();
    breakParking();
    answers.push(new TypeError("network error: down"));
    await autosave.save(text("lost?"), { quiet: true });
    expect(reports.at(-1)).toMatch(/^error document "Could not keep this text on the device/);
  });

  test("a document made offline is never sent under its local id: its text waits beside its creation", async () => {
    const { autosave, sent, parked, reports } = setup({ document: { id: "local:1b4e28ba-2fa1-11d2-883f-0016d3cca427", updatedAt: null } });
    await autosave.save(text("drafted offline"));
    expect(sent).toEqual([]);
    expect(parked.get("local:1b4e28ba-2fa1-11d2-883f-0016d3cca427")).toMatchObject({
      contentText: "drafted offline",
      expectedUpdatedAt: null,
    });
    expect(reports.at(-1)).toBe("saved document quiet");
  });

  test("the save procedure journals what it parked", async () => {
    const { autosave, answers, journal } = setup();
    answers.push(new TypeError("network error: down"));
    await autosave.save(text("abc"));
    expect(journal).toEqual([{ event: "parked", detail: { documentId: "d1", online: null, chars: 3, reason: "network error: down" } }]);
  });
});

describe("conflicts", () => {
  const conflict = (writtenBy: string | null = null): ContentSaveResult => ({ ok: false, reason: "conflict", writtenBy });

  test("one dialog at a time; Keep editing copies the newest refused text, then drops the parked save", async () => {
    const copies: unknown[] = [];
    const copy = deferred<void>();
    const onChanged = vi.fn(async () => undefined);
    const reload = vi.fn();
    const { autosave, answers, dialogs, reports, parked } = setup({
      callbacks: { onConflictCopy: (input) => (copies.push(input), copy.promise), onChanged, reload },
    });
    await settle();
    parked.set("d1", { documentId: "d1", ...text("old parked"), expectedUpdatedAt: null, queuedAt: "x" });
    answers.push(conflict("Claude"), conflict("Claude"));
    await autosave.save(text("first"), { quiet: true });
    await autosave.save(text("second"), { quiet: true });
    expect(dialogs.map((d) => d.writtenBy)).toEqual(["Claude"]);
    expect(reports).toContain('error document "Claude changed this document."');
    vi.setSystemTime(new Date(2026, 2, 5, 9, 4, 7));
    dialogs[0].answer.resolve("keep");
    await settle();
    expect(copies).toEqual([{ title: "Conflict (2026-03-05 09:04:07) Chapter 3", ...text("second") }]);
    expect(parked.has("d1")).toBe(true);
    copy.resolve();
    await settle();
    expect(parked.has("d1")).toBe(false);
    expect(onChanged).toHaveBeenCalledOnce();
    expect(reload).toHaveBeenCalledOnce();
  });

  test("a conflict copy that fails leaves the parked save and says so", async () => {
    const { autosave, answers, dialogs, reports, parked } = setup({
      callbacks: { onConflictCopy: () => Promise.reject(new Error("Could not create the document")) },
    });
    await settle();
    parked.set("d1", { documentId: "d1", ...text("mine"), expectedUpdatedAt: null, queuedAt: "x" });
    answers.push(conflict());
    await autosave.save(text("mine"), { quiet: true });
    dialogs[0].answer.resolve("keep");
    await settle();
    expect(parked.get("d1")?.contentText).toBe("mine");
    expect(reports.at(-1)).toBe('error document "Could not keep your text: Could not create the document"');
  });

  test("a refused text keeps the page busy until its copy is written", async () => {
    const copy = deferred<void>();
    const { autosave, answers, dialogs } = setup({ callbacks: { onConflictCopy: () => copy.promise } });
    answers.push(conflict());
    await autosave.save(text("mine"), { quiet: true });
    expect(autosave.isBusy()).toBe(true);
    dialogs[0].answer.resolve("keep");
    await settle();
    expect(autosave.isBusy()).toBe(true);
    copy.resolve();
    await settle();
    expect(autosave.isBusy()).toBe(false);
  });

  test("Reload latest drops the refused text and makes no copy", async () => {
    const onConflictCopy = vi.fn(async () => undefined);
    const reload = vi.fn();
    const { autosave, answers, dialogs, parked, sent } = setup({ callbacks: { onConflictCopy, reload } });
    answers.push(conflict());
    await autosave.save(text("mine"), { quiet: true });
    parked.set("d1", { documentId: "d1", ...text("mine"), expectedUpdatedAt: null, queuedAt: "x" });
    dialogs[0].answer.resolve("reload");
    await settle();
    expect(onConflictCopy).not.toHaveBeenCalled();
    expect(parked.has("d1")).toBe(false);
    expect(reload).toHaveBeenCalledOnce();
    expect(sent).toHaveLength(1);
  });

  test("without a conflict copy, Keep editing keeps the other text as a version and then saves over it", async () => {
    const { autosave, answers, dialogs, kept, sent, setServiceTime } = setup({ document: { title: "Project Brief" } });
    answers.push(conflict());
    await autosave.save(text("brief, mine"), { quiet: true });
    setServiceTime(t0 + 60_000);
    dialogs[0].answer.resolve("keep");
    await settle();
    expect(kept).toEqual(["d1"]);
    expect(sent.map((s) => [s.contentText, s.expectedUpdatedAt])).toEqual([
      ["brief, mine", iso(t0)],
      ["brief, mine", iso(t0 + 60_000)],
    ]);
    await autosave.save(text("brief, more"), { quiet: true });
    expect(dialogs).toHaveLength(1);
  });

  test("a conflict cancels the pending autosave", async () => {
    const { autosave, answers, sent } = setup();
    answers.push(conflict());
    void autosave.save(text("a"), { quiet: true });
    autosave.change(typed("b"));
    await vi.advanceTimersByTimeAsync(5000);
    expect(sent.map((s) => s.contentText)).toEqual(["a"]);
  });
});

describe("resending a parked save", () => {
  test("sends it with the update time it expected, shows it first, and drops it once saved", async () => {
    const shown: string[] = [];
    const { autosave, parked, sent, reports } = setup({ callbacks: { showContent: (c) => shown.push(c.contentText) } });
    await settle();
    parked.set("d1", { documentId: "d1", ...text("parked words"), expectedUpdatedAt: iso(t0 - 5000), queuedAt: "x" });
    await autosave.resend();
    expect(shown).toEqual(["parked words"]);
    expect(sent).toEqual([{ documentId: "d1", ...text("parked words"), expectedUpdatedAt: iso(t0 - 5000) }]);
    expect(parked.has("d1")).toBe(false);
    expect(reports.at(-1)).toBe("saved document quiet");
  });

  test("is resent on open, but not for a local document nor while typing waits", async () => {
    const { autosave, parked, sent } = setup();
    const save = (id: string) => parked.set(id, { documentId: id, ...text("x"), expectedUpdatedAt: null, queuedAt: "x" });
    save("d2");
    save("local:abc");
    autosave.open({ id: "d2", title: "Two", contentJson: "{}", contentText: "" });
    await settle();
    autosave.open({ id: "local:abc", title: "New", contentJson: "{}", contentText: "" });
    await settle();
    autosave.change(typed("typing"));
    await autosave.resend();
    expect(sent.map((s) => s.documentId)).toEqual(["d2"]);
    expect(parked.has("local:abc")).toBe(true);
  });

  test("a parked copy of the text the service already holds is dropped, not sent", async () => {
    const { autosave, parked, sent, dialogs } = setup({
      document: { updatedAt: iso(t0), contentJson: JSON.stringify(doc(p("kept words"))), contentText: "kept words" },
    });
    await settle();
    parked.set("d1", { documentId: "d1", ...text("kept words"), expectedUpdatedAt: iso(t0 - 5000), queuedAt: "x" });
    await autosave.resend();
    expect(sent).toEqual([]);
    expect(parked.has("d1")).toBe(false);
    expect(dialogs).toEqual([]);
  });

  test("a failed resend keeps the parked save", async () => {
    const { autosave, parked, answers, reports } = setup();
    await settle();
    parked.set("d1", { documentId: "d1", ...text("x"), expectedUpdatedAt: null, queuedAt: "x" });
    answers.push(new TypeError("network error: down"));
    await autosave.resend();
    expect(parked.has("d1")).toBe(true);
    expect(reports.at(-1)).toBe("saved document quiet");
  });
});

describe("updates from elsewhere", () => {
  const base = { id: "d1", title: "Chapter 3" };

  test("the editor's own save coming back only moves the known time", async () => {
    const reload = vi.fn();
    const { autosave } = setup({ callbacks: { reload } });
    await autosave.save(text("mine"), { quiet: true });
    autosave.receive({ ...base, updatedAt: iso(t0 + 9000), contentJson: JSON.stringify(doc(p("mine"))), contentText: "mine" });
    expect(reload).not.toHaveBeenCalled();
    expect(autosave.known().updatedAt).toBe(iso(t0 + 9000));
  });

  test("a newer text reloads the editor and names the assistant that wrote it", () => {
    const reload = vi.fn();
    const { autosave, reports } = setup({ callbacks: { reload } });
    autosave.receive({ ...base, updatedAt: iso(t0 + 1), contentJson: "{}", contentText: "theirs", writtenByClient: "Claude" });
    expect(reload).toHaveBeenCalledOnce();
    expect(reports).toEqual(['saved document "Claude wrote here"']);
    expect(autosave.known()).toMatchObject({ updatedAt: iso(t0 + 1), signature: "{}\u0000theirs" });
  });

  test("an update arriving while typing waits is ignored, and the next save meets the conflict", async () => {
    const reload = vi.fn();
    const { autosave, sent } = setup({ callbacks: { reload } });
    autosave.change(typed("typing"));
    autosave.receive({ ...base, updatedAt: iso(t0 + 1), contentJson: "{}", contentText: "theirs" });
    await vi.advanceTimersByTimeAsync(2000);
    expect(reload).not.toHaveBeenCalled();
    expect(sent[0].expectedUpdatedAt).toBe(iso(t0));
  });
});
