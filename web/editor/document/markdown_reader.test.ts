// @vitest-environment jsdom
import { afterAll, describe, expect, it } from "vitest";
import type { ContentNode } from "./document_content";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { extractFootnoteDefinitions, markdownToDocument, normaliseHardBreakLines } from "./markdown_reader";
import { serializeDocumentMarkdown } from "./markdown_writer";
import { doc, fn, p } from "../../../tests/support/content_trees";

const editor = createHeadlessEditor();
afterAll(() => editor.destroy());
const read = (markdown: string) => markdownToDocument(markdown, editor).contentJson;
const blocks = (tree: ContentNode) => tree.content ?? [];
const inlineOf = (block: ContentNode) => (block.content ?? []).map((n) => (n.type === "text" ? n.text : n.type));

describe("reading Markdown", () => {
  it("an unclosed note comment swallows nothing", () => {
    const tree = read("Kept <!-- quorvel-note:n1 never closed\n\nSecond paragraph --> tail <!-- quorvel-note:n2 fine -->");
    expect(blocks(tree).map(inlineOf)).toEqual([["Kept <!-- quorvel-note:n1 never closed"], ["Second paragraph --> tail"]]);
  });

  it("leaves definition and break lines inside fenced code as code", () => {
    const tree = read("Text[^x]\n\n~~~~\n[^x]: in code\n<!-- quorvel-page-break -->\n```\n~~~~\n\n[^x]: real");
    expect(blocks(tree)[0].content![1].attrs).toEqual({ id: "markdown-x", body: "real", label: "" });
    expect(blocks(tree)[1]).toMatchObject({
      type: "codeBlock",
      content: [{ text: "[^x]: in code\n<!-- quorvel-page-break -->\n```" }],
    });
  });

  it("keeps escaped and undefined references literal and links defined ones", () => {
    const tree = read("A\\[^1\\] b[^1] c[^none] **d[^1]**\n\n[^1]: first\n[^1]: later \\*wins\\*");
    expect(inlineOf(blocks(tree)[0])).toEqual(["A[^1] b", "footnoteReference", " c[^none] ", "d", "footnoteReference"]);
    expect(blocks(tree)[0].content![1].attrs!.body).toBe("later *wins*");
  });

  it("gives footnotes that share a stored label their own definitions", () => {
    const markdown = serializeDocumentMarkdown(doc(p("a", fn("one", "First body", "1"), " b", fn("two", "Second body", "1"))));
    expect(markdown).toBe("a[^1] b[^2]\n\n[^1]: First body\n[^2]: Second body");
    const refs = blocks(read(markdown))[0].content!.filter((n) => n.type === "footnoteReference");
    expect(refs.map((r) => r.attrs!.body)).toEqual(["First body", "Second body"]);
  });

  it("reads a break comment only on a line of its own, and keeps one within a line as text", () => {
    const mixed = blocks(read("a <!-- quorvel-page-break --> b\n<!-- quorvel-section-break -->\nc"));
    expect(mixed.map((b) => b.type)).toEqual(["paragraph", "pageBreak", "paragraph"]);
    expect(mixed[0].content).toEqual([{ type: "text", text: "a <!-- quorvel-page-break --> b" }]);
    expect(blocks(read("<!--quorvel-section-break-->   "))[0]).toEqual({ type: "pageBreak", attrs: { kind: "section" } });
  });

  it("returns the stored text form with the appendix", () => {
    const result = markdownToDocument("Body[^1]\n\n[^1]: Note", editor);
    expect(result.contentText).toBe("Body\n\nFootnotes:\n\n[1] Note");
  });
});

describe("the text steps before parsing", () => {
  it.each([
    ["a  \n  \nb", "a  \n\\\nb"],
    ["a  \n  \n   \nb", "a  \n\\\n\\\nb"],
    ["> a  \n>   \n> b", "> a  \n> \\\n> b"],
    ["a  \n  \n\nb", "a  \n  \n\nb"],
    ["a  \n  ", "a  \n  "],
    ["```\na  \n  \nb\n```", "```\na  \n  \nb\n```"],
  ])("keeps consecutive hard breaks in one paragraph: %j", (input, output) => {
    expect(normaliseHardBreakLines(input)).toBe(output);
  });

  it("takes definitions out, later ones winning, and keeps leading blank lines", () => {
    const { definitions, markdown } = extractFootnoteDefinitions("\n\nText[^a]\n[^ a ]:  one \\[x\\]\n[^b]:\n[^a]: two\n\n");
    expect([...definitions]).toEqual([["a", "two"]]);
    expect(markdown).toBe("\n\nText[^a]\n[^b]:");
  });

  it("keeps a definition that no reference uses as text", () => {
    const { definitions, markdown } = extractFootnoteDefinitions("Text[^a]\n\n[^a]: used\n[^z]: unused");
    expect([...definitions]).toEqual([["a", "used"]]);
    expect(markdown).toBe("Text[^a]\n\n[^z]: unused");
    // Nor does one whose reference is code.
    expect(blocks(read("`[^c]`\n\n[^c]: in code")).map(inlineOf)).toEqual([["[^c]"], ["[^c]: in code"]]);
  });
});
