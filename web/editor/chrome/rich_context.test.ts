import { afterAll, describe, expect, it } from "vitest";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { doc, fn, p } from "../../../tests/support/content_trees";
import { wordRangeAt } from "./rich_context";

const editor = createHeadlessEditor(doc(p("It’s a well-known rock'n'roll tale", fn("f1", "Note."), "end 42 ..."), p()) as never);
afterAll(() => editor.destroy());

/** The word around the character at `offset` of the first paragraph, as text. */
function wordAt(offset: number): string | null {
  const range = wordRangeAt(editor.state.doc, 1 + offset);
  return range ? editor.state.doc.textBetween(range.from, range.to, "", "#") : null;
}

describe("the word under a right click", () => {
  const text = "It’s a well-known rock'n'roll tale";
  it.each([
    ["a curly apostrophe", text.indexOf("’"), "It’s"],
    ["a hyphen", text.indexOf("known"), "well-known"],
    ["straight apostrophes", text.indexOf("n'r"), "rock'n'roll"],
    ["the end of a word before a footnote", text.length, "tale"],
    ["digits after a footnote", text.length + 1 + "end ".length, "42"],
    ["punctuation", text.length + 1 + "end 42 .".length, null],
  ])("%s", (_name, offset, expected) => {
    expect(wordAt(offset)).toBe(expected);
  });

  it("is nothing in an empty paragraph", () => {
    expect(wordRangeAt(editor.state.doc, editor.state.doc.content.size - 1)).toBeNull();
  });
});
