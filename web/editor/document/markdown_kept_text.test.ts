// @vitest-environment jsdom
// Texts of the kinds that reading once lost, let grow at each switch of surfaces, or never finished:
// each is read, written back and read again, and must keep its text and settle after one trip.
import { afterAll, describe, expect, it } from "vitest";
import { br, code, doc, fn, h, ol, p, quote, t, ul } from "../../../tests/support/content_trees";
import { canonical, loadInto } from "../../../tests/support/markdown_trip";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { documentContentText, type ContentNode } from "./document_content";
import { markdownToDocument } from "./markdown_reader";
import { serializeDocumentMarkdown } from "./markdown_writer";

const editor = createHeadlessEditor();
afterAll(() => editor.destroy());
const read = (markdown: string) => markdownToDocument(markdown, editor).contentJson;

/** The blocks as types with their text, nested blocks in brackets: enough to see a lost or moved part. */
function outline(node: ContentNode): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "hardBreak") return "/";
  if (node.type === "footnoteReference") return `[${String(node.attrs?.body)}]`;
  const inner = (node.content ?? []).map(outline);
  if (["paragraph", "heading", "codeBlock"].includes(node.type)) return `${node.type}(${inner.join("")})`;
  return `${node.type}[${inner.join(", ")}]`;
}

const settles = (markdown: string) => {
  const tree = read(markdown);
  editor.schema.nodeFromJSON(tree).check();
  const once = serializeDocumentMarkdown(tree);
  expect(serializeDocumentMarkdown(read(once))).toBe(once);
  return tree;
};

describe("a Markdown text keeps its text and settles after one trip", () => {
  it.each<[string, string, string]>([
    // An unclosed raw HTML start no longer hides what follows it.
    ["an unclosed comment", "Before.\n\n<!--\n\nAfter.", "doc[paragraph(Before.), paragraph(<!--), paragraph(After.)]"],
    ["an unclosed script", "Before.\n\n<script>\n\nAfter.", "doc[paragraph(Before.), paragraph(<script>), paragraph(After.)]"],
    ["an unclosed style", "<style>\n\n# After", "doc[paragraph(<style>), heading(After)]"],
    ["an unclosed processing instruction", "<?php\n\nAfter.", "doc[paragraph(<?php), paragraph(After.)]"],
    ["an unclosed CDATA section", "<![CDATA[\n\nAfter.", "doc[paragraph(<![CDATA[), paragraph(After.)]"],
    ["an unclosed declaration", "<!DOCTYPE\n\nAfter.", "doc[paragraph(<!DOCTYPE), paragraph(After.)]"],
    [
      "a note comment that lost its end",
      "Text <!-- quorvel-note:n1 body\n\nAfter.",
      "doc[paragraph(Text <!-- quorvel-note:n1 body), paragraph(After.)]",
    ],
    ["a closed comment", "<!-- kept -->\n\nAfter.", "doc[paragraph(<!-- kept -->), paragraph(After.)]"],
    // Tables have no node: their lines stay as written.
    ["a table", "a | b\n--- | ---\nc | d", "doc[paragraph(a | b/--- | ---/c | d)]"],
    // An item whose first line is empty keeps what follows in it.
    ["an item opening on an empty line", "-\n  ```\n  code\n  ```", "doc[bulletList[listItem[paragraph(), codeBlock(code)]]]"],
    [
      "an item with a nested list after an empty line",
      "-\n  - inner",
      "doc[bulletList[listItem[paragraph(), bulletList[listItem[paragraph(inner)]]]]]",
    ],
    ["an item whose text starts on the next line", "-   \n  foo", "doc[bulletList[listItem[paragraph(foo)]]]"],
    // Fences may stand up to three spaces in.
    ["a fence one space in", " ```\n aaa\n```", "doc[codeBlock(aaa)]"],
    ["a fence three spaces in", "   ~~~js\n   b\n   ~~~", "doc[codeBlock(b)]"],
    // Marks the schema refuses together.
    ["code inside emphasis", "*`x`* and **a **b** c**", "doc[paragraph(x and a b c)]"],
    ["a task box", "- [ ] task\n- [x] done", "doc[bulletList[listItem[paragraph([ ] task)], listItem[paragraph([x] done)]]]"],
    // Smaller changes of structure.
    [
      "lists of the two number delimiters",
      "1. a\n\n\n3) b",
      "doc[orderedList[listItem[paragraph(a)]], orderedList[listItem[paragraph(b)]]]",
    ],
    ["an underlined heading over two lines", "Foo\nbar\n===", "doc[heading(Foo bar)]"],
    ["a byte-order mark before a heading", "\uFEFF# Head", "doc[heading(Head)]"],
    ["a definition that no reference uses", "Text.\n\n[^9]: orphan", "doc[paragraph(Text.), paragraph([^9]: orphan)]"],
    ["a note's characters typed as text", "typed \\<!-- quorvel-note:x y --> here", "doc[paragraph(typed <!-- quorvel-note:x y --> here)]"],
    ["an indented lazy line of a quotation", "> a\n\t * **b**", "doc[blockquote[paragraph(a\n* b)]]"],
    ["many footnote references in one paragraph", `A${"[^1]".repeat(3)}\n\n[^1]: n`, "doc[paragraph(A[n][n][n])]"],
  ])("%s", (_name, markdown, expected) => {
    expect(outline(settles(markdown))).toBe(expected);
  });

  it("reads a numbered list from the number it starts at, zero too", () => {
    expect(settles("0. zero\n1. one").content?.[0].attrs?.start).toBe(0);
  });
});

describe("a tree the editor holds survives every switch unchanged", () => {
  it.each<[string, ContentNode]>([
    ["empty code", doc(code(""))],
    ["code ending in line ends", doc(code("x\n"), code("\n\n"), code("a\n\nb\n"))],
    ["code whose language holds a backtick or a backslash", doc(code("x", "a`b"), code("y", "c\\_d"))],
    ["an item whose first paragraph is empty, before code or a list", doc(ul([p(), code("x")], [p(), ul([p("nested")])]))],
    ["an item whose first and last paragraphs are empty", doc(ul([p(), p("middle"), p()]), quote(p("q"), p()))],
    ["two numbered lists in a row", doc(ol(1, [p("a")]), ol(1, [p("b")]), ol(1, [p("c")]))],
    ["lists with an empty paragraph between", doc(ul([p("a")]), p(), ul([p("b")]), p(), ol(1, [p("c")]), p(), ol(1, [p("d")]))],
    ["a list that starts at zero", doc(ol(0, [p("zero")], [p("one")]))],
    ["a ten item's later paragraphs", doc(ol(10, [p("ten"), p("more of ten")], [p("eleven")]))],
    ["code spans with spaces at their ends", doc(p(t(" x ", "code"), " ", t("  ", "code"), " ", t(" `a` ", "code")))],
    ["a note comment typed as text", doc(p("<!-- quorvel-note:x y -->"), p(t("<!-- quorvel-note:x y -->", "code")))],
    ["a table written as broken lines", doc(p("a | b", br(), "--- | ---", br(), "c | d"))],
    ["a footnote reference before a colon", doc(p(fn("f", "note"), ": said"))],
    ["a footnote reference after a typed bracket and caret", doc(p("[^ ", fn("f", "note"), " and [^", fn("g", "two")))],
    ['highlight after a run of "<" and after "< "', doc(p("<<", t("a", "highlight"), " x < b", t("1", "highlight")))],
    ["a heading of every kind of line start", doc(h(2, "1. not a list"), h(3, "> not a quote"))],
  ])("%s", (_name, tree) => {
    const held = loadInto(editor, tree);
    let markdown = serializeDocumentMarkdown(held);
    for (let trip = 0; trip < 3; trip += 1) {
      const back = read(markdown);
      expect(canonical(editor, back)).toEqual(canonical(editor, held));
      expect(serializeDocumentMarkdown(back)).toBe(markdown);
      markdown = serializeDocumentMarkdown(back);
    }
  });
});

// Nesting read past what the stack holds, and texts whose reading grew with the square of their size.
describe("reading never crashes nor hangs", () => {
  const visibleOf = (markdown: string) => documentContentText(read(markdown));
  // A reading that grows with the square of its text takes far longer than the limit every time;
  // a busy machine only slows one attempt, so the fastest of three is what is judged.
  const fastestRead = (markdown: string) => {
    let fastest = Infinity;
    for (let attempt = 0; attempt < 3 && fastest >= 2000; attempt += 1) {
      const started = performance.now();
      read(markdown);
      fastest = Math.min(fastest, performance.now() - started);
    }
    return fastest;
  };
  it.each<[string, string, string]>([
    ["800 nested quotations", `${"> ".repeat(800)}deep`, "deep"],
    ["350 nested list markers", `${"- ".repeat(350)}deep`, "deep"],
    ["a run of 20,000 stars", `${"*".repeat(20_000)}deep`, "deep"],
    ["3,000 nested emphases", `${"*a ".repeat(3000)}deep${" a*".repeat(3000)}`, "deep"],
    ["2,000 nested tags", `${"<sup>".repeat(2000)}deep${"</sup>".repeat(2000)}`, "deep"],
    ["2,000 nested links", `${"[".repeat(2000)}deep${"](u)".repeat(2000)}`, "deep"],
  ])("%s", (_name, markdown, word) => {
    expect(fastestRead(markdown)).toBeLessThan(2000);
    const tree = read(markdown);
    editor.schema.nodeFromJSON(tree).check();
    expect(visibleOf(markdown)).toContain(word);
  });

  it("reads a long text whose paragraphs start with numbers, and a paragraph of 50,000 footnote references, in time", () => {
    const verses = Array.from(
      { length: 8000 },
      (_, i) => `${(i % 50) + 1}:${(i % 30) + 1} ${i % 7 ? "And" : "1."} the words went on, verse by verse.`,
    ).join("\n\n");
    const references = `Text${"[^1]".repeat(50_000)}\n\n[^1]: note`;
    for (const markdown of [verses, references]) expect(fastestRead(markdown)).toBeLessThan(2000);
  });
});
