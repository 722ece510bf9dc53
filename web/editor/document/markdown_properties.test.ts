// @vitest-environment jsdom
// Properties of reading and writing Markdown over made-up inputs: any text reads to a document the
// schema allows that keeps every visible word, one trip reaches a fixed point, and any tree the
// editor can hold comes back from its Markdown unchanged. MARKDOWN_PROPERTY_RUNS sets how many
// inputs of each kind are tried (a few hundred by default; tens of thousands for a long run).
import { afterAll, describe, expect, it } from "vitest";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { canonical, loadInto } from "../../../tests/support/markdown_trip";
import { randomMarkdown, randomTree, wordCounts } from "../../../tests/support/markdown_samples";
import { documentContentText, type ContentNode } from "./document_content";
import { markdownToDocument } from "./markdown_reader";
import { serializeDocumentMarkdown } from "./markdown_writer";

const RUNS = Number(process.env.MARKDOWN_PROPERTY_RUNS) || 300;
const editor = createHeadlessEditor();
afterAll(() => editor.destroy());

const read = (markdown: string) => markdownToDocument(markdown, editor).contentJson;

// The visible text of a document: its plain text with the footnote bodies.
const visible = (tree: ContentNode) => documentContentText(tree);

function schemaCheck(tree: ContentNode): void {
  editor.schema.nodeFromJSON(tree).check();
}

describe("reading any Markdown text", () => {
  it("gives a document the schema allows, keeps every visible word, and is settled after one trip", () => {
    for (let seed = 1; seed <= RUNS; seed += 1) {
      const markdown = randomMarkdown(seed);
      const context = `seed ${seed}: ${JSON.stringify(markdown.slice(0, 400))}`;
      const tree = read(markdown);
      expect(() => schemaCheck(tree), context).not.toThrow();
      // Notes are only shown in the text: their words are not the document's.
      const shown = markdown.replace(/ ?(?<!\\)<!-- quorvel-note:(?:(?!-->)[^\n])*-->/g, "");
      expect(wordCounts(visible(tree)), context).toEqual(wordCounts(shown));
      const once = serializeDocumentMarkdown(tree);
      const again = read(once);
      expect(canonical(editor, again), context).toEqual(canonical(editor, tree));
      expect(serializeDocumentMarkdown(again), context).toBe(once);
    }
  }, 120_000);
});

describe("a tree the editor holds", () => {
  it("comes back from its Markdown unchanged", () => {
    for (let seed = 1; seed <= RUNS; seed += 1) {
      const tree = loadInto(editor, randomTree(seed));
      const markdown = serializeDocumentMarkdown(tree);
      const context = `seed ${seed}: ${JSON.stringify(markdown.slice(0, 400))}`;
      const back = read(markdown);
      expect(canonical(editor, back), context).toEqual(canonical(editor, tree));
      expect(serializeDocumentMarkdown(back), context).toBe(markdown);
    }
  }, 120_000);
});
