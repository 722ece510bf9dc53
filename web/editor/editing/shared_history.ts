// How the editing view uses its one undo history. Every change on any surface asks for a
// snapshot once the changes pause; Undo and Redo apply an entry on whatever surface is shown,
// and the changes that applying makes are the history's own, so they record nothing. The
// entries and the timing are snapshot_history.ts's; applying an entry is handed in.
import { EditorSnapshotHistory, SnapshotScheduler, type EditorSnapshot } from "./snapshot_history";

export interface SharedHistoryDeps {
  /** The state shown now; null while there is nothing to take it from. */
  capture(): EditorSnapshot | null;
  /** Shows an entry on the current surface and saves it. */
  apply(snapshot: EditorSnapshot): void;
  /** Undo and Redo became possible or impossible. */
  flagsChanged(canUndo: boolean, canRedo: boolean): void;
}

export class SharedHistory {
  private readonly history: EditorSnapshotHistory;
  private readonly scheduler: SnapshotScheduler;
  private applyingEntry = false;

  constructor(
    private readonly deps: SharedHistoryDeps,
    delayMs?: number,
  ) {
    this.history = new EditorSnapshotHistory();
    this.scheduler = new SnapshotScheduler(
      this.history,
      () => deps.capture(),
      () => this.reportFlags(),
      delayMs,
    );
  }

  /** True while an entry is being applied: its changes are not the writer's. */
  get applying(): boolean {
    return this.applyingEntry;
  }

  /** After a change on any surface. */
  changed(): void {
    if (!this.applyingEntry) this.scheduler.schedule();
  }

  /** A newly loaded content starts the history again. */
  reset(snapshot: EditorSnapshot): void {
    this.history.reset(snapshot);
    this.reportFlags();
  }

  /** Drops a snapshot still waiting for the changes to pause. */
  cancel(): void {
    this.scheduler.cancel();
  }

  run(direction: "undo" | "redo"): void {
    const snapshot = this.scheduler.step(direction);
    if (!snapshot) return;
    this.applyingEntry = true;
    this.scheduler.cancel();
    try {
      this.deps.apply(snapshot);
    } finally {
      this.applyingEntry = false;
      this.reportFlags();
    }
  }

  reportFlags(): void {
    this.deps.flagsChanged(this.history.canUndo(), this.history.canRedo());
  }
}
