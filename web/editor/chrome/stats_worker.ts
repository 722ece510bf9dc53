// Counting the strip's words and characters away from the page's main thread: segmenting a long
// manuscript into words and graphemes takes a few hundred milliseconds, which at every pause in
// the typing would hold back the next keystroke's frame.
import { countStatsSource, type StatsSource } from "./stats_text";

export type StatsJob = StatsSource & { id: number };
export type StatsAnswer = { id: number; words: number; characters: number };

self.onmessage = (event: MessageEvent<StatsJob>) => {
  const { id, kind, text } = event.data;
  self.postMessage({ id, ...countStatsSource({ kind, text }) } satisfies StatsAnswer);
};
