import { describe, expect, it } from "vitest";
import { generateManuscript } from "../../../tests/support/manuscript";
import { documentContentText, type ContentMark, type ContentNode } from "./document_content";
import { escapeMarkdownLineStarts, escapeMarkdownText, serializeDocumentMarkdown } from "./markdown_writer";
import type { NoteComment } from "./note_comments";
import { serializeDocumentMarkdown as plainMarkdown } from "../test_support/plain_markdown_writer";
import { aligned, br, code, doc, fn, h, link, ol, p, pageBreak, quote, rule, t, ul } from "../../../tests/support/content_trees";
import { seededRandom } from "../../../tests/support/random";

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

// The writer scans each text once where its first form ran one replace per rule; both must write
// the same bytes for any tree, including the long manuscript and trees made of syntax characters.
describe("the writer writes what its plain form writes", () => {
  const pieces = [
    "a", "Word", "1", " ", "\t", "  ", "*", "**", "_", "=", "==", "!", "<", "<a", "</", "<!", "<?", "< b", "&", "&amp;", "&#35;",
    "&#x1F;", "&x", "# ", "#", "######", ">", "-", "+", "3.", "2)", "\\", "`", "```", "[", "]", "^", "~", "~~", "é", "😀", "(",
    ")", '"', ".", "---", "***", "___", "\n", "quorvel-note:", "-->",
  ];
  const markChoices: ContentMark[] = [
    { type: "bold" }, { type: "italic" }, { type: "strike" }, { type: "underline" }, { type: "highlight" }, { type: "subscript" },
    { type: "superscript" }, { type: "code" }, link("https://a.org/x_(y)"), link("https://a.org/x y", 'say "hi"'), { type: "unknown" },
  ];

  function randomTree(seed: number): ContentNode {
    const next = seededRandom(seed);
    const text = () => Array.from({ length: 1 + next(4) }, () => pieces[next(pieces.length)]).join("");
    const inline = (): ContentNode[] =>
      Array.from({ length: next(6) }, (): ContentNode => {
        const roll = next(10);
        if (roll === 0) return br();
        if (roll === 1) return fn(["f1", "f2", "", null][next(4)], ["body *1*", "", " two "][next(3)], String(next(3)));
        const marks = Array.from({ length: next(4) }, () => markChoices[next(markChoices.length)]);
        return t(text(), ...marks);
      });
    const block = (depth: number): ContentNode => {
      const roll = next(depth > 1 ? 5 : 10);
      const align = ["left", "center", "right", "justify", null][next(5)];
      if (roll < 2) return aligned(p(...inline()), align as string);
      if (roll === 2) return aligned(h(next(8), ...inline()), align as string);
      if (roll === 3) return code(text(), next(2) ? "ts" : null);
      if (roll === 4) return [pageBreak(), pageBreak("section"), rule()][next(3)];
      if (roll === 5) return quote(block(depth + 1), block(depth + 1));
      if (roll === 6) return ul([block(depth + 1)], [p(...inline()), block(depth + 1)]);
      if (roll === 7) return ol([1, 9, 10][next(3)], [block(depth + 1)], [block(depth + 1)]);
      return { type: "figure", content: inline() };
    };
    return doc(...Array.from({ length: 1 + next(6) }, () => block(0)));
  }

  const notes = (tree: ContentNode, seed: number): NoteComment[] => {
    const plain = documentContentText(tree);
    return [0, 1, 2].map((i) => {
      const at = (seed * 7 + i * 13) % Math.max(1, plain.length);
      return { id: `n${i}`, body: "see --> here", quote: plain.slice(at, at + 1 + (i % 3) * 4) };
    });
  };

  it.each([
    ["escapes", doc(p("a\\b `c` *d* _e_ [f] ~g~ <b> </i> <!-- x --> <?x &amp; &#35; &#x41; &x; a==b = c !"), p("end!"), h(2, "C# #"), p("=="), p("="), p("  -"), p("a\n="))],
    ["marks across spaces", doc(p(t("bold ", "bold"), t("both", "bold", "italic"), t(" end", "italic"), " ", t(" spaced ", "strike")))],
    ["footnotes", doc(p("a", fn("x", "one *b*"), fn("x", "one"), fn("y", ""), fn(null, "z"), " b", fn("z", " trim ")))],
    ["breaks", doc(p(br(), " lead", br(), br(), "trail ", br()), h(1, "a", br(), "b"), pageBreak("section"))],
    ["alignment", doc(aligned(p("# centred"), "center"), aligned(h(2, "right"), "right"), aligned(p("left"), "left"))],
    ["lists", doc(ul([p("1. a")], [p("- b"), ul([p("c")])]), ul([p("next list")]), ol(9, [p("nine")], [p("ten"), code("x")]))],
    ["code", doc(code("```\n````\n", "md"), p(t("`a``", "code"), t("b", "code", "bold")))],
  ])("%s", (_name, tree) => {
    const shown = notes(tree, 3);
    expect(serializeDocumentMarkdown(tree, shown)).toBe(plainMarkdown(tree, shown));
  });

  it("on random trees of syntax characters", () => {
    for (let seed = 1; seed <= 400; seed += 1) {
      const tree = randomTree(seed);
      const shown = notes(tree, seed);
      expect(serializeDocumentMarkdown(tree, shown), `seed ${seed}`).toBe(plainMarkdown(tree, shown));
    }
  });

  it("on the long manuscript", () => {
    const { tree, notes: manuscriptNotes } = generateManuscript();
    expect(serializeDocumentMarkdown(tree, manuscriptNotes)).toBe(plainMarkdown(tree, manuscriptNotes));
  });
});
