// The editor's one undo history, shared by the formatted, hybrid and markup surfaces. Each entry is
// a whole-document state of either kind (a rich-text tree or a Markdown text), so an entry recorded
// on one surface can be applied on any other after a switch.

import type { Node as PmNode } from "@tiptap/pm/model";
import { documentContentText, type ContentNode } from "./document_content";

export type EditorSnapshot =
  | {
      surface: "formatted";
      contentJson: ContentNode;
      contentText: string;
      /** The rich-text editor's own document, when the state was taken from it. */
      doc?: PmNode;
    }
  | { surface: "markdown"; markdownText: string };

export const HISTORY_DEPTH = 60;

export function snapshotSignature(snapshot: EditorSnapshot): string {
  return snapshot.surface === "formatted"
    ? `formatted:${JSON.stringify(snapshot.contentJson)}`
    : `markdown:${snapshot.markdownText}`;
}

/**
 * A formatted state taken from the editor's document. Documents are immutable and share every
 * block an edit did not touch, so taking one costs nothing and sixty of them cost little more than
 * one; the tree and its text are written out only when something asks for them.
 */
export function formattedSnapshot(doc: PmNode, contentText?: string): EditorSnapshot {
  let tree: ContentNode | null = null;
  let text: string | undefined = contentText;
  return {
    surface: "formatted",
    doc,
    get contentJson() {
      tree ??= doc.toJSON() as ContentNode;
      return tree;
    },
    get contentText() {
      text ??= documentContentText(this.contentJson);
      return text;
    },
  };
}

type Entry = { snapshot: EditorSnapshot; signature?: string };

const signatureOf = (entry: Entry) => (entry.signature ??= snapshotSignature(entry.snapshot));

/** Whether two states have the same signature; two editor documents are compared as documents. */
function sameState(entry: Entry, snapshot: EditorSnapshot, signature: () => string): boolean {
  const held = entry.snapshot;
  if (held.surface === "formatted" && snapshot.surface === "formatted" && held.doc && snapshot.doc) {
    return held.doc.eq(snapshot.doc);
  }
  if (held.surface !== snapshot.surface) return false;
  if (held.surface === "markdown" && snapshot.surface === "markdown") return held.markdownText === snapshot.markdownText;
  return signatureOf(entry) === signature();
}

export class EditorSnapshotHistory {
  private entries: Entry[] = [];
  private index = -1;

  constructor(private readonly depth: number = HISTORY_DEPTH) {}

  reset(snapshot: EditorSnapshot): void {
    this.entries = [{ snapshot }];
    this.index = 0;
  }

  /** Adds a state after the current one, dropping the redo branch; false when nothing changed. */
  record(snapshot: EditorSnapshot): boolean {
    // Signatures are written only where a comparison needs them: a long document's is megabytes.
    const entry: Entry = { snapshot };
    const current = this.entries[this.index];
    if (current && sameState(current, snapshot, () => signatureOf(entry))) return false;
    this.entries = this.entries.slice(0, this.index + 1);
    this.entries.push(entry);
    if (this.entries.length > this.depth) this.entries = this.entries.slice(this.entries.length - this.depth);
    this.index = this.entries.length - 1;
    return true;
  }

  undo(): EditorSnapshot | null {
    if (this.index <= 0) return null;
    this.index -= 1;
    return this.entries[this.index].snapshot;
  }

  redo(): EditorSnapshot | null {
    if (this.index < 0 || this.index >= this.entries.length - 1) return null;
    this.index += 1;
    return this.entries[this.index].snapshot;
  }

  canUndo(): boolean {
    return this.index > 0;
  }

  canRedo(): boolean {
    return this.index >= 0 && this.index < this.entries.length - 1;
  }

  current(): EditorSnapshot | null {
    return this.entries[this.index]?.snapshot ?? null;
  }
}

/**
 * The timing around the history: a snapshot 500 ms after the last change, and at once before an
 * Undo or Redo so the typing of the last half second is an entry of its own. Kept apart from the
 * component so the rules can be checked without a page.
 */
export class SnapshotScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly history: EditorSnapshotHistory,
    private readonly capture: () => EditorSnapshot | null,
    private readonly onChange: () => void,
    private readonly delayMs = 500,
  ) {}

  get pending(): boolean {
    return this.timer !== null;
  }

  schedule(): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.recordNow();
    }, this.delayMs);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  recordNow(): void {
    const snapshot = this.capture();
    if (snapshot) this.history.record(snapshot);
    this.onChange();
  }

  /** Takes one step; a pending change is recorded first so it can be undone on its own. */
  step(direction: "undo" | "redo"): EditorSnapshot | null {
    if (this.pending) {
      this.cancel();
      this.recordNow();
    }
    const snapshot = direction === "undo" ? this.history.undo() : this.history.redo();
    if (!snapshot) this.onChange();
    return snapshot;
  }
}
