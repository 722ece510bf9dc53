// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ContentNode } from "./document_content";
import { createEditorExtensions } from "../extensions/editor_extensions";
import { loadDocument } from "./rich_document";
import { doc, h, p, quote, t } from "../../../tests/support/content_trees";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function mount(content: ContentNode): Editor {
  editor = new Editor({ element: document.createElement("div"), extensions: createEditorExtensions(), content });
  return editor;
}

describe("loadDocument", () => {
  const start = doc(h(1, "Title"), p("one"), p("two"), quote(p("three")), p("four"));
  // Kept: [old index, new index] of the blocks that must be the very same objects afterwards.
  it.each<[string, ContentNode, [number, number][]]>([
    [
      "a changed middle block",
      doc(h(1, "Title"), p("one"), p("TWO"), quote(p("three")), p("four")),
      [
        [0, 0],
        [1, 1],
        [3, 3],
        [4, 4],
      ],
    ],
    ["blocks added and removed", doc(h(1, "Title"), p("new"), p("one"), quote(p("three")), p("four"), p("five")), [[0, 0]]],
    [
      "a block removed",
      doc(h(1, "Title"), p("one"), quote(p("three")), p("four")),
      [
        [0, 0],
        [1, 1],
        [3, 2],
        [4, 3],
      ],
    ],
    [
      "a changed mark at the start",
      doc(h(1, t("Title", "bold")), p("one"), p("two"), quote(p("three")), p("four")),
      [
        [1, 1],
        [2, 2],
        [3, 3],
        [4, 4],
      ],
    ],
    ["everything", doc(p("other")), []],
    [
      "the same document",
      start,
      [
        [0, 0],
        [1, 1],
        [2, 2],
        [3, 3],
        [4, 4],
      ],
    ],
  ])("loads %s as the given tree without an update, keeping the blocks that did not change", (_label, target, kept) => {
    const e = mount(start);
    const before = e.state.doc;
    const updates = vi.fn();
    e.on("update", updates);
    loadDocument(e, target);
    expect(e.getJSON()).toEqual(e.schema.nodeFromJSON(target).toJSON());
    expect(updates).not.toHaveBeenCalled();
    for (const [from, to] of kept) expect(e.state.doc.child(to)).toBe(before.child(from));
  });

  it("keeps the caret in a block that stays and takes a document of the editor's schema as it is", () => {
    const e = mount(start);
    e.commands.setTextSelection(10);
    const target = e.schema.nodeFromJSON(doc(h(1, "Title"), p("one"), p("two"), quote(p("three")), p("four!")));
    loadDocument(e, target);
    expect(e.state.selection.from).toBe(10);
    expect(e.state.doc.eq(target)).toBe(true);
    expect(e.state.doc.lastChild).toBe(target.lastChild);
  });
});
