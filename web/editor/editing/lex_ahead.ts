// Lexing a text surface's Markdown ahead of its saves. The first save after a text surface shows
// a text would lex the whole manuscript at once (half a second in WebKit); once the writer types
// there, the parser lexes that text ahead, a few milliseconds at a time while the typing pauses,
// and the saves then lex only what was typed since.

/** Lexing waits for this long a pause in the typing, */
export const typingPauseMs = 150;
/** and works in slices of this length between the page's other tasks. */
export const lexSliceMs = 5;

type Timer = ReturnType<typeof setTimeout>;

export interface LexAheadDeps {
  now(): number;
  setTimer(run: () => void, ms: number): Timer;
  clearTimer(timer: Timer): void;
  /** Starts reading the text as it is now; each slice runs until the given time, true once read. */
  startReading(): (until: number) => boolean;
}

export class LexAhead {
  private lastTyped = 0;
  /** The text last saved from the surface that is being read ahead for, and its timer. */
  private ahead: { text: string; timer: Timer | null } = { text: "", timer: null };

  constructor(private readonly deps: LexAheadDeps) {}

  /** A keystroke on a text surface whose last saved text is `committed`. */
  typed(committed: string): void {
    const { deps } = this;
    this.lastTyped = deps.now();
    if (this.ahead.text === committed) return;
    this.stop();
    const state: { text: string; timer: Timer | null } = { text: committed, timer: null };
    this.ahead = state;
    let slice: ((until: number) => boolean) | null = null;
    const run = () => {
      state.timer = null;
      const quiet = deps.now() - this.lastTyped;
      if (quiet < typingPauseMs) state.timer = deps.setTimer(run, typingPauseMs - quiet);
      else if (!(slice ??= deps.startReading())(deps.now() + lexSliceMs)) state.timer = deps.setTimer(run, 0);
    };
    state.timer = deps.setTimer(run, typingPauseMs);
  }

  stop(): void {
    if (this.ahead.timer !== null) this.deps.clearTimer(this.ahead.timer);
    this.ahead.timer = null;
  }
}
