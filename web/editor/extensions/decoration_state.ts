// One pattern for every view-only decoration of the formatted surface: the plugin's state is set
// only by a transaction carrying the plugin's key as meta; document changes map the decorations
// and rebuild them only inside the changed textblocks, never over the whole document.

import type { CommandProps } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { DecorationSet, type Decoration } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";

export type DecorationPluginSpec<S> = {
  key: PluginKey<DecorationPluginState<S>>;
  initial: S;
  normalise: (value: unknown) => S;
  /** Decorations of the whole document. */
  build: (doc: PmNode, value: S) => Decoration[];
  /** Decorations of one textblock at `pos`; without it document changes only map the set. */
  buildBlock?: (block: PmNode, pos: number, value: S) => Decoration[];
};

export type DecorationPluginState<S> = { value: S; decorations: DecorationSet };

/** The command body of every decoration command: the new state travels as the plugin's meta. */
export function setPluginState(key: PluginKey, value: unknown) {
  return ({ tr, dispatch }: CommandProps): boolean => {
    dispatch?.(tr.setMeta(key, value));
    return true;
  };
}

/** The ranges of the new document touched by a transaction. */
export function changedRanges(tr: Transaction): [number, number][] {
  const ranges: [number, number][] = [];
  tr.mapping.maps.forEach((map, index) => {
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const rest = tr.mapping.slice(index + 1);
      ranges.push([rest.map(newStart, -1), rest.map(newEnd, 1)]);
    });
  });
  return ranges;
}

function rebuildChanged<S>(spec: DecorationPluginSpec<S>, tr: Transaction, set: DecorationSet, value: S): DecorationSet {
  const buildBlock = spec.buildBlock!;
  const doc = tr.doc;
  const seen = new Set<number>();
  let next = set;
  for (const [from, to] of changedRanges(tr)) {
    const start = Math.max(0, Math.min(from, doc.content.size));
    const end = Math.max(start, Math.min(to, doc.content.size));
    doc.nodesBetween(start, end, (node, pos) => {
      if (!node.isTextblock) return true;
      if (seen.has(pos)) return false;
      seen.add(pos);
      next = next.remove(next.find(pos, pos + node.nodeSize));
      next = next.add(doc, buildBlock(node, pos, value));
      return false;
    });
  }
  return next;
}

export function decorationPlugin<S>(spec: DecorationPluginSpec<S>): Plugin<DecorationPluginState<S>> {
  return new Plugin<DecorationPluginState<S>>({
    key: spec.key,
    state: {
      init: (_config, state) => ({
        value: spec.initial,
        decorations: DecorationSet.create(state.doc, spec.build(state.doc, spec.initial)),
      }),
      apply: (tr, previous) => {
        const meta = tr.getMeta(spec.key);
        if (meta !== undefined) {
          const value = spec.normalise(meta);
          return { value, decorations: DecorationSet.create(tr.doc, spec.build(tr.doc, value)) };
        }
        if (!tr.docChanged) return previous;
        const mapped = previous.decorations.map(tr.mapping, tr.doc);
        const decorations = spec.buildBlock ? rebuildChanged(spec, tr, mapped, previous.value) : mapped;
        return { value: previous.value, decorations };
      },
    },
    props: {
      decorations: (state: EditorState) => spec.key.getState(state)?.decorations,
    },
  });
}
