import { describe, expect, test } from "vitest";
import { highlightMatches, shortTitle, threadDateLabel } from "./conversation_model";

const marked = (text: string, query: string) =>
  highlightMatches(text, query)
    .map((piece) => (piece.match ? `[${piece.text}]` : piece.text))
    .join("");

describe("marking a search text in a snippet", () => {
  test.each([
    ["every occurrence, whatever its case, also inside a longer word", "The tide, then Tidewater", "tide", "The [tide], then [Tide]water"],
    ["non-overlapping, left to right", "aaaa", "aa", "[aa][aa]"],
    ["at both ends", "sea and sea", "sea", "[sea] and [sea]"],
    ["nothing when absent", "calm water", "tide", "calm water"],
    ["accented letters", "Ça va, ÇA", "ça", "[Ça] va, [ÇA]"],
  ])("%s", (_name, text, query, expected) => {
    expect(marked(text, query)).toBe(expected);
  });

  test("the pieces always give back the whole text", () => {
    for (const [text, query] of [
      ["İstanbul ist", "ist"],
      ["", "x"],
      ["abc", ""],
    ]) {
      expect(
        highlightMatches(text, query)
          .map((piece) => piece.text)
          .join(""),
      ).toBe(text);
    }
  });
});

describe("a thread's date", () => {
  const now = new Date(2026, 2, 10, 15, 30);
  test.each([
    ["today shows only the time", new Date(2026, 2, 10, 9, 5).toISOString(), "09:05"],
    ["yesterday shows day and month", new Date(2026, 2, 9, 23, 59).toISOString(), "9 Mar"],
    ["an invalid date shows nothing", "not a date", ""],
    ["no date shows nothing", "", ""],
  ])("%s", (_name, value, expected) => {
    expect(threadDateLabel(value, now, "en-GB")).toBe(expected);
  });
});

test("a long title is cut for questions and names, a short one kept", () => {
  expect(shortTitle("Harbour scene")).toBe("Harbour scene");
  const cut = shortTitle("x".repeat(10_000));
  expect(cut).toHaveLength(120);
  expect(cut.endsWith("…")).toBe(true);
});
