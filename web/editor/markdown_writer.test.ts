import { describe, expect, it } from "vitest";
import type { ContentNode } from "./document_content";
import { escapeMarkdownLineStarts, escapeMarkdownText, serializeDocumentMarkdown } from "./markdown_writer";
import { aligned, br, code, doc, fn, h, link, ol, p, pageBreak, quote, rule, t, ul } from "./test_support/trees";

describe("the Markdown form", () => {
  it.each<[string, ContentNode, string]>([
    ["blocks joined by blank lines, trailing space removed", doc(p("a"), p("b  "), p()), "a\n\nb &#32;"],
    ["headings with clamped levels", doc(h(2, "Two"), h(0, "Zero")), "## Two\n\n### Zero"],
    ["aligned blocks in a div", doc(aligned(p("mid"), "center"), aligned(h(1, "L"), "left")), '<div style="text-align: center">\nmid\n</div>\n\n# L'],
    ["quotations prefix every line", doc(quote(p("a"), p("b"))), "> a\n> \n> b"],
    ["list markers and two-space continuation", doc(ul([p("a"), p("b")]), ol(3, [p("c")], [p("d")])), "- a\n  \n  b\n\n3. c\n4. d"],
    ["breaks and rules", doc(pageBreak(), pageBreak("section"), rule()), "<!-- quorvel-page-break -->\n\n<!-- quorvel-section-break -->\n\n---"],
    ["hard breaks", doc(p("a", br(), "b")), "a  \nb"],
    ["code fences longer than any backtick run", doc(code("x ```` y", "js"), code("")), "`````js\nx ```` y\n`````\n\n```\n\n```"],
    ["code spans", doc(p(t("a`b", "code"), t("`x", "code"))), "``a`b```` `x ``"],
    ["marks in schema order, link innermost", doc(p(t("x", "bold", link("https://a.org")))), "**[x](https://a.org)**"],
    ["marks without Markdown syntax as tags", doc(p(t("u", "underline"), t("2", "superscript"), t("i", "subscript"))), "<u>u</u><sup>2</sup><sub>i</sub>"],
    [
      "footnote definitions in order of first appearance",
      doc(p("a", fn("x", " First * ", "9"), fn("empty", "", "1"), fn("y", "Second", ""), fn("x", "First", "3"))),
      "a[^1][^2][^1]\n\n[^1]: First \\*\n[^2]: Second",
    ],
    ["definitions alone when there is no text", doc(p(fn("x", "Only", ""))), "[^1]\n\n[^1]: Only"],
  ])("%s", (_name, tree, markdown) => {
    expect(serializeDocumentMarkdown(tree)).toBe(markdown);
  });

  it("escapes inline syntax and line starts", () => {
    expect(escapeMarkdownText("\\ ` * _ [ ] ~ # > -")).toBe("\\\\ \\` \\* \\_ \\[ \\] \\~ # > -");
    expect(
      ["# a", "#tag", "   ###### x", "####### x", "> q", "- d", "+ p", "12. n", "3) n", "***", "- - -", "___ ", "plain # text"].map(escapeMarkdownLineStarts),
    ).toEqual(["\\# a", "\\#tag", "   \\###### x", "\\####### x", "\\> q", "\\- d", "\\+ p", "12\\. n", "3\\) n", "\\***", "\\- - -", "\\___ ", "plain # text"]);
  });
});
