// The reader's text of a Markdown surface, for the stats strip: the markers, addresses, note
// comments and footnote marks are not words a reader sees, so they are not counted.
import type { Node as PmNode } from "@tiptap/pm/model";
import { editorTextStats } from "../document/text_metrics";

export function markdownReadingText(markdown: string): string {
  return markdown
    .replace(/<!--[^]*?-->/g, "")
    .replace(/^[ \t]{0,3}\[\^[^\]\n]+\]:[ \t]*/gm, "")
    .replace(/\[\^[^\]\n]+\]/g, "")
    .replace(/!?\[([^\]\n]*)\]\([^)\n]*\)/g, "$1")
    .replace(/<\/?[a-z][^>\n]*>/gi, "")
    .replace(/^[ \t]{0,3}(?:#{1,6}[ \t]+|(?:>[ \t]?)+|[-*+][ \t]+|\d+[.)][ \t]+)/gm, "")
    .replace(/(\*\*|__|~~|==|`)/g, "")
    .replace(/(^|[^\p{L}\p{N}])[*_]+|[*_]+(?=$|[^\p{L}\p{N}])/gmu, "$1");
}

/** What the strip counts: a formatted document's text as it reads, or a Markdown surface's source. */
export type StatsSource = { kind: "text" | "markdown"; text: string };

export function countStatsSource({ kind, text }: StatsSource): { words: number; characters: number } {
  return editorTextStats(kind === "markdown" ? markdownReadingText(text) : text);
}

// Blocks are immutable: a block the writer did not touch keeps its node, and its text is kept.
const blockTexts = new WeakMap<PmNode, { text: string; notes: string[] }>();

function footnoteBodies(block: PmNode): string[] {
  const notes: string[] = [];
  block.descendants((node) => {
    if (node.type.name !== "footnoteReference") return true;
    const body = node.attrs.body;
    if (typeof body === "string" && body.trim()) notes.push(body);
    return false;
  });
  return notes;
}

/**
 * The document's text with its blocks apart by blank lines and leaves as spaces, as
 * `textBetween(0, size, "\n\n", " ")` gives it, then the footnotes' bodies as blocks of their own:
 * the Markdown surfaces show a footnote's text on its own line and count it, so the formatted page
 * counts it too, or the numbers would jump at each switch. Only the top-level blocks that changed
 * are read again: on a long manuscript reading every block again at each look costs a frame.
 */
export function documentStatsText(doc: PmNode): string {
  const parts: string[] = [];
  const notes: string[] = [];
  doc.forEach((block) => {
    let read = blockTexts.get(block);
    if (read === undefined) {
      read = block.isLeaf
        ? { text: " ", notes: [] }
        : { text: block.textBetween(0, block.content.size, "\n\n", " "), notes: footnoteBodies(block) };
      blockTexts.set(block, read);
    }
    parts.push(read.text);
    notes.push(...read.notes);
  });
  return [...parts, ...notes].join("\n\n");
}
