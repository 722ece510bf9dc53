// Find inside the open document, and the scrolling that brings a passage into view on each surface.

import type { Node as PmNode } from "@tiptap/pm/model";
import { blockMatchStarts, needleOf } from "../extensions/search_highlight";
import type { TextRange } from "./hybrid_text";

/** Matches on the formatted surface: inside each text node, as editor positions in document order. */
export function richTextMatches(doc: PmNode, query: string): TextRange[] {
  const needle = needleOf(query);
  if (!needle) return [];
  const matches: TextRange[] = [];
  doc.forEach((block, offset) => {
    for (const at of blockMatchStarts(block, needle)) matches.push({ from: offset + at, to: offset + at + needle.length });
  });
  return matches;
}

/** Replaces the ranges of `text`, last first, so earlier offsets stay valid. */
export function replaceRanges(text: string, ranges: TextRange[], replacement: string): string {
  let result = text;
  for (const range of [...ranges].sort((a, b) => b.from - a.from)) {
    result = result.slice(0, range.from) + replacement + result.slice(range.to);
  }
  return result;
}

export function scrollingAncestor(element: Element | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if ((overflow === "auto" || overflow === "scroll") && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}

/** Scrolls the nearest scrolling ancestor (or the window) so that a client-space top sits in its middle. */
export function scrollClientTopToMiddle(from: Element, clientTop: number, smooth = false): void {
  const scroller = scrollingAncestor(from);
  const behavior: ScrollBehavior = smooth ? "smooth" : "auto";
  if (scroller) {
    const box = scroller.getBoundingClientRect();
    scroller.scrollTo({ top: scroller.scrollTop + clientTop - box.top - scroller.clientHeight / 2, behavior });
  } else {
    window.scrollTo({ top: window.scrollY + clientTop - window.innerHeight / 2, behavior });
  }
}

/** A DOM range over the text nodes of `root` for character offsets of its text content. */
export function domRangeOfText(root: Element, start: number, end: number): Range | null {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let offset = 0;
  let started = false;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const length = node.textContent?.length ?? 0;
    if (!started && start <= offset + length) {
      range.setStart(node, start - offset);
      started = true;
    }
    if (started && end <= offset + length) {
      range.setEnd(node, end - offset);
      return range;
    }
    offset += length;
  }
  return null;
}
