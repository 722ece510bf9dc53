// The saves of the editing view that wait: the text surfaces' quiet autosave, which reads the
// text into a tree only when it fires (parsing a long manuscript at every keystroke would cost
// more than the typing), the save at once when the writer leaves a text surface with a new text,
// and an undo's save, held until the frame that shows the restored text is drawn. The autosave
// queue, the parse and the frames are handed in.
import type { Id } from "@/api/model";
import { lexSliceMs } from "./lex_ahead";

/**
 * Waits for a task of its own: work split at it lets the page take input and draw in between. A
 * posted message rather than a timer, which the engine may hold back for several milliseconds.
 */
export function nextTask(): Promise<void> {
  return new Promise<void>((done) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      done();
    };
    channel.port2.postMessage(null);
  });
}

export interface PendingSaveDeps {
  autosave: {
    /** (Re)starts the autosave timer; `run` is what it does when it fires. */
    changeWith(run: () => Promise<void> | void): void;
    cancel(): void;
    flush(): Promise<void>;
  };
  /** The document open now. */
  openDocumentId(): Id | undefined;
  /** The text surfaces' text now. */
  markdown(): string;
  /** Reads a text into a tree and saves it, quietly or reported as any save. */
  parseAndSave(markdown: string, quiet: boolean): Promise<void>;
  /** Starts reading a text ahead of its save; each call reads until the given time, true once read. */
  prepareReading(markdown: string): (until: number) => boolean;
  now(): number;
  requestFrame(run: () => void): number;
  cancelFrame(frame: number): void;
  setTimer(run: () => void, ms: number): unknown;
}

export class PendingSave {
  private committedText: string | (() => string) = "";
  private frame: number | null = null;
  /** Bumped to stop the reading ahead of a held save that is no longer the one pending. */
  private held = 0;

  constructor(private readonly deps: PendingSaveDeps) {}

  /** The last text read from the text surfaces and saved, or written for them from the tree. */
  get committed(): string {
    if (typeof this.committedText === "function") this.committedText = this.committedText();
    return this.committedText;
  }

  set committed(text: string) {
    this.committedText = text;
  }

  /** The committed text is the one `text` writes, when it is first needed. */
  commitLater(text: () => string): void {
    this.committedText = text;
  }

  /** After a change on a text surface: the autosave reads the text as it is when it fires. */
  scheduleText(): void {
    const id = this.deps.openDocumentId();
    if (!id) return;
    // Typing takes the place of a held save: sending it once read would send the typing early.
    this.stopFrame();
    this.deps.autosave.changeWith(async () => {
      // The editor may show another document by then; that one's text is not this one's.
      if (this.deps.openDocumentId() !== id) return;
      await this.deps.parseAndSave(this.deps.markdown(), true);
    });
  }

  /** Leaving a text surface: a text other than the committed one is saved at once. */
  leaveText(text: string): boolean {
    if (text === this.committed) return false;
    this.committed = text;
    if (this.deps.openDocumentId()) this.deps.autosave.cancel();
    void this.deps.parseAndSave(text, false);
    return true;
  }

  /**
   * A save that waits as the pending autosave (a close sends it, typing replaces it) until the next
   * frame is drawn. Without `save`, the text surfaces' text is saved: it is lexed after that frame
   * a slice at a time between the page's other tasks, and sent once lexed, so that reading a long
   * manuscript back holds no frame as long as the whole reading.
   */
  holdUntilFrame(save?: () => Promise<void>): void {
    const id = this.deps.openDocumentId();
    if (save) {
      if (!id) return;
      this.stopFrame();
      this.deps.autosave.changeWith(async () => {
        if (this.deps.openDocumentId() === id) await save();
      });
    } else this.scheduleText();
    const held = ++this.held;
    const markdown = save ? null : this.deps.markdown();
    this.frame = this.deps.requestFrame(() => {
      this.frame = null;
      const reading = markdown === null ? null : this.deps.prepareReading(markdown);
      const step = () => {
        if (held !== this.held) return;
        if (reading && !reading(this.deps.now() + lexSliceMs)) this.deps.setTimer(step, 0);
        else void this.deps.autosave.flush();
      };
      this.deps.setTimer(step, 0);
    });
  }

  stopFrame(): void {
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
    this.held += 1;
  }
}
