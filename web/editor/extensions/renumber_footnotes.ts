// Footnote labels follow document order: the n-th reference shows n. Relabelling is bookkeeping,
// not an edit, so it stays out of the undo history and fires no update.

import type { Editor } from "@tiptap/core";

export function renumberFootnotes(editor: Editor): boolean {
  const { state } = editor;
  const changes: { pos: number; label: string }[] = [];
  let n = 0;
  state.doc.descendants((node, pos) => {
    if (node.type.name !== "footnoteReference") return true;
    n += 1;
    if (node.attrs.label !== String(n)) changes.push({ pos, label: String(n) });
    return false;
  });
  if (changes.length === 0) return false;
  const tr = state.tr;
  for (const { pos, label } of changes) tr.setNodeAttribute(pos, "label", label);
  tr.setMeta("addToHistory", false).setMeta("preventUpdate", true);
  editor.view.dispatch(tr);
  return true;
}
