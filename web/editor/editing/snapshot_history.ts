// The editor's one undo history, shared by the formatted, hybrid and markup surfaces. Each entry is
// a whole-document state of either kind (a rich-text tree or a Markdown text), so an entry recorded
// on one surface can be applied on any other after a switch.

import type { Node as PmNode } from "@tiptap/pm/model";
import { documentContentText, type ContentNode } from "../document/document_content";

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
  return snapshot.surface === "formatted" ? `formatted:${JSON.stringify(snapshot.contentJson)}` : `markdown:${snapshot.markdownText}`;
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

/**
 * A Markdown state kept as its difference from the state after it: both keep the same `prefix`
 * and `suffix` lengths of text, and differ only in the middle (`older` here, `newer` there).
 */
type MarkdownStep = { prefix: number; suffix: number; older: string; newer: string };

/** A copy of a piece of a string that does not keep the whole string alive. */
const detached = (text: string): string => (text.length === 0 ? "" : (JSON.parse(JSON.stringify(text)) as string));

function markdownStep(older: string, newer: string): MarkdownStep {
  const shorter = Math.min(older.length, newer.length);
  let prefix = 0;
  while (prefix < shorter && older.charCodeAt(prefix) === newer.charCodeAt(prefix)) prefix += 1;
  let suffix = 0;
  while (suffix < shorter - prefix && older.charCodeAt(older.length - 1 - suffix) === newer.charCodeAt(newer.length - 1 - suffix))
    suffix += 1;
  return {
    prefix,
    suffix,
    older: detached(older.slice(prefix, older.length - suffix)),
    newer: detached(newer.slice(prefix, newer.length - suffix)),
  };
}

const olderText = (step: MarkdownStep, newer: string) => newer.slice(0, step.prefix) + step.older + newer.slice(newer.length - step.suffix);
const newerText = (step: MarkdownStep, older: string) => older.slice(0, step.prefix) + step.newer + older.slice(older.length - step.suffix);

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

/**
 * Sixty states of a long text surface would be sixty copies of the whole text, each a few
 * megabytes. A Markdown state followed by another keeps only what differs from that one (for
 * typing, a few characters); the history writes out the whole text of the state it stands on, one
 * step from its neighbour's.
 */
export class EditorSnapshotHistory {
  private entries: Entry[] = [];
  /** Per entry: its difference from the next one, when both are Markdown and its text is not held. */
  private steps: (MarkdownStep | null)[] = [];
  private index = -1;

  constructor(private readonly depth: number = HISTORY_DEPTH) {}

  reset(snapshot: EditorSnapshot): void {
    this.entries = [{ snapshot }];
    this.steps = [null];
    this.index = 0;
  }

  /** Adds a state after the current one, dropping the redo branch; false when nothing changed. */
  record(snapshot: EditorSnapshot): boolean {
    // Signatures are written only where a comparison needs them: a long document's is megabytes.
    const entry: Entry = { snapshot };
    const current = this.entries[this.index];
    if (current && sameState(current, snapshot, () => signatureOf(entry))) return false;
    this.entries = this.entries.slice(0, this.index + 1);
    this.steps = this.steps.slice(0, this.index + 1);
    if (current && current.snapshot.surface === "markdown" && snapshot.surface === "markdown") {
      this.steps[this.index] = markdownStep(current.snapshot.markdownText, snapshot.markdownText);
    } else if (current) {
      this.steps[this.index] = null;
    }
    this.entries.push(entry);
    this.steps.push(null);
    if (this.entries.length > this.depth) {
      this.entries = this.entries.slice(this.entries.length - this.depth);
      this.steps = this.steps.slice(this.steps.length - this.depth);
    }
    this.index = this.entries.length - 1;
    this.forgetTextsBesides(this.index);
    return true;
  }

  undo(): EditorSnapshot | null {
    if (this.index <= 0) return null;
    return this.moveTo(this.index - 1);
  }

  redo(): EditorSnapshot | null {
    if (this.index < 0 || this.index >= this.entries.length - 1) return null;
    return this.moveTo(this.index + 1);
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

  /** Steps to a neighbour of the current entry, writing out its text from the current one's. */
  private moveTo(next: number): EditorSnapshot {
    const from = this.entries[this.index].snapshot;
    const target = this.entries[next];
    const step = next < this.index ? this.steps[next] : this.steps[this.index];
    if (step && from.surface === "markdown") {
      const text = next < this.index ? olderText(step, from.markdownText) : newerText(step, from.markdownText);
      target.snapshot = { surface: "markdown", markdownText: text };
    }
    this.index = next;
    this.forgetTextsBesides(next);
    return target.snapshot;
  }

  /**
   * Drops the whole text of every Markdown entry that is written out again from a neighbour when
   * it is reached: one with a difference to the next entry and, unless it is the oldest, one from
   * the entry before (a redo from a formatted state reads the text as it is held). The current
   * entry keeps its text.
   */
  private forgetTextsBesides(kept: number): void {
    this.steps.forEach((step, i) => {
      const entry = this.entries[i];
      const reachedByStep = i === 0 || this.steps[i - 1] !== null;
      if (step && reachedByStep && i !== kept && entry.snapshot.surface === "markdown" && entry.snapshot.markdownText !== "") {
        entry.snapshot = { surface: "markdown", markdownText: "" };
      }
    });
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
