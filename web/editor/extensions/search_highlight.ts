// Find matches on the formatted surface. A match lies inside one text node; the matches are
// numbered in document order and the one at `activeIndex` is the current one.

import { Extension } from "@tiptap/core";
import { PluginKey, type Transaction } from "@tiptap/pm/state";
import { Decoration } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";
import { changedRanges, decorationPlugin, setPluginState, type DecorationPluginState } from "./decoration_state";

export type SearchHighlightState = { query: string; activeIndex: number };

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    searchHighlight: {
      setSearchHighlight: (options: { query: string; activeIndex?: number }) => ReturnType;
      clearSearchHighlight: () => ReturnType;
    };
  }
}

export const searchHighlightKey = new PluginKey<DecorationPluginState<SearchHighlightState>>("quorvel-search-highlight");

/** Start offsets of the query's matches in a text, the search resuming after each match. */
export function matchOffsets(text: string, needle: string): number[] {
  const offsets: number[] = [];
  if (!needle) return offsets;
  const haystack = text.toLocaleLowerCase();
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) offsets.push(at);
  return offsets;
}

export const needleOf = (query: string) => query.trim().toLocaleLowerCase();

function textMatches(node: PmNode, pos: number, needle: string, visit: (from: number, to: number) => void): void {
  if (!node.isText) return;
  for (const at of matchOffsets(node.text ?? "", needle)) visit(pos + at, pos + at + needle.length);
}

// The match starts of each top-level block for the last needle, relative to the block's position.
// An edit replaces only the blocks it touches, so a search after a keystroke scans one block.
let blockCache: { needle: string; starts: WeakMap<PmNode, number[]> } | null = null;

/** Match starts inside a top-level block (text node by text node), relative to the block's position. */
export function blockMatchStarts(block: PmNode, needle: string): number[] {
  if (blockCache?.needle !== needle) blockCache = { needle, starts: new WeakMap() };
  let starts = blockCache.starts.get(block);
  if (!starts) {
    const found: number[] = [];
    if (block.isText) textMatches(block, 0, needle, (from) => found.push(from));
    else block.descendants((node, pos) => textMatches(node, pos + 1, needle, (from) => found.push(from)));
    starts = found;
    blockCache.starts.set(block, starts);
  }
  return starts;
}

/** How many matches start before `pos`, counted block by block. */
function matchesBefore(doc: PmNode, pos: number, needle: string): number {
  let count = 0;
  doc.forEach((block, offset) => {
    if (offset >= pos) return;
    const starts = blockMatchStarts(block, needle);
    if (offset + block.nodeSize <= pos) count += starts.length;
    else for (const at of starts) if (offset + at < pos) count += 1;
  });
  return count;
}

/** The number of matches of the query in the document, as `richTextMatches` finds them. */
export function countMatches(doc: PmNode, query: string): number {
  const needle = needleOf(query);
  if (!needle) return 0;
  let count = 0;
  doc.forEach((block) => (count += blockMatchStarts(block, needle).length));
  return count;
}

/**
 * Whether the highlight, refreshed in the edited textblocks only, still marks what a new search
 * would after the changes that made `doc`. It does when they are one change of one stretch and
 * leave the number of matches as it was (`countBefore`): the text on either side is as it was, so
 * every match there keeps its number. Answers the number of matches now as well.
 */
export function highlightFollowsChange(
  doc: PmNode,
  query: string,
  countBefore: number,
  transactions: readonly Transaction[],
): { follows: boolean; count: number } {
  const count = countMatches(doc, query);
  const changing = transactions.filter((tr) => tr.docChanged);
  const follows = count === countBefore && changing.length === 1 && changing[0].doc === doc && changedRanges(changing[0]).length === 1;
  return { follows, count };
}

export const SearchHighlight = Extension.create({
  name: "searchHighlight",

  addCommands() {
    return {
      setSearchHighlight: (options) => setPluginState(searchHighlightKey, options),
      clearSearchHighlight: () => setPluginState(searchHighlightKey, { query: "", activeIndex: 0 }),
    };
  },

  addProseMirrorPlugins() {
    return [
      decorationPlugin<SearchHighlightState>({
        key: searchHighlightKey,
        initial: { query: "", activeIndex: 0 },
        normalise: (value) => {
          const options = (value ?? {}) as Partial<SearchHighlightState>;
          const index = Number(options.activeIndex ?? 0);
          return { query: String(options.query ?? ""), activeIndex: Number.isFinite(index) && index > 0 ? Math.floor(index) : 0 };
        },
        // The counter runs over every match of the document, so that the active one is numbered
        // as in the editor's match list, while only the matches in the range are decorated.
        build: (doc, value, range) => {
          const needle = needleOf(value.query);
          if (!needle) return [];
          const decorations: Decoration[] = [];
          let counter = 0;
          doc.forEach((block, offset) => {
            const starts = blockMatchStarts(block, needle);
            if (offset + block.nodeSize <= range.from || offset >= range.to) {
              counter += starts.length;
              return;
            }
            for (const at of starts) {
              const active = counter === value.activeIndex;
              counter += 1;
              const from = offset + at;
              decorations.push(
                Decoration.inline(from, from + needle.length, {
                  class: active ? "quorvel-search-match quorvel-search-match-active" : "quorvel-search-match",
                }),
              );
            }
          });
          return decorations;
        },
        // Typing between two finds only refreshes the edited block. The editor passes a new query
        // and index when the number of matches changes; until then the active match keeps its
        // number in document order, so it is marked here as the whole build would mark it.
        buildBlock: (block, pos, value, doc) => {
          const needle = needleOf(value.query);
          if (!needle) return [];
          const decorations: Decoration[] = [];
          let counter = matchesBefore(doc, pos, needle);
          block.forEach((child, offset) =>
            textMatches(child, pos + 1 + offset, needle, (from, to) => {
              const active = counter === value.activeIndex;
              counter += 1;
              decorations.push(
                Decoration.inline(from, to, {
                  class: active ? "quorvel-search-match quorvel-search-match-active" : "quorvel-search-match",
                }),
              );
            }),
          );
          return decorations;
        },
        nearView: (value) => needleOf(value.query) !== "",
      }),
    ];
  },
});
