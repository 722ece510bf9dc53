import { describe, expect, test } from "vitest";
import { FindMatchTracking } from "./match_tracking";

/** A tracker that has shown the matches of "cat" in `text` on a text surface. */
function shown(text: string, query = "cat") {
  const tracking = new FindMatchTracking();
  tracking.query = query;
  tracking.markdownMatches(text, query);
  return tracking;
}

describe("which typing needs a new render for find", () => {
  test.each<[string, string, string, string, boolean]>([
    ["hybrid, the count stays", "hybrid", "a cat", "a cat sat", false],
    ["hybrid, a match is typed", "hybrid", "a cat", "a cat cat", true],
    ["hybrid, a match is broken", "hybrid", "a cat", "a ca", true],
    ["markup draws its matches from the render", "markup", "a cat", "a cat sat", true],
  ])("%s", (_name, surface, before, after, renders) => {
    expect(shown(before).typingShows(surface as never, after)).toBe(renders);
  });

  test("without a query no typing needs one", () => {
    expect(shown("a cat", "  ").typingShows("hybrid", "a cat cat")).toBe(false);
  });

  test("the matches follow the typing on hybrid without a render", () => {
    const tracking = shown("cat, a cat");
    tracking.typingShows("hybrid", "the cat, a cat");
    expect(tracking.markdownMatches("the cat, a cat", "cat")).toEqual([
      { from: 4, to: 7 },
      { from: 11, to: 14 },
    ]);
  });
});
