// The paragraph number guide: every paragraph and every heading of level 1 to 3, at any depth,
// numbered in document order. The numbers are given to the blocks near the view as an attribute
// that the style sheet shows beside them; a style counter over the whole manuscript would make
// every keystroke restyle every block.

import { Extension } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import { Decoration } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";
import { decorationPlugin, setPluginState, type DecorationPluginState } from "./decoration_state";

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

const isNumbered = (node: PmNode) =>
  node.type.name === "paragraph" || (node.type.name === "heading" && Number(node.attrs.level) <= 3);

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
        nearView: (value) => value.show,
      }),
    ];
  },
});
