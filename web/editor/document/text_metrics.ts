// The numbers the tree, the goals, the desk and the editor's status strip show for a document's
// plain text. Two families count on purpose in different ways, and the difference is visible:
// - the metrics (`measureMetric`, `DocumentMetrics`) are what writing goals count and what the
//   service delivers with each document, so they follow its simple rules: words are pieces
//   between runs of whitespace, characters are UTF-16 units with line ends included;
// - `textStats.chars` and the editor strip count what a reader sees: grapheme clusters
//   without line ends, and (in the strip) word-like segments of the platform's segmenter.
// Keep the two apart; folding one into the other changes the numbers users compare.

import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import type { MetricName, NodeSummary } from "@/api/model";

export const metricKinds = [
  "characters",
  "characters_without_spaces",
  "words",
  "sentences",
  "paragraphs",
  "lines",
  "pages",
] as const satisfies readonly MetricName[];

export type MetricKind = MetricName;

// The service delivers the same three fields with each document of the lean workspace.
export type DocumentMetrics = NodeSummary["metrics"];
export type TextStats = NodeSummary["stats"];
export type TextSummary = NodeSummary;

export interface ReadingStats extends TextStats {
  pages: number;
  wordsPerSentence: number;
  readingMins: string;
  slowMins: string;
  fastMins: string;
  aloudMins: string;
}

/** Headings. The "Characters" metric has its own message, apart from the story-card heading. */
export const metricLabels: Record<MetricKind, MessageDescriptor> = {
  characters: msg({ message: "Characters", context: "text metric" }),
  characters_without_spaces: msg`Characters without spaces`,
  words: msg`Words`,
  sentences: msg`Sentences`,
  paragraphs: msg`Paragraphs`,
  lines: msg`Lines`,
  pages: msg`Pages`,
};

/** The same labels inside a sentence. */
export const metricLabelsLower: Record<MetricKind, MessageDescriptor> = {
  characters: msg`characters`,
  characters_without_spaces: msg`characters without spaces`,
  words: msg`words`,
  sentences: msg`sentences`,
  paragraphs: msg`paragraphs`,
  lines: msg`lines`,
  pages: msg`pages`,
};

export const WORDS_PER_PAGE = 250;
const PREVIEW_LENGTH = 120;

type MaybeText = string | null | undefined;

const isBlank = (text: string) => text.trim() === "";
const roundToTenth = (value: number) => Math.round(value * 10) / 10;

/** Pages for a word count: a non-empty text is never less than one page. */
function pagesForWords(words: number): number {
  return words === 0 ? 0 : Math.max(1, roundToTenth(words / WORDS_PER_PAGE));
}

export function textPreview(text: MaybeText): string {
  return (text ?? "").replace(/\s+/g, " ").trim().slice(0, PREVIEW_LENGTH);
}

function whitespaceWords(text: string): number {
  return isBlank(text) ? 0 : text.trim().split(/\s+/).length;
}

export function measureMetric(text: MaybeText, kind: MetricKind): number {
  const value = text ?? "";
  switch (kind) {
    case "characters":
      return value.length;
    case "characters_without_spaces":
      return value.replace(/\s/g, "").length;
    case "words":
      return whitespaceWords(value);
    case "sentences":
      return isBlank(value) ? 0 : (value.match(/[.!?…]+/g) ?? []).length;
    case "paragraphs":
      return isBlank(value) ? 0 : value.split(/\n{2,}/).filter((piece) => !isBlank(piece)).length;
    case "lines":
      return isBlank(value) ? 0 : value.split("\n").filter((line) => !isBlank(line)).length;
    case "pages":
      return isBlank(value) ? 0 : pagesForWords(whitespaceWords(value));
  }
}

export function measureAllMetrics(text: MaybeText): DocumentMetrics {
  const metrics = {} as DocumentMetrics;
  for (const kind of metricKinds) metrics[kind] = measureMetric(text, kind);
  return metrics;
}

/** Sums each kind; pages come from the summed words, not from the pages of each document. */
export function sumDocumentMetrics(list: ReadonlyArray<Partial<DocumentMetrics> | null | undefined>): DocumentMetrics {
  const total = {} as DocumentMetrics;
  for (const kind of metricKinds) {
    total[kind] = list.reduce((sum, metrics) => sum + (metrics?.[kind] ?? 0), 0);
  }
  total.pages = pagesForWords(total.words);
  return total;
}

type SegmenterCtor = new (
  locale?: string,
  options?: { granularity: "grapheme" | "word" },
) => { segment(text: string): Iterable<{ isWordLike?: boolean }> };

/** The platform's segmenter, or null where the engine has none. */
function platformSegmenter(): SegmenterCtor | null {
  return (Intl as unknown as { Segmenter?: SegmenterCtor }).Segmenter ?? null;
}

const WORD_FALLBACK = /[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*/gu;

export function countWords(text: MaybeText, segmenter: SegmenterCtor | null = platformSegmenter()): number {
  const value = text ?? "";
  if (value === "") return 0;
  if (!segmenter) return (value.match(WORD_FALLBACK) ?? []).length;
  let count = 0;
  for (const segment of new segmenter(undefined, { granularity: "word" }).segment(value)) {
    if (segment.isWordLike) count++;
  }
  return count;
}

export function countGraphemes(text: MaybeText, segmenter: SegmenterCtor | null = platformSegmenter()): number {
  const value = (text ?? "").replace(/[\r\n]/g, "");
  if (!segmenter) return value.length;
  let count = 0;
  for (const _ of new segmenter(undefined, { granularity: "grapheme" }).segment(value)) count++;
  return count;
}

export function textStats(text: MaybeText): TextStats {
  return {
    chars: countGraphemes(text),
    charsNoSpaces: measureMetric(text, "characters_without_spaces"),
    words: measureMetric(text, "words"),
    sentences: measureMetric(text, "sentences"),
    paragraphs: measureMetric(text, "paragraphs"),
    lines: measureMetric(text, "lines"),
  };
}

export function sumTextStats(list: ReadonlyArray<TextStats>): TextStats {
  const total: TextStats = { chars: 0, charsNoSpaces: 0, words: 0, sentences: 0, paragraphs: 0, lines: 0 };
  for (const stats of list) {
    for (const key of Object.keys(total) as Array<keyof TextStats>) total[key] += stats[key] ?? 0;
  }
  return total;
}

/** "2 min 30 sec"; English in every interface language. */
export function formatMinutes(minutes: number): string {
  let whole = Math.floor(minutes);
  let seconds = Math.round((minutes - whole) * 60);
  // A fraction just below a whole minute rounds to 60 seconds: that is the next minute.
  if (seconds === 60) {
    whole += 1;
    seconds = 0;
  }
  return seconds > 0 ? `${whole} min ${seconds} sec` : `${whole} min`;
}

export function readingStats(stats: TextStats): ReadingStats {
  const { words, sentences } = stats;
  return {
    ...stats,
    pages: pagesForWords(words),
    wordsPerSentence: sentences > 0 ? roundToTenth(words / sentences) : 0,
    readingMins: formatMinutes(words / 200),
    slowMins: formatMinutes(words / 100),
    fastMins: formatMinutes(words / 300),
    aloudMins: formatMinutes(words / 130),
  };
}

export function textReadingStats(text: MaybeText): ReadingStats {
  return readingStats(textStats(text));
}

export function summarizeText(text: MaybeText): TextSummary {
  return { preview: textPreview(text), metrics: measureAllMetrics(text), stats: textStats(text) };
}

/** The editor's status strip and the version preview: what a reader would call words and letters. */
export function editorTextStats(text: MaybeText): { words: number; characters: number } {
  const trimmed = (text ?? "").trim();
  return { words: countWords(trimmed), characters: countGraphemes(trimmed) };
}
