import { parseMarkdownIntoBlocks } from "streamdown/core";
import { describe, expect, test } from "vitest";
import { seededRandom } from "../../tests/support/random";
import { createBlockSplitter, splitParagraphs } from "./answer_blocks";

const samples: Record<string, string> = {
  paragraphs: "The tide came in.\n\nThe lamp went out.\n\nNobody **saw** it.\n",
  "prose with emphasis opening lines":
    "**Bold** opens.\n\nWords and *more* words\nacross lines.\n\n\n__Under__ too.\n- then a list\n\nDone.",
  "a list with a continued item": "- one\n- two\n\n  still two\n- three\n\nAfter the list.\n",
  "a list that a paragraph seemed to end": "1. First\n2. Second\n\n3. Third\n\nEnd.",
  "a code fence with blank lines": "Before.\n\n```ts\nconst a = 1;\n\n\nconst b = 2;\n```\n\nAfter.\n",
  "a quotation with a lazy line": "> A quoted line\ncontinued lazily\n\n> Another\n\nPlain.",
  "a setext heading": "Title\n=====\n\nBody text\n---\n\nMore.",
  "a table": "| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nBelow the table.",
  "display maths": "Energy:\n\n$$\nE = mc^2\n\n$$\n\nDone.",
  "raw html": "<div>\n\nhidden\n\n</div>\n\nText after.",
  "headings and rules": "# One\nText\n## Two\n\n***\n\nLast words",
};

/** Feeds the text in pieces of the given size and checks every step against a fresh split. */
function streamThrough(text: string, size: number) {
  const splitter = createBlockSplitter();
  for (let end = size; end < text.length + size; end += size) {
    const shown = text.slice(0, Math.min(end, text.length));
    expect(splitter.split(shown), `after ${shown.length} of ${JSON.stringify(text)}`).toEqual(parseMarkdownIntoBlocks(shown));
  }
}

describe("splitting a streamed answer into blocks", () => {
  test.each(Object.entries(samples))("%s splits as a fresh split does at every length", (_name, text) => {
    for (const size of [1, 2, 3, 7, 16]) streamThrough(text, size);
  });

  test("made-up answers streamed in random pieces split as fresh splits do", () => {
    const lines = [
      "Some words here.",
      "",
      "- an item",
      "  indented on",
      "1. first",
      "3. third",
      "> quoted",
      "```",
      "    code",
      "# Heading",
      "===",
      "| a | b |",
      "|---|---|",
      "$$",
      "**bold** and *em",
      "<span>",
      "***",
    ];
    for (let seed = 1; seed <= 60; seed++) {
      const random = seededRandom(seed);
      const text = Array.from({ length: 30 }, () => lines[random(lines.length)]).join("\n");
      const splitter = createBlockSplitter();
      for (let end = 0; end < text.length;) {
        end = Math.min(text.length, end + 1 + random(12));
        const shown = text.slice(0, end);
        expect(splitter.split(shown), `seed ${seed} at ${end}`).toEqual(parseMarkdownIntoBlocks(shown));
      }
    }
  });

  test.each([
    ["a footnote reference", "A claim.[^1]\n\nMore.\n\n[^1]: The source."],
    ["a link definition", "See [the map][m].\n\nMore.\n\n[m]: https://example.org"],
    ["carriage returns", "One.\r\n\r\nTwo.\r\n"],
  ])("%s keeps the answer as one block", (_name, text) => {
    const splitter = createBlockSplitter();
    splitter.split(text.slice(0, 5));
    expect(splitter.split(text)).toEqual([text]);
  });

  test("closed blocks are not read again, and keep the very strings given before", () => {
    const read: number[] = [];
    const splitter = createBlockSplitter((markdown) => {
      read.push(markdown.length);
      return parseMarkdownIntoBlocks(markdown);
    });
    const paragraph = (i: number) => `Paragraph ${i} ${"word ".repeat(40)}\n\n`;
    let text = "";
    let first: string | undefined;
    for (let i = 0; i < 200; i++) {
      for (const piece of paragraph(i).match(/.{1,20}/gs)!) {
        text += piece;
        const blocks = splitter.split(text);
        first ??= blocks.length > 1 ? blocks[0] : undefined;
        if (first) expect(blocks[0]).toBe(first);
      }
    }
    expect(splitter.split(text)).toEqual(parseMarkdownIntoBlocks(text));
    // Only the last two blocks are read again: each read is at most about three paragraphs long.
    expect(Math.max(...read)).toBeLessThan(3 * paragraph(199).length + 20);
  });

  test("a text that is not the old one continued is split afresh", () => {
    const splitter = createBlockSplitter();
    splitter.split("First answer.\n\nIts end.");
    expect(splitter.split("Another.\n\nText.")).toEqual(parseMarkdownIntoBlocks("Another.\n\nText."));
    expect(splitter.split("")).toEqual([]);
  });

  test.each([
    ["paragraphs", "The tide came in.\n\nThe lamp went out.\n\n"],
    ["blank lines first and several between", "\n\nOne.\n\n\n\nTwo\nstill two.\n"],
    ["no line end", "Just words"],
    ["emphasis opening lines", "**Bold** start.\n\n__Also__ bold\nand *em* here.\n\nEnd"],
    ["inline marks", "A <span> and a | and $5 and a [link](https://example.org).\n\nMore: 3 items."],
  ])("prose (%s) splits without the lexer as the lexer would", (_name, text) => {
    expect(splitParagraphs(text)).toEqual(parseMarkdownIntoBlocks(text));
    // A piece cut short may look like something else ("*" alone); it is either left to the lexer
    // or split the same way.
    for (let end = 0; end < text.length; end++) {
      const shown = text.slice(0, end);
      const quick = splitParagraphs(shown);
      if (quick) expect(quick, JSON.stringify(shown)).toEqual(parseMarkdownIntoBlocks(shown));
    }
  });

  test.each([
    "- item",
    "* item",
    "***",
    "1. first",
    "2) second",
    "# Heading",
    "> quote",
    "    code",
    "\tcode",
    "```",
    "~~~",
    "<div>",
    "| a | b |",
    ":--",
    "[m]: https://example.org",
    "$$",
    "Text\n===",
    "Text\n---",
    "Costs $$ here",
  ])("a text with a line that may open another block (%j) goes to the lexer", (line) => {
    expect(splitParagraphs(`Before.\n\n${line}\n\nAfter.`)).toBeNull();
  });
});
