// Finding a quoted passage (an evidence excerpt, a note's quote) in a text or in the editor's tree.

import type { Node as PmNode } from "@tiptap/pm/model";

const MIN_CANDIDATE = 24;

function uniqueByLength(candidates: string[]): string[] {
  const unique = [...new Set(candidates)];
  return unique
    .map((text, order) => ({ text, order }))
    .sort((a, b) => b.text.length - a.text.length || a.order - b.order)
    .map((c) => c.text);
}

function excerptCandidates(excerpt: string): string[] {
  const fragments = excerpt
    .split(/\[\.\.\.\]|\.{3,}|…/)
    .map((piece) => piece.replace(/\s+/g, " ").trim())
    .filter((piece) => piece.length >= MIN_CANDIDATE);
  const sentences = fragments
    .flatMap((fragment) => fragment.split(/(?<=[.!?;:])\s+/))
    .map((piece) => piece.trim())
    .filter((piece) => piece.length >= MIN_CANDIDATE);
  return uniqueByLength([excerpt.trim(), ...fragments, ...sentences]);
}

function collapsed(text: string): { text: string; offsets: number[] } {
  let out = "";
  const offsets: number[] = [];
  let inSpace = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (/\s/.test(c)) {
      if (inSpace) continue;
      inSpace = true;
      out += " ";
    } else {
      inSpace = false;
      out += c;
    }
    offsets.push(i);
  }
  return { text: out, offsets };
}

export function locateExcerpt(text: string, excerpt: string): { start: number; end: number } | null {
  let flat: ReturnType<typeof collapsed> | null = null;
  for (const candidate of excerptCandidates(excerpt)) {
    if (!candidate.trim()) continue;
    const direct = text.indexOf(candidate);
    if (direct >= 0) return { start: direct, end: direct + candidate.length };
    flat ??= collapsed(text);
    const needle = candidate.replace(/\s+/g, " ");
    const at = flat.text.indexOf(needle);
    if (at >= 0) return { start: flat.offsets[at], end: flat.offsets[at + needle.length - 1] + 1 };
  }
  return null;
}

export function stripInlineMarkdown(text: string): string {
  return text
    .replace(/\*\*(.+?)\*\*/g, "$1")
    .replace(/~~(.+?)~~/g, "$1")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/\[(.+?)\]\([^)]*\)/g, "$1")
    .replace(/(^|[^*])\*([^*]+?)\*($|[^*])/g, "$1$2$3")
    .trim();
}

export function findNthTextInDoc(doc: PmNode, text: string, n: number): { from: number; to: number } | null {
  if (!text || n < 1) return null;
  let seen = 0;
  let found: { from: number; to: number } | null = null;
  doc.descendants((node, pos) => {
    if (found) return false;
    if (!node.isTextblock) return true;
    const blockText = node.textContent;
    for (let at = blockText.indexOf(text); at >= 0; at = blockText.indexOf(text, at + 1)) {
      seen += 1;
      if (seen === n) {
        found = { from: pos + 1 + at, to: pos + 1 + at + text.length };
        break;
      }
    }
    return false;
  });
  return found;
}
