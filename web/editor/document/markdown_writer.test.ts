// @vitest-environment jsdom
import { afterAll, describe, expect, it } from "vitest";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { canonical } from "../../../tests/support/markdown_trip";
import { aligned, br, code, doc, fn, h, link, ol, p, pageBreak, quote, rule, t, ul } from "../../../tests/support/content_trees";
import type { ContentNode } from "./document_content";
import { markdownToDocument } from "./markdown_reader";
import { documentMarkdownHead, escapeMarkdownLineStarts, escapeMarkdownText, serializeDocumentMarkdown } from "./markdown_writer";
import type { NoteComment } from "./note_comments";
import { generateManuscript } from "../../../tests/support/manuscript";

describe("the Markdown form", () => {
  it.each<[string, ContentNode, string]>([
    ["blocks joined by blank lines, trailing space removed", doc(p("a"), p("b  "), p()), "a\n\nb &#32;"],
    ["headings with clamped levels", doc(h(2, "Two"), h(0, "Zero")), "## Two\n\n### Zero"],
    [
      "aligned blocks in a div",
      doc(aligned(p("mid"), "center"), aligned(h(1, "L"), "left")),
      '<div style="text-align: center">\nmid\n</div>\n\n# L',
    ],
    ["quotations prefix every line", doc(quote(p("a"), p("b"))), "> a\n> \n> b"],
    ["list markers and two-space continuation", doc(ul([p("a"), p("b")]), ol(3, [p("c")], [p("d")])), "- a\n  \n  b\n\n3. c\n4. d"],
    [
      "breaks and rules",
      doc(pageBreak(), pageBreak("section"), rule()),
      "<!-- quorvel-page-break -->\n\n<!-- quorvel-section-break -->\n\n---",
    ],
    ["hard breaks", doc(p("a", br(), "b")), "a  \nb"],
    ["code fences longer than any backtick run", doc(code("x ```` y", "js"), code("")), "`````js\nx ```` y\n`````\n\n```\n\n```"],
    ["code spans", doc(p(t("a`b", "code"), t("`x", "code"))), "``a`b```` `x ``"],
    ["marks in schema order, link innermost", doc(p(t("x", "bold", link("https://a.org")))), "**[x](https://a.org)**"],
    [
      "marks without Markdown syntax as tags",
      doc(p(t("u", "underline"), t("2", "superscript"), t("i", "subscript"))),
      "<u>u</u><sup>2</sup><sub>i</sub>",
    ],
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
      ["# a", "#tag", "   ###### x", "####### x", "> q", "- d", "+ p", "12. n", "3) n", "***", "- - -", "___ ", "plain # text"].map(
        escapeMarkdownLineStarts,
      ),
    ).toEqual([
      "\\# a",
      "\\#tag",
      "   \\###### x",
      "\\####### x",
      "\\> q",
      "\\- d",
      "\\+ p",
      "12\\. n",
      "3\\) n",
      "\\***",
      "\\- - -",
      "\\___ ",
      "plain # text",
    ]);
  });
});

// Each escape the writer makes, with the text that needs it and its near misses that must be
// written as they are: a paragraph's text, what the writer writes, and that reading gives the text back.
describe("the escapes of text that Markdown would read as syntax", () => {
  const editor = createHeadlessEditor();
  afterAll(() => editor.destroy());
  it.each<[string, string]>([
    ["\\ ` * _ [ ] ~", "\\\\ \\` \\* \\_ \\[ \\] \\~"],
    ["<b> </i> <!-- x --> <?x <!DOCTYPE", "\\<b> \\</i> \\<!-- x --> \\<?x \\<!DOCTYPE"],
    ["a < b <3 <", "a < b <3 <"],
    ["&amp; &#35; &#x41; &copy; &x; & and &#;", "\\&amp; \\&#35; \\&#x41; \\&copy; \\&x; & and &#;"],
    ["a==b== = c", "a\\=\\=b\\=\\= = c"],
    ["end!", "end\\!"],
    ["wow! yes", "wow! yes"],
    ["# a", "\\# a"],
    ["#tag", "\\#tag"],
    ["####### seven", "\\####### seven"],
    ["plain # text", "plain # text"],
    ["> q", "\\> q"],
    [">glued", "\\>glued"],
    ["- d", "\\- d"],
    ["+ p", "\\+ p"],
    ["-dash", "-dash"],
    ["12. n", "12\\. n"],
    ["3) n", "3\\) n"],
    ["3.5 kg", "3.5 kg"],
    ["***", "\\*\\*\\*"],
    ["- - -", "\\- - -"],
    ["--- -", "\\--- -"],
    ["___ ", "\\_\\_\\_&#32;"],
    ["=", "\\="],
    ["-", "\\-"],
    ["--- | ---", "\\--- | ---"],
    ["| :-: |", "\\| :-: |"],
    ["a | b", "a | b"],
    ["[^1]: not a definition", "\\[^1\\]: not a definition"],
    ["    four spaces", "&#32;   four spaces"],
    ["\ttab first", "&#9;tab first"],
    ["trailing space ", "trailing space&#32;"],
    ["```", "\\`\\`\\`"],
    ["~~~", "\\~\\~\\~"],
    ["<!-- quorvel-note:x y -->", "\\<!-- quorvel-note:x y -->"],
    ["&nbsp;", "\\&nbsp;"],
    ["see https://example.com", "see https://example.com"],
  ])("%j is written %j", (text, written) => {
    const tree = doc(p(text));
    const markdown = serializeDocumentMarkdown(tree);
    expect(markdown).toBe(written);
    expect(markdownToDocument(markdown, editor).contentJson.content?.[0].content).toEqual([{ type: "text", text }]);
  });

  it.each<[string, ContentNode, string]>([
    ["line starts after a hard break", p("a", br(), "# b", br(), "1. c", br(), "==="), "a  \n\\# b  \n1\\. c  \n\\=\\=\\="],
    ["a table's rule line after a hard break", p("a | b", br(), "--- | ---"), "a | b  \n\\--- | ---"],
    ["a footnote reference that opens a line", p(fn("f", "note"), ": after"), "[^1]\\: after\n\n[^1]: note"],
    ["a closing hash run of a heading", h(2, "C# #"), "## C# \\#"],
    ["code spans with spaces at both ends", p(t(" x ", "code"), " ", t("  ", "code")), "`  x  ` `  `"],
    ["a code block's language with a backtick", code("x", "a`b"), "~~~a`b\nx\n~~~"],
    // A link text starting with "^" would read as a footnote reference where its label is defined.
    [
      "a link whose text starts with a caret",
      p(fn("f", "note"), " ", t("^1", link("https://x.org"))),
      "[^1] [\\^1](https://x.org)\n\n[^1]: note",
    ],
    // Delimiters go only around a mark whose edges are letters or digits; others take the tag.
    // Markdown does not take an escaped character for the punctuation it shows.
    ["a mark after an escaped character", p("1<!", t("x", "bold")), "1\\<\\!<strong>x</strong>"],
    [
      "a mark that ends with punctuation before a strikethrough",
      p(t("x", "bold", link("https://b.org")), t("y", "strike")),
      "<strong>[x](https://b.org)</strong>~~y~~",
    ],
    ["marks that start or end with punctuation", p(t("(x", "bold"), " ", t("y.", "italic")), "<strong>(x</strong> <em>y.</em>"],
  ])("%s", (_name, block, written) => {
    const markdown = serializeDocumentMarkdown(doc(block));
    expect(markdown).toBe(written);
    expect(canonical(editor, markdownToDocument(markdown, editor).contentJson)).toEqual(canonical(editor, doc(block)));
  });
});

describe("the start of a long document's Markdown", () => {
  const note = (id: string, quote: string): NoteComment => ({ id, body: `note ${id}`, quote });
  // Every length cuts the document at another block: wherever it cuts, the start must begin the
  // whole text as written at once.
  it.each<[string, ContentNode, NoteComment[]]>([
    [
      "lists of one kind in a row, which alternate their markers",
      doc(ul([p("a")]), p(), ul([p("b")]), ol(1, [p("c")]), ol(1, [p("d")]), p("e")),
      [],
    ],
    [
      "footnotes, numbered in the start as in the whole",
      doc(p("one", fn("f1", "first")), p("two", fn("f2", "second"), fn("f1", "first")), p("three")),
      [],
    ],
    [
      "notes in the start, past it, across its end and nowhere",
      doc(p("The tide came in."), p("The boats stayed out."), p("Nobody slept."), p("Morning came.")),
      [note("a", "tide came"), note("b", "Morning"), note("c", "in.\n\nThe boats"), note("d", "not in the text"), note("e", "came")],
    ],
    ["empty paragraphs before the end", doc(p("a"), p("b"), p(), p(), p()), []],
    ["code, quotes and breaks", doc(code("x = 1\n\ny"), quote(p("q"), p("r")), p("s", br(), "t"), rule(), pageBreak()), []],
    [
      "code spans before notes",
      doc(p(t("a`b", "code"), " tide"), p("x ", t("y", "code"), " tide"), p("tide z"), p("tide")),
      [note("a", "tide"), note("b", "z")],
    ],
  ])("%s", (_name, tree, notes) => {
    const whole = serializeDocumentMarkdown(tree, notes);
    for (let length = 0; length <= whole.length; length += 1) {
      const head = documentMarkdownHead(tree, notes, length);
      if (head === null) continue;
      expect(whole.startsWith(head), `length ${length}: ${JSON.stringify(head)}`).toBe(true);
      expect(head.length).toBeLessThan(whole.length);
    }
  });

  it("starts a generated manuscript with its notes and footnotes, and stops near the length asked for", () => {
    const { tree, notes } = generateManuscript({ words: 20_000 });
    const whole = serializeDocumentMarkdown(tree, notes);
    const head = documentMarkdownHead(tree, notes, 24_000);
    expect(head).not.toBeNull();
    expect(whole.startsWith(head!)).toBe(true);
    expect(head!.length).toBeGreaterThanOrEqual(23_000);
    expect(head!.length).toBeLessThan(40_000);
  });

  it.each<[string, ContentNode, NoteComment[], number]>([
    ["a document the length holds whole", doc(p("a"), p("b")), [], 100],
    ["a document with only empty paragraphs past the length", doc(p("a"), p(), p()), [], 1],
    [
      "a backtick in the start that only the rest may close, while there are notes",
      doc(p(t("site", link("https://example.com/`a"))), p("a"), p("b")),
      [note("n", "a")],
      1,
    ],
  ])("gives no start for %s", (_name, tree, notes, length) => {
    expect(documentMarkdownHead(tree, notes, length)).toBeNull();
  });
});
