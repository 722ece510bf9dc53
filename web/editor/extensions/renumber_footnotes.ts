// Footnote labels follow document order: the n-th reference shows n. Relabelling is bookkeeping,
// not an edit, so it stays out of the undo history and fires no update.

import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { ReplaceAroundStep, ReplaceStep } from "@tiptap/pm/transform";

const FOOTNOTE = "footnoteReference";

function holdsFootnote(doc: PmNode, from: number, to: number): boolean {
  let found = false;
  if (to > from) {
    doc.nodesBetween(from, to, (node) => {
      if (node.type.name === FOOTNOTE) found = true;
      return !found;
    });
  }
  return found;
}

/**
 * Whether a change can have moved, added, removed or relabelled a footnote reference: it replaced
 * a range holding one, inserted one, or took a step of another kind (an attribute step may set a
 * label). Typing elsewhere cannot, so the labels, in order before it, stay in order.
 */
function mayReorderFootnotes(tr: Transaction): boolean {
  return tr.steps.some((step, index) => {
    if (!(step instanceof ReplaceStep || step instanceof ReplaceAroundStep)) return true;
    const before = tr.docs[index];
    const after = index + 1 < tr.docs.length ? tr.docs[index + 1] : tr.doc;
    let touched = false;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      touched ||= holdsFootnote(before, oldStart, oldEnd) || holdsFootnote(after, newStart, newEnd);
    });
    return touched;
  });
}

/**
 * Relabels the references that are out of order; given the transactions of the change that led
 * here, only when they can have put them out of order (the labels are kept in order after every
 * change and every load).
 */
export function renumberFootnotes(editor: Editor, changes?: readonly Transaction[]): boolean {
  const { state } = editor;
  if (changes && !changes.some(mayReorderFootnotes)) return false;
  const relabel: { pos: number; label: string }[] = [];
  let n = 0;
  state.doc.descendants((node, pos) => {
    if (node.type.name !== FOOTNOTE) return true;
    n += 1;
    if (node.attrs.label !== String(n)) relabel.push({ pos, label: String(n) });
    return false;
  });
  if (relabel.length === 0) return false;
  const tr = state.tr;
  for (const { pos, label } of relabel) tr.setNodeAttribute(pos, "label", label);
  tr.setMeta("addToHistory", false).setMeta("preventUpdate", true);
  editor.view.dispatch(tr);
  return true;
}
