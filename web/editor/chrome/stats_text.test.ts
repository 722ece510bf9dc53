import { Fragment, Slice, type Node as PmNode } from "@tiptap/pm/model";
import { afterAll, describe, expect, it } from "vitest";
import type { ContentNode } from "../document/document_content";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import { editorTextStats } from "../document/text_metrics";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { br, code, doc, fn, h, ol, p, pageBreak, quote, rule, ul } from "../../../tests/support/content_trees";
import { generateManuscript } from "../../../tests/support/manuscript";
import { documentStatsText, markdownReadingText } from "./stats_text";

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

describe("documentStatsText", () => {
  const editor = createHeadlessEditor();
  afterAll(() => editor.destroy());
  const tree = (content: ContentNode) => editor.schema.nodeFromJSON(content);
  const whole = (node: PmNode) => node.textBetween(0, node.content.size, "\n\n", " ");

  it.each<[string, ContentNode]>([
    ["paragraphs and a heading", doc(h(2, "Night"), p("It was late."), p("Rain."))],
    ["empty paragraphs", doc(p(), p("one"), p(), p())],
    ["nested blocks", doc(quote(p("a"), p("b")), ul([p("c")], [p("d"), p("e")]), ol(3, [p("f")]))],
    ["leaves and breaks", doc(p("a", br(), "b"), pageBreak(), rule(), p("cd"), code("x = 1"))],
    ["a leaf first", doc(rule(), p("after"))],
  ])("reads %s as the whole document's text does", (_name, content) => {
    const node = tree(content);
    expect(documentStatsText(node)).toBe(whole(node));
  });

  it("reads the footnotes' bodies after the text, as the Markdown surfaces show them", () => {
    const node = tree(doc(p("c", fn("n1", "A note."), "d"), quote(p("e", fn("n2", "Another one."))), p("f", fn("n3", " "))));
    expect(documentStatsText(node)).toBe(`${whole(node)}\n\nA note.\n\nAnother one.`);
  });

  it("gives a manuscript the same count on the formatted page as on the Markdown surfaces", () => {
    const { tree: content, notes } = generateManuscript({ words: 3000, seed: 7 });
    const node = tree(content);
    const markdown = serializeDocumentMarkdown(content, notes);
    expect(editorTextStats(documentStatsText(node)).words).toBe(editorTextStats(markdownReadingText(markdown)).words);
  });

  it("reads an edited document as a new one, however its blocks were kept", () => {
    const before = tree(doc(p("one"), p("two"), p("three")));
    expect(documentStatsText(before)).toBe("one\n\ntwo\n\nthree");
    // The edit keeps the first and last block objects and makes a new middle one.
    const after = before.replace(6, 9, new Slice(Fragment.from(editor.schema.text("TWO and more")), 0, 0));
    expect(after.child(0)).toBe(before.child(0));
    expect(documentStatsText(after)).toBe(whole(after));
    expect(documentStatsText(after)).toBe("one\n\nTWO and more\n\nthree");
  });
});
