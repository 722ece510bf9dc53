// @vitest-environment jsdom
import { getSchema } from "@tiptap/core";
import { describe, expect, it } from "vitest";
import { createEditorExtensions } from "../extensions/editor_extensions";
import { findNthTextInDoc, locateExcerpt, stripInlineMarkdown } from "./passages";
import { doc, p, t } from "../../../tests/support/content_trees";

const text =
  "It was a bright cold day in April, and the clocks were striking thirteen.\nWinston Smith, his chin nuzzled into his breast, slipped quickly through the glass doors.";

describe("locating an excerpt", () => {
  it("finds the excerpt itself, first occurrence", () => {
    expect(locateExcerpt("ab ab", " ab ")).toEqual({ start: 0, end: 2 });
  });

  it("finds it when the spacing differs from the text", () => {
    const found = locateExcerpt(text, "the clocks were striking   thirteen. Winston\nSmith");
    expect(text.slice(found!.start, found!.end)).toBe("the clocks were striking thirteen.\nWinston Smith");
  });

  it("falls back to the longest passage between ellipses, then to sentences", () => {
    const joined = locateExcerpt(text, "a bright cold day [...] slipped quickly through the glass doors");
    expect(text.slice(joined!.start, joined!.end)).toBe("slipped quickly through the glass doors");
    const sentence = locateExcerpt(text, "Changed opening that is not there. Winston Smith, his chin nuzzled into his breast… gone");
    expect(text.slice(sentence!.start, sentence!.end)).toBe("Winston Smith, his chin nuzzled into his breast");
  });

  it("gives null when nothing long enough is found", () => {
    expect(locateExcerpt(text, "short … bits")).toBeNull();
    expect(locateExcerpt(text, "   ")).toBeNull();
  });
});

describe("inline Markdown and document search", () => {
  it("strips inline markers", () => {
    expect(stripInlineMarkdown(" **bold** ~~gone~~ `code` [link](https://x.org) *em* 2*3 ")).toBe("bold gone code link em 2*3");
  });

  it("counts overlapping occurrences block by block and gives editor positions", () => {
    const schema = getSchema(createEditorExtensions());
    const tree = schema.nodeFromJSON(doc(p("aaa"), p("x", t("aa", "bold"))));
    expect(findNthTextInDoc(tree, "aa", 1)).toEqual({ from: 1, to: 3 });
    expect(findNthTextInDoc(tree, "aa", 2)).toEqual({ from: 2, to: 4 });
    expect(findNthTextInDoc(tree, "aa", 3)).toEqual({ from: 7, to: 9 });
    expect(findNthTextInDoc(tree, "aa", 4)).toBeNull();
  });
});
