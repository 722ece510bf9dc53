// The editor's one undo history, shared by the formatted, hybrid and markup surfaces. Each entry is
// a whole-document state of either kind (a rich-text tree or a Markdown text), so an entry recorded
// on one surface can be applied on any other after a switch.

import type { ContentNode } from "./document_content";

export type EditorSnapshot =
  | { surface: "formatted"; contentJson: ContentNode; contentText: string }
  | { surface: "markdown"; markdownText: string };

export const HISTORY_DEPTH = 60;

export function snapshotSignature(snapshot: EditorSnapshot): string {
  return snapshot.surface === "formatted"
    ? `formatted:${JSON.stringify(snapshot.contentJson)}`
    : `markdown:${snapshot.markdownText}`;
}

type Entry = { snapshot: EditorSnapshot; signature: string };

export class EditorSnapshotHistory {
  private entries: Entry[] = [];
  private index = -1;

  constructor(private readonly depth: number = HISTORY_DEPTH) {}

  reset(snapshot: EditorSnapshot): void {
    this.entries = [{ snapshot, signature: snapshotSignature(snapshot) }];
    this.index = 0;
  }

  /** Adds a state after the current one, dropping the redo branch; false when nothing changed. */
  record(snapshot: EditorSnapshot): boolean {
    const signature = snapshotSignature(snapshot);
    if (this.entries[this.index]?.signature === signature) return false;
    this.entries = this.entries.slice(0, this.index + 1);
    this.entries.push({ snapshot, signature });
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
