// Keeping the service's copy of the open document in step with the text on screen: the
// autosave timer, one save queue per editor, conflicts with writers that saved in between,
// parking on the device when the service cannot be reached, resending parked text, and updates
// that arrive from elsewhere. DOM-free: the clock, the service calls, the device store, the
// save status and the conflict question are all handed in, so the rules run under fake timers.
import type { SaveDocumentContentInput } from "@/api/routes";
import { conflictCopyTitle, toInstant, type ContentSaveResult, type DateTime, type Id } from "@/api/model";
import type { PendingSave, PendingSaveInput, StoreAnswer } from "@/api/offline_store";
import { ApiError } from "@/api/client";
import { appendFootnotesText, documentPlainText, type ContentNode } from "../document/document_content";
import type { ContentPayload, ContentSavedPayload } from "./editor_saving";
import type { ReportOptions, SaveScope, SaveState } from "./save_status";

export const autosaveDebounceMs = 2000;
export const autosaveMaxDelayMs = 15000;

export type SaveContent = ContentPayload;

/** The open document as the workspace passes it in. */
export interface AutosaveDocument {
  id: Id;
  title: string;
  updatedAt?: DateTime | null;
  /** The JSON text of the tree (as stored) or the tree itself. */
  contentJson?: unknown;
  contentText?: string | null;
  /** The assistant that wrote last, when one did. */
  writtenByClient?: string | null;
}

export interface AutosaveClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const systemClock: AutosaveClock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The device store's part that the editor uses. */
export interface AutosaveStore {
  queuePendingSave(save: PendingSaveInput): Promise<boolean>;
  readPendingSave(documentId: Id): Promise<StoreAnswer<PendingSave | undefined>>;
  deletePendingSave(documentId: Id): Promise<boolean>;
  appendOfflineJournal(event: string, detail: unknown): void;
  isLocalId(id: Id): boolean;
  resolveLocalId(id: Id): Id | null;
  isNetworkError(error: unknown): boolean;
}

export type ConflictChoice = "reload" | "keep";

/** What the workspace and the editor's view offer; read afresh at each use. */
export interface AutosaveCallbacks {
  onContentSaved?(payload: ContentSavedPayload): void;
  onContentParked?(payload: { documentId: Id } & SaveContent): void;
  /** Makes a new document of the refused text; the project brief has none. */
  onConflictCopy?(input: { title: string } & SaveContent): Promise<void>;
  onChanged?(): Promise<void>;
  /** Loads the open document's content into the editor again. */
  reload?(): void;
  /** Puts this content on screen: the parked text that is about to be sent. */
  showContent?(content: SaveContent): void;
  refreshVersions?(): Promise<void>;
}

export interface AutosaveDeps {
  clock?: AutosaveClock;
  saveDocumentContent(input: SaveDocumentContentInput): Promise<ContentSaveResult>;
  /**
   * Keeps the service's current text as a version and answers the service's update time, so a
   * writer without a conflict copy can go on saving over it without losing the other text.
   */
  keepServiceText(documentId: Id, writtenBy: string | null): Promise<DateTime | null>;
  store: AutosaveStore;
  report(status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions): void;
  askConflict(writtenBy: string | null): Promise<ConflictChoice>;
  callbacks(): AutosaveCallbacks;
  log?(message: string, error: unknown): void;
  /** The browser's online flag, or null where the page has none. */
  isOnline?(): boolean | null;
}

// ---------------------------------------------------------------------------------------------
// Rules

/** How long to wait before saving: 2 s after this change, never past 15 s after the first unsaved one. */
export function autosaveDelay(firstUnsavedAt: number, now: number): number {
  return Math.max(0, Math.min(autosaveDebounceMs, firstUnsavedAt + autosaveMaxDelayMs - now));
}

/** Identifies a content: the tree's JSON text, U+0000, the plain text; null when either is missing. */
export function changeSignature(contentJson: unknown, contentText: string | null | undefined): string | null {
  if (contentJson === null || contentJson === undefined || contentText === null || contentText === undefined) return null;
  const json = typeof contentJson === "string" ? contentJson : JSON.stringify(contentJson);
  return `${json}\u0000${contentText}`;
}

// The device's replay names the copies it makes of refused text by the same rule.
export { conflictCopyTitle };

/** ISO text of a readable time, else null. */
export function isoTime(value: DateTime | null | undefined): string | null {
  const ms = toInstant(value);
  return ms === null ? null : new Date(ms).toISOString();
}

/** The content an autosave of a formatted tree sends: its plain text with the footnotes appendix. */
export function autosaveContentOf(tree: ContentNode): SaveContent {
  return { contentJson: tree, contentText: appendFootnotesText(tree, documentPlainText(tree)) };
}

/** A failure's text for the status line, without the JSON wrapping of a service refusal. */
export function failureText(error: unknown): string {
  if (error instanceof ApiError) {
    try {
      const answer: unknown = JSON.parse(error.body || error.message);
      const text = (answer as { error?: unknown } | null)?.error;
      if (typeof text === "string" && text) return `${text} (${error.status})`;
    } catch {
      // not JSON: the message as it is
    }
    return `${error.message || "Refused"} (${error.status})`;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}

// ---------------------------------------------------------------------------------------------
// The controller

/** The content to send, asked when the autosave fires; it may take a few tasks to write it out. */
type ContentSource = () => SaveContent | null | Promise<SaveContent | null>;
type ScheduledRun = () => Promise<void> | void;

interface Session {
  id: Id;
  title: string;
  documentUpdatedAt: DateTime | null;
  knownUpdatedAt: string | null;
  knownSignature: string | null;
  /** Signature of the content the editor loaded or last took in. */
  shownSignature: string | null;
  resendRunning: boolean;
}

interface Conflict {
  session: Session;
  content: SaveContent;
  writtenBy: string | null;
}

type SaveMode = "autosave" | "save";

export interface Autosave {
  /** The document now open (null: none). A pending autosave of the previous one is sent first. */
  open(document: AutosaveDocument | null): void;
  /** A change: (re)starts the autosave timer; `source` gives the content when it fires. */
  change(source: ContentSource): void;
  /** A change whose autosave runs `run` when it fires (the text surfaces parse first, then save). */
  changeWith(run: ScheduledRun): void;
  /** Drops a pending autosave (the text it would send has been replaced); given an id, only that document's. */
  cancel(documentId?: Id): void;
  /** Sends a pending autosave now; resolves when the queue has taken it through. */
  flush(): Promise<void>;
  isPending(): boolean;
  /** A pending autosave, a job in the queue or a refused text still waiting on its dialog: leaving now could lose text. */
  isBusy(): boolean;
  /** The save procedure (leaving a text surface, undo, before a split). */
  save(content: SaveContent, options?: { quiet?: boolean }): Promise<void>;
  /** Sends the open document's parked save, if any. */
  resend(): Promise<void>;
  /** The workspace passed the open document again, maybe with a new update time. */
  receive(document: AutosaveDocument): void;
  /** Runs a job in the save queue after the saves before it (split, restore). */
  enqueue(job: () => Promise<void>): Promise<void>;
  known(): { documentId: Id | null; updatedAt: string | null; signature: string | null };
  /** Takes the outcome of a write made elsewhere in the editor (a split) as the known state. */
  setKnown(updatedAt: DateTime, content: { contentJson: unknown; contentText: string }): void;
  /** The update time a save sent now would expect. */
  expectedUpdatedAt(): string | null;
  dispose(): void;
}

export function createAutosave(deps: AutosaveDeps): Autosave {
  const clock = deps.clock ?? systemClock;
  const { store } = deps;
  const log = deps.log ?? ((message, error) => console.warn(message, error));
  const online = () => deps.isOnline?.() ?? null;

  let session: Session | null = null;
  let timer: unknown = null;
  let scheduled: ScheduledRun | null = null;
  let firstUnsavedAt: number | null = null;
  let queue: Promise<void> = Promise.resolve();
  let jobs = 0;
  let dialogOpen = false;
  // From a refusal until its text is copied or dropped, that text lives only in this page.
  let conflictUnsettled = false;
  let latestConflict: Conflict | null = null;

  const expectedFor = (s: Session) => s.knownUpdatedAt ?? isoTime(s.documentUpdatedAt);

  const enqueue = (job: () => Promise<void>): Promise<void> => {
    jobs += 1;
    const run = async () => {
      try {
        await job();
      } catch (error) {
        log("A save job failed", error);
      } finally {
        jobs -= 1;
      }
    };
    queue = queue.then(run, run);
    return queue;
  };

  const clearTimer = () => {
    if (timer !== null) clock.clearTimeout(timer);
    timer = null;
    scheduled = null;
  };

  const cancel = () => {
    clearTimer();
    firstUnsavedAt = null;
  };

  // A fired autosave may take a few tasks to write its content out before its job is queued; until
  // then a flush or a close waits for it as for the queue.
  let firing: Promise<void> | null = null;
  const fire = async (): Promise<void> => {
    const run = scheduled;
    clearTimer();
    firstUnsavedAt = null;
    const done = (async () => {
      try {
        await run?.();
      } finally {
        await queue;
      }
    })();
    firing = done;
    try {
      await done;
    } finally {
      if (firing === done) firing = null;
    }
  };

  const schedule = (run: ScheduledRun) => {
    if (!session) return;
    if (timer !== null) clock.clearTimeout(timer);
    const now = clock.now();
    if (firstUnsavedAt === null) firstUnsavedAt = now;
    scheduled = run;
    timer = clock.setTimeout(() => void fire(), autosaveDelay(firstUnsavedAt, now));
  };

  const saved = (s: Session, content: SaveContent, result: Extract<ContentSaveResult, { ok: true }>) => {
    s.knownUpdatedAt = result.updatedAt.toISOString();
    s.knownSignature = changeSignature(content.contentJson, content.contentText);
    deps.callbacks().onContentSaved?.({
      documentId: s.id,
      contentJson: content.contentJson,
      contentText: content.contentText,
      title: typeof result.title === "string" ? result.title : s.title,
      updatedAt: result.updatedAt,
      scanState: typeof result.scanState === "string" ? result.scanState : undefined,
    });
  };

  // Any failure parks the text on the device so nothing is lost. Only a failure to reach the
  // service counts as saved: a refusal (no session, no right, gone, too large, a service fault)
  // will not heal by waiting, so the writer must see it.
  const failed = async (s: Session, content: SaveContent, expected: string | null, error: unknown, mode: SaveMode) => {
    const reason = error instanceof Error ? error.message : String(error);
    if (mode === "autosave") log("Could not autosave document", error);
    else {
      log("Could not save document", error);
      store.appendOfflineJournal("parked", { documentId: s.id, online: online(), chars: content.contentText.length, reason });
    }
    const parked = await store.queuePendingSave({
      documentId: s.id,
      contentJson: content.contentJson,
      contentText: content.contentText,
      expectedUpdatedAt: expected,
    });
    if (parked) deps.callbacks().onContentParked?.({ documentId: s.id, ...content });
    if (!parked) deps.report("error", "document", `Could not keep this text on the device: ${failureText(error)}`);
    else if (store.isNetworkError(error)) deps.report("saved", "document", undefined, { quiet: true });
    else deps.report("error", "document", `Could not save document: ${failureText(error)}`);
  };

  /** Sends one content; answers the success, or null once a conflict or a failure was handled. */
  const transmit = async (
    s: Session,
    content: SaveContent,
    expected: string | null,
    onFailure: (error: unknown) => Promise<void> | void,
  ): Promise<Extract<ContentSaveResult, { ok: true }> | null> => {
    let result: ContentSaveResult;
    try {
      result = await deps.saveDocumentContent({
        documentId: s.id,
        contentJson: content.contentJson,
        contentText: content.contentText,
        expectedUpdatedAt: expected,
      });
    } catch (error) {
      await onFailure(error);
      return null;
    }
    if (!result.ok) {
      conflict(s, content, result.writtenBy);
      return null;
    }
    saved(s, content, result);
    await store.deletePendingSave(s.id);
    return result;
  };

  // A document made offline keeps its text beside its queued creation; the replay sends both.
  const parkBesideCreate = async (s: Session, content: SaveContent) => {
    const parked = await store.queuePendingSave({ documentId: s.id, ...content, expectedUpdatedAt: null });
    if (!parked) return deps.report("error", "document", "Could not keep this text on the device");
    deps.callbacks().onContentParked?.({ documentId: s.id, ...content });
    deps.report("saved", "document", undefined, { quiet: true });
  };

  const send = async (s: Session, content: SaveContent, mode: SaveMode, quiet: boolean) => {
    if (store.isLocalId(s.id)) {
      const serviceId = store.resolveLocalId(s.id);
      if (!serviceId) return parkBesideCreate(s, content);
      s.id = serviceId;
    }
    // Read now, not when queued: an earlier save in the queue may have moved it.
    const expected = expectedFor(s);
    const result = await transmit(s, content, expected, (error) => failed(s, content, expected, error, mode));
    if (!result) return;
    if (result.autoVersionCreated) {
      await deps.callbacks().refreshVersions?.();
      deps.report("saved", "version", "Autosaved version");
    } else if (quiet) deps.report("saved", "document", undefined, { quiet: true });
    else deps.report("saved", "document");
  };

  // The dialog is not awaited inside the queue: saves go on while it is open, and a later
  // conflict only replaces the content that the open dialog will act on.
  const conflict = (s: Session, content: SaveContent, writtenBy: string | null) => {
    store.appendOfflineJournal("conflict", { documentId: s.id, writtenBy, online: online() });
    deps.report("error", "document", writtenBy ? `${writtenBy} changed this document.` : "Document changed elsewhere.");
    if (s === session) cancel();
    latestConflict = { session: s, content, writtenBy };
    if (dialogOpen) return;
    dialogOpen = true;
    conflictUnsettled = true;
    void settleConflict(writtenBy).finally(() => {
      if (!dialogOpen) conflictUnsettled = false;
    });
  };

  const settleConflict = async (writtenBy: string | null) => {
    let choice: ConflictChoice = "keep";
    try {
      choice = await deps.askConflict(writtenBy);
    } catch {
      // A dialog that failed keeps the text, like a dismissed one.
    }
    const latest = latestConflict!;
    latestConflict = null;
    dialogOpen = false;
    const callbacks = deps.callbacks();
    const { session: s, content } = latest;
    try {
      if (choice === "reload") {
        await store.deletePendingSave(s.id);
        await callbacks.onChanged?.();
        callbacks.reload?.();
        return;
      }
      if (callbacks.onConflictCopy) {
        await callbacks.onConflictCopy({ title: conflictCopyTitle(s.title, new Date(clock.now())), ...content });
        // Only now: had the copy failed, the parked text would still be on the device.
        await store.deletePendingSave(s.id);
        await callbacks.onChanged?.();
        callbacks.reload?.();
        return;
      }
      // No copy can be made here (the project brief): keep the other text as a version, then
      // write over it, instead of meeting the same conflict at every save.
      let kept = false;
      await enqueue(async () => {
        try {
          const iso = isoTime(await deps.keepServiceText(s.id, latest.writtenBy));
          if (!iso) throw new Error("The service did not say when the document was last written.");
          s.knownUpdatedAt = iso;
          kept = true;
        } catch (error) {
          log("Could not keep the other text as a version", error);
          deps.report("error", "document", `Could not keep the other text as a version: ${failureText(error)}`);
        }
      });
      // Typing that waits for its autosave will carry the newer text itself.
      if (!kept || (s === session && timer !== null)) return;
      await enqueue(() => send(s, content, "save", true));
    } catch (error) {
      log("Could not keep the text after a conflict", error);
      deps.report("error", "document", `Could not keep your text: ${failureText(error)}`);
    }
  };

  const resend = (): Promise<void> => {
    const s = session;
    if (!s || timer !== null || s.resendRunning || store.isLocalId(s.id)) return Promise.resolve();
    s.resendRunning = true;
    return enqueue(async () => {
      try {
        const read = await store.readPendingSave(s.id);
        if (!read.ok || !read.value) return;
        const parked = read.value;
        const content = { contentJson: parked.contentJson as ContentNode, contentText: parked.contentText };
        const signature = changeSignature(content.contentJson, content.contentText);
        // The service holds this text already: the app ended between its save and the removal
        // of this copy. Sent now, against the service's newer time, it would meet itself as a
        // conflict.
        if (signature !== null && signature === s.knownSignature) {
          await store.deletePendingSave(s.id);
          return;
        }
        // After a reload the editor shows the service's older text; show the parked text it is
        // about to become, or the next typing would be made on the old text and replace it.
        if (s === session && timer === null && signature !== s.shownSignature) {
          s.shownSignature = signature;
          deps.callbacks().showContent?.(content);
        }
        // The parked text stays parked whatever goes wrong; only a refusal is worth an error.
        const result = await transmit(s, content, isoTime(parked.expectedUpdatedAt), (error) => {
          if (store.isNetworkError(error)) deps.report("saved", "document", undefined, { quiet: true });
          else deps.report("error", "document", `Could not save document: ${failureText(error)}`);
        });
        if (result) deps.report("saved", "document", undefined, { quiet: true });
      } finally {
        s.resendRunning = false;
      }
    });
  };

  const sessionOf = (document: AutosaveDocument): Session => {
    const signature = changeSignature(document.contentJson, document.contentText);
    return {
      id: document.id,
      title: document.title,
      documentUpdatedAt: document.updatedAt ?? null,
      knownUpdatedAt: isoTime(document.updatedAt),
      knownSignature: signature,
      shownSignature: signature,
      resendRunning: false,
    };
  };

  const isSame = (s: Session, document: AutosaveDocument) => s.id === document.id || store.resolveLocalId(s.id) === document.id;

  const receive = (document: AutosaveDocument) => {
    const s = session;
    if (!s || !isSame(s, document)) {
      open(document);
      return;
    }
    s.id = document.id;
    s.title = document.title;
    s.documentUpdatedAt = document.updatedAt ?? s.documentUpdatedAt;
    const incoming = isoTime(document.updatedAt);
    if (incoming === null) return;
    const newer = s.knownUpdatedAt !== null && Date.parse(incoming) > Date.parse(s.knownUpdatedAt);
    const signature = changeSignature(document.contentJson, document.contentText);
    if (newer && signature !== null && signature === s.knownSignature) {
      s.knownUpdatedAt = incoming;
      return;
    }
    // Typing waits to be sent: the local text wins; another writer's text meets it as a conflict.
    if (timer !== null) return;
    if (s.knownUpdatedAt === null || Date.parse(incoming) >= Date.parse(s.knownUpdatedAt)) {
      s.knownUpdatedAt = incoming;
      s.knownSignature = signature;
    }
    if (newer) {
      s.shownSignature = signature;
      deps.callbacks().reload?.();
      const writer = document.writtenByClient;
      deps.report("saved", "document", writer ? `${writer} wrote here` : "Updated from elsewhere");
    }
  };

  const open = (document: AutosaveDocument | null) => {
    if (session && document && isSame(session, document)) {
      receive(document);
      return;
    }
    // The previous document's pending autosave goes out with the content it was scheduled for.
    if (timer !== null) void fire();
    session = document ? sessionOf(document) : null;
    if (session) void resend();
  };

  return {
    open,
    change(source) {
      const s = session;
      schedule(async () => {
        // Still the document it was typed in: the content then belongs to it, however long it takes to write out.
        const content = s === session ? await source() : null;
        if (!s || !content) return;
        deps.report("saving", "document", undefined, { quiet: true });
        return enqueue(() => send(s, content, "autosave", true));
      });
    },
    changeWith: schedule,
    cancel(documentId) {
      if (documentId === undefined || session?.id === documentId) cancel();
    },
    flush: () => (timer !== null ? fire() : (firing ?? queue)),
    isPending: () => timer !== null,
    isBusy: () => timer !== null || firing !== null || jobs > 0 || conflictUnsettled,
    save(content, options = {}) {
      const s = session;
      if (!s) return Promise.resolve();
      firstUnsavedAt = null;
      const quiet = options.quiet ?? false;
      if (!quiet) deps.report("saving", "document");
      return enqueue(() => send(s, content, "save", quiet));
    },
    resend,
    receive,
    enqueue,
    known: () => ({
      documentId: session?.id ?? null,
      updatedAt: session?.knownUpdatedAt ?? null,
      signature: session?.knownSignature ?? null,
    }),
    setKnown(updatedAt, content) {
      if (!session) return;
      session.knownUpdatedAt = isoTime(updatedAt);
      session.knownSignature = changeSignature(content.contentJson, content.contentText);
      session.shownSignature = session.knownSignature;
    },
    expectedUpdatedAt: () => (session ? expectedFor(session) : null),
    dispose() {
      if (timer !== null) void fire();
      session = null;
    },
  };
}
