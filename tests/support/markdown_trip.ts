// What the tests of the trip through Markdown compare: trees as the editor holds them, with the
// few differences a trip is allowed to make taken out.

import type { Editor } from "@tiptap/core";
import { normalizeHeadingLevels, type ContentNode } from "../../web/editor/document/document_content";

/** The tree as the editor holds it: defaults filled in, marks in schema order, text merged. */
export function loadInto(editor: Editor, tree: ContentNode): ContentNode {
  editor.commands.setContent(tree, { emitUpdate: false });
  return editor.getJSON() as ContentNode;
}

/**
 * What a trip through Markdown may change and nothing else: footnotes are renumbered (ids and
 * labels by first appearance, references without a body dropped), "left" reads as no alignment,
 * heading levels are clamped, and trailing empty paragraphs come and go.
 */
export function canonical(editor: Editor, tree: ContentNode): ContentNode {
  const numbers = new Map<string, number>();
  const visit = (node: ContentNode): ContentNode[] => {
    if (node.type === "footnoteReference") {
      const { id, body } = node.attrs ?? {};
      if (!id || !body) return [];
      if (!numbers.has(String(id))) numbers.set(String(id), numbers.size + 1);
      return [{ ...node, attrs: { id: `#${numbers.get(String(id))}`, body, label: "" } }];
    }
    const attrs = node.attrs?.textAlign === "left" ? { ...node.attrs, textAlign: null } : node.attrs;
    const content = node.content?.flatMap(visit);
    return [{ ...node, ...(attrs ? { attrs } : {}), ...(content ? { content } : {}) }];
  };
  const result = loadInto(editor, normalizeHeadingLevels(visit(tree)[0]));
  const blocks = [...(result.content ?? [])];
  while (blocks.length > 1 && blocks[blocks.length - 1].type === "paragraph" && !blocks[blocks.length - 1].content) blocks.pop();
  return { ...result, content: blocks };
}
