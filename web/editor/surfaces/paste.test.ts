// @vitest-environment jsdom
import { getSchema } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editor_extensions";
import { htmlBlocksToMarkdown, looksLikeMarkdown, normalizePastedText, normalizePasteWithHtml, plainTextToSlice } from "./paste";

describe("recognising Markdown", () => {
  it.each([
    ["# Heading", true],
    ["#tag", true],
    ["- item", true],
    ["12) item", true],
    ["> quote", true],
    ["```js", true],
    ["~~~", true],
    ["text\n***\nmore", true],
    ["a **bold** b", true],
    ["an *em* b", true],
    ["~~gone~~", true],
    ["some `code`", true],
    ["[site](https://x.org)", true],
    ["   ", false],
    ["plain words, nothing else", false],
    ["2 * 3 = 6", false],
    ["-5 degrees", false],
  ])("%j → %s", (text, expected) => {
    expect(looksLikeMarkdown(text)).toBe(expected);
  });
});

describe("normalising pasted text", () => {
  it.each([
    ["auto", "One.\nTwo!\nThree?", "One.\n\nTwo!\n\nThree?"],
    ["auto", "hard wrapped\nlines of one\nparagraph", "hard wrapped lines of one paragraph"],
    ["auto", "keep **bold**\nlines", "keep **bold**\nlines"],
    ["auto", "a\r\nb\r\n\r\n c ", "a  \nb\n\nc"],
    ["auto", "  single line  ", "single line"],
    ["paragraphs", "a\nb\n\n\nc", "a\n\nb\n\nc"],
    ["line-breaks", " a \n b\n\n\n c", "a  \nb\n\nc"],
    ["auto", "", ""],
  ] as const)("%s of %j", (mode, text, expected) => {
    expect(normalizePastedText(text, mode)).toBe(expected);
  });

  it("prefers the clipboard's HTML blocks for a single block of plain text", () => {
    const html = "<p>First <b>para</b>\n  graph</p><br><div>Second<br> line<br></div><p> </p>";
    expect(htmlBlocksToMarkdown(html)).toBe("First para graph\n\n  \n\n\nSecond  \nline");
    expect(normalizePasteWithHtml("First para graph Second line", html)).toBe(htmlBlocksToMarkdown(html));
    expect(normalizePasteWithHtml("a\n\nb", html)).toBe("a\n\nb");
    expect(normalizePasteWithHtml("a\nb", html, "paragraphs")).toBe("a\n\nb");
    expect(normalizePasteWithHtml("one line", "")).toBe("one line");
  });

  it("builds a slice of paragraphs and hard breaks for the formatted surface", () => {
    const schema = getSchema(createEditorExtensions());
    const slice = plainTextToSlice(schema, "# a\r\nb\n\n\n\n\nc\n\nd\n\ne");
    expect(slice.openStart + slice.openEnd).toBe(0);
    expect(slice.content.toJSON()).toEqual([
      {
        type: "paragraph",
        attrs: { textAlign: null },
        content: [{ type: "text", text: "# a" }, { type: "hardBreak" }, { type: "text", text: "b" }],
      },
      { type: "paragraph", attrs: { textAlign: null }, content: [{ type: "text", text: "c" }] },
      { type: "paragraph", attrs: { textAlign: null }, content: [{ type: "text", text: "d" }] },
      { type: "paragraph", attrs: { textAlign: null }, content: [{ type: "text", text: "e" }] },
    ]);
  });
});
