import { describe, expect, it } from "vitest";
import { editorTextStats } from "../document/text_metrics";
import { markdownReadingText } from "./stats_text";

describe("markdownReadingText", () => {
  it.each([
    ["# The *rain* fell", "The rain fell"],
    ["> A **bold** ~~old~~ ==line==", "A bold old line"],
    ["- one\n1. two", "one\ntwo"],
    ["See [the harbour](https://example.com/a_b) now.", "See the harbour now."],
    ["Late[^1] rain. <!-- quorvel-note:n1 Why? -->\n\n[^1]: A note.", "Late rain. \n\nA note."],
    ["<!-- quorvel-page-break -->\n\n<mark>lit</mark> `code`", "\n\nlit code"],
    ["snake_case and don't", "snake_case and don't"],
  ])("%j", (markdown, expected) => {
    expect(markdownReadingText(markdown)).toBe(expected);
  });

  it("counts a Markdown text as its formatted twin", () => {
    expect(editorTextStats(markdownReadingText("## Night\n\nIt was **very** late, *wasn't* it?"))).toEqual(
      editorTextStats("Night\n\nIt was very late, wasn't it?"),
    );
  });
});
