// Anchoring a note made on the hybrid surface: the note's range is in the formatted tree the text
// is saved as, so the selected Markdown is found there again, by which occurrence it is.
import type { Node as PmNode } from "@tiptap/pm/model";
import { findNthTextInDoc, stripInlineMarkdown } from "../document/passages";

/** 1 for the first occurrence of `text` in `markdown`, counting those that start before `start`. */
export function occurrenceAt(markdown: string, text: string, start: number): number {
  let n = 1;
  for (let at = markdown.indexOf(text); at >= 0 && at < start; at = markdown.indexOf(text, at + 1)) n += 1;
  return n;
}

/** The range of the passage in the tree, and the quote the note keeps; null when it is not there. */
export function anchorInTree(doc: PmNode, selected: string, n: number): { from: number; to: number; quote: string } | null {
  const stripped = stripInlineMarkdown(selected);
  const found = findNthTextInDoc(doc, selected, n) ?? findNthTextInDoc(doc, stripped, n) ?? findNthTextInDoc(doc, stripped, 1);
  return found ? { ...found, quote: stripped } : null;
}
