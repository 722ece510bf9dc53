// The stats strip's counting. A short text is counted at once; a long one goes to the stats
// worker, one text at a time: while one is counted, only the newest text since waits for its turn,
// so the strip follows the typing a moment late instead of holding up a keystroke. Where no worker
// can start, the count runs here as before.
import { countStatsSource, type StatsSource } from "./stats_text";
import type { StatsAnswer, StatsJob } from "./stats_worker";

export type Stats = { words: number; characters: number };

/** Texts up to this length take a few milliseconds to count, and are counted at once. */
export const countAtOnceLength = 50_000;

/** Counts away from the main thread; null where that cannot be done. */
export type RemoteCount = (source: StatsSource) => Promise<Stats> | null;

export class StatsCounter {
  private asked = 0;
  private shown = 0;
  private running = false;
  private waiting: { source: StatsSource; turn: number } | null = null;
  private ended = false;

  constructor(
    private readonly show: (stats: Stats) => void,
    private readonly remote: RemoteCount = countInWorker,
  ) {}

  count(source: StatsSource): void {
    const turn = ++this.asked;
    if (source.text.length <= countAtOnceLength) {
      this.waiting = null;
      this.present(turn, countStatsSource(source));
    } else if (this.running) this.waiting = { source, turn };
    else this.start(source, turn);
  }

  /** The strip is gone: nothing more is shown. */
  end(): void {
    this.ended = true;
    this.waiting = null;
  }

  private start(source: StatsSource, turn: number): void {
    const counting = this.remote(source);
    if (!counting) {
      this.present(turn, countStatsSource(source));
      return;
    }
    this.running = true;
    void counting
      .catch(() => countStatsSource(source))
      .then((stats) => {
        this.running = false;
        this.present(turn, stats);
        const next = this.waiting;
        this.waiting = null;
        if (next && !this.ended) this.start(next.source, next.turn);
      });
  }

  // An answer for an older text than the one shown (a short text counted at once meanwhile) is stale.
  private present(turn: number, stats: Stats): void {
    if (this.ended || turn <= this.shown) return;
    this.shown = turn;
    this.show(stats);
  }
}

// The one stats worker of the page ---------------------------------------------------------------

let worker: Worker | null | undefined;
let nextId = 1;
const waiting = new Map<number, { resolve(stats: Stats): void; reject(error: Error): void }>();

function startWorker(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker === "undefined") return (worker = null);
  try {
    worker = new Worker(new URL("./stats_worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<StatsAnswer>) => {
      const { id, words, characters } = event.data;
      waiting.get(id)?.resolve({ words, characters });
      waiting.delete(id);
    };
    // A worker that cannot load hands its counts back to the main thread.
    worker.onerror = (event) => {
      event.preventDefault();
      console.error("The stats worker stopped", event.message);
      worker = null;
      for (const job of waiting.values()) job.reject(new Error("the stats worker stopped"));
      waiting.clear();
    };
  } catch {
    worker = null;
  }
  return worker;
}

function countInWorker(source: StatsSource): Promise<Stats> | null {
  const target = startWorker();
  if (!target) return null;
  const id = nextId++;
  return new Promise<Stats>((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    target.postMessage({ id, kind: source.kind, text: source.text } satisfies StatsJob);
  });
}
