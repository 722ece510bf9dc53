// The paragraph number guide: every paragraph and every heading of level 1 to 3, at any depth,
// numbered in document order. The numbers are given to the blocks near the view as an attribute
// that the style sheet shows beside them; a style counter over the whole manuscript would make
// every keystroke restyle every block.

import { Extension } from "@tiptap/core";
import { PluginKey, type Transaction } from "@tiptap/pm/state";
import { Decoration } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";
import { changedRanges, decorationPlugin, setPluginState, type DecorationPluginState } from "./decoration_state";

export type ParagraphNumbersState = { show: boolean };

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    paragraphNumbers: {
      setParagraphNumbers: (options: Partial<ParagraphNumbersState>) => ReturnType;
    };
  }
}

export const paragraphNumbersKey = new PluginKey<DecorationPluginState<ParagraphNumbersState>>("quorvel-paragraph-numbers");

export const PARAGRAPH_NUMBER_ATTRIBUTE = "data-paragraph-number";

const isNumbered = (node: PmNode) => node.type.name === "paragraph" || (node.type.name === "heading" && Number(node.attrs.level) <= 3);

// Numbered blocks inside each node; nodes are shared between versions of the document, so after an
// edit only the blocks it touched are counted again.
const counts = new WeakMap<PmNode, number>();
function numberedIn(node: PmNode): number {
  if (node.isTextblock) return isNumbered(node) ? 1 : 0;
  let count = counts.get(node);
  if (count === undefined) {
    count = 0;
    node.forEach((child) => (count! += numberedIn(child)));
    counts.set(node, count);
  }
  return count;
}

/** Numbered blocks before `pos`, a position inside `node`'s content (counted from its start). */
function numberedBefore(node: PmNode, pos: number): number {
  let count = 0;
  node.forEach((child, offset) => {
    if (offset + child.nodeSize <= pos) count += numberedIn(child);
    else if (offset < pos && !child.isTextblock) count += numberedBefore(child, pos - offset - 1);
  });
  return count;
}

// After typing inside blocks, only they are numbered again: a change of one stretch that leaves
// the number of numbered blocks as it was leaves every block outside it with its number.
const numbersMoved = (tr: Transaction) => changedRanges(tr).length !== 1 || numberedIn(tr.doc) !== numberedIn(tr.before);

function blockNumber(block: PmNode, pos: number, doc: PmNode): Decoration[] {
  if (!isNumbered(block)) return [];
  const number = numberedBefore(doc, pos) + 1;
  return [Decoration.node(pos, pos + block.nodeSize, { [PARAGRAPH_NUMBER_ATTRIBUTE]: String(number) })];
}

export function paragraphNumberDecorations(doc: PmNode, range: { from: number; to: number }): Decoration[] {
  const decorations: Decoration[] = [];
  let number = 0;
  doc.forEach((block, offset) => {
    if (offset + block.nodeSize <= range.from || offset >= range.to) {
      number += numberedIn(block);
      return;
    }
    const visit = (node: PmNode, pos: number) => {
      if (isNumbered(node)) {
        number += 1;
        decorations.push(Decoration.node(pos, pos + node.nodeSize, { [PARAGRAPH_NUMBER_ATTRIBUTE]: String(number) }));
      }
      if (!node.isTextblock) node.forEach((child, childOffset) => visit(child, pos + 1 + childOffset));
    };
    visit(block, offset);
  });
  return decorations;
}

export const ParagraphNumbers = Extension.create({
  name: "paragraphNumbers",

  addCommands() {
    return {
      setParagraphNumbers: (options) => setPluginState(paragraphNumbersKey, options),
    };
  },

  addProseMirrorPlugins() {
    return [
      decorationPlugin<ParagraphNumbersState>({
        key: paragraphNumbersKey,
        initial: { show: false },
        normalise: (value) => ({ show: Boolean((value as Partial<ParagraphNumbersState> | null)?.show) }),
        build: (doc, value, range) => (value.show ? paragraphNumberDecorations(doc, range) : []),
        buildBlock: (block, pos, value, doc) => (value.show ? blockNumber(block, pos, doc) : []),
        rebuildAfter: numbersMoved,
        nearView: (value) => value.show,
      }),
    ];
  },
});
