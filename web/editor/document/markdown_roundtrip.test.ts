// @vitest-environment jsdom
import { afterAll, describe, expect, it } from "vitest";
import { documentContentText, type ContentNode } from "./document_content";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { markdownToDocument } from "./markdown_reader";
import { serializeDocumentMarkdown } from "./markdown_writer";
import type { NoteComment } from "./note_comments";
import { canonical as canonicalTree, loadInto } from "../../../tests/support/markdown_trip";
import { aligned, br, code, doc, fn, h, link, ol, p, pageBreak, quote, rule, t, ul } from "../../../tests/support/content_trees";

const editor = createHeadlessEditor();
afterAll(() => editor.destroy());

const load = (tree: ContentNode) => loadInto(editor, tree);
const canonical = (tree: ContentNode) => canonicalTree(editor, tree);

const read = (markdown: string) => markdownToDocument(markdown, editor);
const plain = (tree: ContentNode) => documentContentText(tree).trimEnd();

type Row = { name: string; tree: ContentNode; quote?: string };

const rows: Row[] = [
  {
    name: "nested quotations and lists",
    tree: doc(
      quote(p("Outer"), ul([p("item"), ol(1, [p("inner one")], [p("inner two")]), quote(p("deep"))], [p("second")])),
      ul([p("a"), ul([p("b"), ul([p("c")])])]),
      ul([p("item"), aligned(p("aligned inside a list"), "right")], [p("x"), aligned(h(3, "heading item"), "center")]),
    ),
  },
  {
    name: "headings of every level, clamped and aligned",
    tree: doc(
      h(1, "One"),
      h(2, "Two"),
      h(3, "Three"),
      h(4, "Four"),
      h(5, "Five"),
      h(6, "Six"),
      h(9, "Nine reads as three"),
      aligned(h(2, "Centred"), "center"),
      aligned(p("Right"), "right"),
      aligned(p("Justified ", t("text", "italic")), "justify"),
      aligned(p("Left reads as none"), "left"),
      h(2, "Ends with #"),
      h(3, t("C#", "bold"), " and ", t("code", "code")),
    ),
  },
  {
    name: "list starts",
    tree: doc(
      ol(3, [p("three")], [p("four")]),
      p("between"),
      ol(10, [p("ten"), p("second paragraph of ten")], [p("eleven"), ul([p("nested")])]),
      p("after"),
      ol(1, [p("plain")]),
      ul([p("bullets")]),
      ul([p("more bullets right after")]),
    ),
  },
  {
    name: "code text and language byte for byte",
    tree: doc(
      code(
        "  indented\n\ttab\n\n# not a heading\n[^1]: not a footnote\n<!-- quorvel-page-break -->\n<!-- quorvel-note:x y -->\n```inner fence```\n****",
        "ts",
      ),
      code("plain text"),
      ul([p("in a list"), code("  kept\n- not an item", "sh")]),
    ),
  },
  {
    name: "every break kind",
    tree: doc(
      p("Before", br(), "after a hard break"),
      pageBreak("page"),
      p("After the page break"),
      pageBreak("section"),
      p(),
      aligned(p("centred"), "center"),
      p(),
      rule(),
      ul([p("item"), pageBreak("section")], [p("next")]),
      quote(p("quoted"), pageBreak("page"), p("still quoted")),
    ),
  },
  {
    name: "two hard breaks in a row",
    tree: doc(
      p("First", br(), br(), "third line", br(), br(), br(), "sixth"),
      quote(p("quoted", br(), br(), "after")),
      ul([p("listed", br(), br(), "after")]),
      h(2, "Heading", br(), "broken"),
      p(br(), "leading and trailing", br(), br()),
      p(br()),
      quote(p("quoted end", br())),
    ),
  },
  {
    name: "literal Markdown punctuation at line starts",
    quote: "tag",
    tree: doc(
      p("# not a heading"),
      p("#tag"),
      p("1. not a list"),
      p("2) not either"),
      p("- dash"),
      p("+ plus"),
      p("> not a quote"),
      p(">glued"),
      p("***"),
      p("---"),
      p("___"),
      p("="),
      p("-"),
      p("#"),
      p(">"),
      p("    four spaces"),
      p("\ttab first"),
      p("trailing space "),
      p("line", br(), "# after a break", br(), "1. also", br(), "==="),
      p("*stars* _under_ `tick` [brackets] ~tilde~ back\\slash"),
      p("<b>not bold</b> &amp; a==b== <!-- quorvel-page-break --> <https://x.org>"),
      p("[^1]: not a definition"),
      p("[^1] not a reference"),
      p("QUORVEL_PAGE_BREAK_MARKER:page"),
      p("```"),
      p("~~~"),
      p("see https://example.com and www.example.org"),
    ),
  },
  {
    name: "marks with exact boundaries",
    tree: doc(
      p("mid", t("word", "bold"), "bold and ", t("it", "italic"), "alic"),
      p(t("bold then ", "bold"), "plain"),
      p(t("both", "bold", "italic"), t(" italic only", "italic")),
      p(t("(punct)", "bold"), "after"),
      p(
        t("strike", "strike"),
        " ",
        t("under", "underline"),
        " ",
        t("mark", "highlight"),
        " H",
        t("2", "subscript"),
        "O x",
        t("2", "superscript"),
      ),
      p(t("a ", "superscript"), t("bold", "bold", "superscript"), t(" & <b> [x]", "superscript")),
      p(t("under ", "underline"), t("and bold", "bold", "underline")),
      p(t("')\"-", "bold"), t('a"(#', "italic"), " ", t("x", "bold"), t("y", "italic"), " ", t("*", "bold"), t("~~", "strike")),
      p(t("== in mark", "highlight"), " and ", t(" spaced ", "italic"), "!", t(" bold edge", "bold"), "x"),
      p(t(" </sup> `</sup>` ", "superscript"), t("code`</sub>", "code"), t("a", "subscript", "underline"), t(" ", "underline")),
    ),
  },
  {
    name: "links with parentheses",
    tree: doc(
      p(t("Foo", link("https://en.wikipedia.org/wiki/Foo_(bar)")), " and ", t("half", link("https://x.org/a)b")), "."),
      p(t("spaced", link("https://x.org/a b")), " ", t("titled", link("https://x.org", 'The "title"'))),
      p(t("bold ", link("https://x.org")), t("part", link("https://x.org"), "bold"), " end"),
      p("Bang!", t("not an image", link("https://x.org/i.png")), " ", t("^1 not a footnote", link("https://x.org")), fn("n", "real", "1")),
    ),
  },
  {
    name: "code containing backticks",
    tree: doc(p(t("a`b", "code"), " ", t("``", "code"), " ", t("`start", "code"), " ", t("end`", "code"), " ", t("*not em*", "code"))),
  },
  {
    name: "footnotes",
    quote: "Body",
    tree: doc(
      p("Body", fn("f-a", "First note", "1"), " text", fn("f-b", "Second *note* with ] bracket", "2"), "."),
      p("Same note again", fn("f-a", "First note", "3"), " and an empty one", fn("f-c", "", "4"), "."),
      ul([p("listed", fn("f-d", "In a list", "4"))]),
      quote(p("quoted", fn("f-e", "In a quote", "5"))),
    ),
  },
];

const notesFor = (row: Row): NoteComment[] => [
  { id: "note-1", body: "Check --> this\nsoon", quote: row.quote ?? plain(row.tree).split(/\s+/)[0] ?? "" },
  { id: "note-2", body: "A quote that is gone", quote: "no such passage anywhere" },
];

describe("a document survives the trip through Markdown", () => {
  it.each(rows)("$name", (row) => {
    const expected = canonical(row.tree);
    const markdown = serializeDocumentMarkdown(row.tree);
    const back = read(markdown);

    expect(canonical(back.contentJson)).toEqual(expected);
    expect(plain(back.contentJson)).toBe(plain(load(row.tree)));
    expect(serializeDocumentMarkdown(back.contentJson)).toBe(markdown);

    const withNotes = serializeDocumentMarkdown(row.tree, notesFor(row));
    expect(withNotes).toContain("<!-- quorvel-note:note-1 ");
    expect(canonical(read(withNotes).contentJson)).toEqual(expected);
  });
});

// A text surface writes the stored tree without loading it into the editor first.
describe("the Markdown of a stored tree is that of the tree the editor loads from it", () => {
  const unloaded: Row[] = [
    {
      name: "marks in any order, text split where the editor merges it",
      tree: doc(p(t("a", "italic", "bold"), t("b", "bold", "italic"), t("c", "bold"), t("d"), t("e"))),
    },
    { name: "stale footnote labels and a closing break", tree: doc(p("x", fn("f1", "one", "7"), " y", fn("f2", "two", "3")), pageBreak()) },
  ];
  it.each([...rows, ...unloaded])("$name", (row) => {
    expect(serializeDocumentMarkdown(row.tree, notesFor(row))).toBe(serializeDocumentMarkdown(load(row.tree), notesFor(row)));
  });
});
