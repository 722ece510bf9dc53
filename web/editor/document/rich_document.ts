// Loading a whole document into the formatted editor as the smallest change that makes it so.

import { createDocument, type Content, type Editor } from "@tiptap/core";
import { Fragment, Node as PmNode } from "@tiptap/pm/model";

/** Position of the top-level block at `index` (the document's end for the count). */
function blockPosition(doc: PmNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i += 1) pos += doc.child(i).nodeSize;
  return pos;
}

/**
 * Replaces the editor's document with `content` (a document of the editor's schema, or content the
 * editor can read) without an update event. Only the top-level blocks that differ are replaced:
 * the view then redraws those alone instead of the whole manuscript, and the caret keeps its place
 * when its block stays.
 */
export function loadDocument(editor: Editor, content: PmNode | Content): void {
  const next =
    content instanceof PmNode
      ? content
      : createDocument(content, editor.schema, {}, { errorOnInvalidContent: editor.options.enableContentCheck });
  // A document without blocks is left to the editor's own loading, which gives it its empty block.
  if (next.childCount === 0) {
    editor.commands.setContent(content as Content, { emitUpdate: false });
    return;
  }
  const current = editor.state.doc;
  const total = current.childCount;
  let start = 0;
  while (start < total && start < next.childCount && current.child(start).eq(next.child(start))) start += 1;
  let endCurrent = total;
  let endNext = next.childCount;
  while (endCurrent > start && endNext > start && current.child(endCurrent - 1).eq(next.child(endNext - 1))) {
    endCurrent -= 1;
    endNext -= 1;
  }
  if (start === endCurrent && start === endNext) return;
  const blocks: PmNode[] = [];
  for (let i = start; i < endNext; i += 1) blocks.push(next.child(i));
  const tr = editor.state.tr.replaceWith(blockPosition(current, start), blockPosition(current, endCurrent), Fragment.from(blocks));
  editor.view.dispatch(tr.setMeta("preventUpdate", true));
}
