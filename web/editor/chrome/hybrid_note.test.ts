import { describe, expect, it } from "vitest";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { markdownToDocument } from "../document/markdown_reader";
import { anchorInTree, occurrenceAt } from "./hybrid_note";

function treeOf(markdown: string) {
  const editor = createHeadlessEditor();
  markdownToDocument(markdown, editor);
  const doc = editor.state.doc;
  editor.destroy();
  return doc;
}

describe("anchoring a hybrid-surface note in the formatted tree", () => {
  it("anchors the third of three occurrences on the third", () => {
    const markdown = "# Rain\n\nThe rain fell.\n\nMore *rain* came, and rain again.";
    const third = markdown.lastIndexOf("rain");
    const n = occurrenceAt(markdown, "rain", third);
    expect(n).toBe(3);
    const doc = treeOf(markdown);
    const anchor = anchorInTree(doc, "rain", n)!;
    expect(anchor.quote).toBe("rain");
    expect(doc.textBetween(anchor.from, anchor.to)).toBe("rain");
    // The third "rain" of the text is the last one of the last paragraph.
    const last = doc.lastChild!;
    const lastStart = doc.content.size - last.nodeSize + 1;
    expect(anchor.from).toBe(lastStart + last.textContent.lastIndexOf("rain"));
  });

  it("anchors a selection across Markdown markers by its stripped text", () => {
    const markdown = "It was **very late** and **very late** again.";
    const selected = "**very late**";
    const doc = treeOf(markdown);
    const anchor = anchorInTree(doc, selected, occurrenceAt(markdown, selected, markdown.lastIndexOf(selected)))!;
    expect(anchor.quote).toBe("very late");
    expect(doc.textBetween(anchor.from, anchor.to)).toBe("very late");
    expect(anchor.from).toBe(doc.textContent.lastIndexOf("very late") + 1);
  });

  it("falls back to the first stripped occurrence, and finds nothing for text the tree lacks", () => {
    const doc = treeOf("A [link](https://example.com) here.");
    expect(anchorInTree(doc, "[link](https://example.com)", 4)).toMatchObject({ quote: "link", from: 3, to: 7 });
    expect(anchorInTree(doc, "absent", 1)).toBeNull();
  });
});
