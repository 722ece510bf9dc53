import { describe, expect, it } from "vitest";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";
import {
  countGraphemes,
  countWords,
  editorTextStats,
  formatMinutes,
  measureAllMetrics,
  measureMetric,
  metricKinds,
  metricLabels,
  metricLabelsLower,
  readingStats,
  sumDocumentMetrics,
  sumTextStats,
  summarizeText,
  textPreview,
  textReadingStats,
  textStats,
  type MetricKind,
} from "./text_metrics";

const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(" ");

describe("measureMetric", () => {
  const cases: Array<[string, string, MetricKind, number]> = [
    ["empty text has no pages", "", "pages", 0],
    ["blank text has no words", "  \n\t ", "words", 0],
    ["blank text still has characters", " \n ", "characters", 3],
    ["one word is one page", "one", "pages", 1],
    ["375 words are 1.5 pages", words(375), "pages", 1.5],
    ["pages round to one decimal", words(260), "pages", 1],
    ["words split at runs of whitespace", "  a  b\n\nc\td ", "words", 4],
    ["a run of end marks is one sentence", "Wait... what?!", "sentences", 2],
    ["the ellipsis character ends a sentence", "So… yes. No", "sentences", 2],
    ["text without end marks has no sentence", "just words", "sentences", 0],
    ["characters include newlines", "ab\ncd", "characters", 5],
    ["characters without spaces drop all whitespace", "a b\n\tc", "characters_without_spaces", 3],
    ["paragraphs split at two or more newlines", "one\n\n\ntwo\n\n \n\nthree\nstill three", "paragraphs", 3],
    ["lines skip blank ones", "a\n\n  \nb\nc", "lines", 3],
    ["an emoji is several UTF-16 units", "👩‍👩‍👧", "characters", 8],
  ];
  it.each(cases)("%s", (_name, text, kind, expected) => {
    expect(measureMetric(text, kind)).toBe(expected);
  });

  it("counts a missing text as empty for every kind", () => {
    for (const text of [undefined, null, ""]) {
      expect(Object.values(measureAllMetrics(text))).toEqual(metricKinds.map(() => 0));
    }
  });
});

describe("sumDocumentMetrics", () => {
  it("adds each kind, counts missing values as 0 and recomputes pages from the summed words", () => {
    const a = measureAllMetrics(words(100));
    const b = measureAllMetrics(words(100));
    const total = sumDocumentMetrics([a, b, { words: 175 }, null]);
    expect(total.words).toBe(375);
    expect(total.characters).toBe(a.characters + b.characters);
    expect(total.pages).toBe(1.5); // not 1 + 1 + 0
  });

  it("gives zero pages for zero words", () => {
    expect(sumDocumentMetrics([]).pages).toBe(0);
    expect(sumDocumentMetrics([{ characters: 4 }])).toMatchObject({ characters: 4, pages: 0 });
  });
});

describe("the reader-facing counts", () => {
  const noSegmenter = null;
  it.each([
    ["curly apostrophes and hyphens join a word", "l’amico well-known don't", 3],
    ["punctuation is not a word", "— ... !", 0],
    ["digits count", "Chapter 12", 2],
  ])("word fallback: %s", (_name, text, expected) => {
    expect(countWords(text, noSegmenter)).toBe(expected);
  });

  it("counts a multi-code-point emoji once and drops line ends", () => {
    expect(countGraphemes("👩‍👩‍👧\r\nab")).toBe(3);
    expect(textStats("👩‍👩‍👧").chars).toBe(1);
    expect(editorTextStats("  👩‍👩‍👧  ").characters).toBe(1);
    expect(countGraphemes("a\nb", noSegmenter)).toBe(2);
  });

  it("the editor strip and the words metric count the same text differently", () => {
    const text = "well — yes";
    expect(measureMetric(text, "words")).toBe(3);
    expect(editorTextStats(text).words).toBe(2);
  });

  it("textStats takes the metric counts for everything but chars", () => {
    expect(textStats("One. Two!\n\nThree")).toEqual({
      chars: 14,
      charsNoSpaces: 13,
      words: 3,
      sentences: 2,
      paragraphs: 2,
      lines: 2,
    });
  });

  it("sumTextStats adds field by field from zeros", () => {
    const one = textStats("a b");
    expect(sumTextStats([one, one])).toEqual({ ...one, chars: 6, charsNoSpaces: 4, words: 4, paragraphs: 2, lines: 2 });
    expect(sumTextStats([])).toEqual(textStats(""));
  });
});

describe("reading times", () => {
  it.each([
    [2.5, "2 min 30 sec"],
    [3, "3 min"],
    [0, "0 min"],
    [0.01, "0 min 1 sec"],
    [2.995, "3 min"],
  ])("formatMinutes(%s) is %s", (minutes, text) => {
    expect(formatMinutes(minutes)).toBe(text);
  });

  it("gives the four reading times of 1000 words", () => {
    expect(textReadingStats(words(1000))).toMatchObject({
      pages: 4,
      readingMins: "5 min",
      slowMins: "10 min",
      fastMins: "3 min 20 sec",
      aloudMins: "7 min 42 sec",
    });
  });

  it("words per sentence is rounded to one decimal and 0 without sentences", () => {
    const stats = textStats("a b c. d e. f g h i j.");
    expect(readingStats(stats).wordsPerSentence).toBe(3.3);
    expect(readingStats(textStats("no end mark")).wordsPerSentence).toBe(0);
  });
});

describe("summaries", () => {
  it("the preview is one line of single spaces, at most 120 characters", () => {
    expect(textPreview("  First line\n\n\tsecond   line  ")).toBe("First line second line");
    const long = textPreview(`${"x".repeat(100)}\n${"y".repeat(100)}`);
    expect(long).toHaveLength(120);
    expect(long).toBe(`${"x".repeat(100)} ${"y".repeat(19)}`);
  });

  it("summarizeText holds preview, metrics and stats of the same text", () => {
    const text = "Hello there.\n\nSecond part";
    expect(summarizeText(text)).toEqual({
      preview: textPreview(text),
      metrics: measureAllMetrics(text),
      stats: textStats(text),
    });
  });
});

describe("metric labels", () => {
  const english: Record<MetricKind, string> = {
    characters: "Characters",
    characters_without_spaces: "Characters without spaces",
    words: "Words",
    sentences: "Sentences",
    paragraphs: "Paragraphs",
    lines: "Lines",
    pages: "Pages",
  };
  it("name the catalog messages of their English texts", () => {
    for (const kind of metricKinds) {
      const context = kind === "characters" ? "text metric" : "";
      expect(metricLabels[kind].id, kind).toBe(messageId(english[kind], context));
      expect(metricLabelsLower[kind].id, kind).toBe(messageId(english[kind].toLowerCase()));
    }
  });
});
