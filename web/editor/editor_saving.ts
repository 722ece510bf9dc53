// How the editor hands content to the service: one save queue per open document, and the autosave
// timer behind a small set of hooks. The autosave module installs its own hooks (conflicts,
// parking on the device); until then a plain timer runs the save, so typing is always sent.

import { saveDocumentContent } from "@/api/routes";
import type { DateTime, Id } from "@/api/model";
import type { ContentNode } from "./document_content";
import { reportSaveStatus } from "./save_status";

export type ContentPayload = { contentJson: ContentNode; contentText: string };

export type ContentSavedPayload = ContentPayload & {
  documentId: Id;
  title: string;
  updatedAt: Date;
  scanState?: string;
};

export interface AutosaveHooks {
  /** (Re)starts the autosave of a document; `save` sends its current content when the timer fires. */
  schedule(documentId: Id, save: () => Promise<void>): void;
  /** Drops a pending autosave (the text it would send has been replaced). */
  cancel(documentId: Id): void;
  /** Sends a pending autosave at once; resolves when it is sent, at once when none is pending. */
  flush(documentId: Id): Promise<void>;
  /** Whether an autosave of the document is waiting. */
  pending(documentId: Id): boolean;
}

export const AUTOSAVE_IDLE_MS = 2000;
export const AUTOSAVE_MAX_WAIT_MS = 15000;

/** A save 2 s after the last change, and never later than 15 s after the first unsaved one. */
export function createTimerAutosave(idleMs = AUTOSAVE_IDLE_MS, maxWaitMs = AUTOSAVE_MAX_WAIT_MS): AutosaveHooks {
  type Pending = { timer: ReturnType<typeof setTimeout>; firstAt: number; save: () => Promise<void> };
  const waiting = new Map<Id, Pending>();
  const run = (documentId: Id): Promise<void> => {
    const entry = waiting.get(documentId);
    if (!entry) return Promise.resolve();
    clearTimeout(entry.timer);
    waiting.delete(documentId);
    return entry.save();
  };
  return {
    schedule(documentId, save) {
      const previous = waiting.get(documentId);
      if (previous) clearTimeout(previous.timer);
      const firstAt = previous?.firstAt ?? Date.now();
      const delay = Math.max(0, Math.min(idleMs, firstAt + maxWaitMs - Date.now()));
      waiting.set(documentId, { firstAt, save, timer: setTimeout(() => void run(documentId), delay) });
    },
    cancel(documentId) {
      const entry = waiting.get(documentId);
      if (entry) clearTimeout(entry.timer);
      waiting.delete(documentId);
    },
    flush: run,
    pending: (documentId) => waiting.has(documentId),
  };
}

let hooks: AutosaveHooks = createTimerAutosave();

export function autosaveHooks(): AutosaveHooks {
  return hooks;
}

/** Puts the autosave module's hooks in place; the returned function puts the previous ones back. */
export function installAutosaveHooks(next: AutosaveHooks): () => void {
  const previous = hooks;
  hooks = next;
  return () => {
    hooks = previous;
  };
}

export type DocumentSaverOptions = {
  documentId: Id;
  title: () => string;
  knownUpdatedAt: DateTime | null;
  onSaved?: (payload: ContentSavedPayload) => void;
};

/** Sends one document's content saves one after another, with the update time each answer gave. */
export class DocumentSaver {
  private queue: Promise<void> = Promise.resolve();
  knownUpdatedAt: DateTime | null;

  constructor(private readonly options: DocumentSaverOptions) {
    this.knownUpdatedAt = options.knownUpdatedAt;
  }

  save(payload: ContentPayload, quiet: boolean): Promise<void> {
    const run = async () => {
      reportSaveStatus("saving", "document", undefined, { quiet });
      try {
        const result = await saveDocumentContent({
          documentId: this.options.documentId,
          contentJson: payload.contentJson,
          contentText: payload.contentText,
          expectedUpdatedAt: this.knownUpdatedAt,
        });
        if (!result.ok) {
          reportSaveStatus("error", "document", undefined, { quiet });
          return;
        }
        this.knownUpdatedAt = result.updatedAt;
        reportSaveStatus("saved", "document", undefined, { quiet });
        this.options.onSaved?.({
          documentId: this.options.documentId,
          ...payload,
          title: typeof result.title === "string" ? result.title : this.options.title(),
          updatedAt: result.updatedAt,
          scanState: result.scanState,
        });
      } catch (error) {
        reportSaveStatus("error", "document", error instanceof Error ? error.message : String(error), { quiet });
      }
    };
    this.queue = this.queue.then(run);
    return this.queue;
  }
}
