// One pattern for every view-only decoration of the formatted surface: the plugin's state is set
// only by a transaction carrying the plugin's key as meta; document changes map the decorations
// and rebuild them only inside the changed textblocks, never over the whole document.
//
// Aids whose cost grows with the text (a mark on every space, a number on every paragraph, every
// find match) are drawn only for the blocks near the visible part of the view: on a long
// manuscript, decorating all of it makes every keystroke restyle hundreds of thousands of
// elements. The covered range follows scrolling and is widened a few blocks beyond the view.

import type { CommandProps } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import { DecorationSet, type Decoration, type EditorView } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";

/** A range of document positions; decorations are built for the blocks it touches. */
export type BlockRange = { from: number; to: number };

export type DecorationPluginSpec<S> = {
  key: PluginKey<DecorationPluginState<S>>;
  initial: S;
  normalise: (value: unknown) => S;
  /** Decorations of the blocks touching `range` (the whole document unless the aid follows the view). */
  build: (doc: PmNode, value: S, range: BlockRange) => Decoration[];
  /** Decorations of one textblock at `pos` of `doc`; without it document changes only map the set. */
  buildBlock?: (block: PmNode, pos: number, value: S, doc: PmNode) => Decoration[];
  /**
   * Whether the aid is drawn near the view only (for the given state). Such an aid without
   * `buildBlock` is rebuilt over its covered range on every document change.
   */
  nearView?: (value: S) => boolean;
  /** Whether a document change asks for the whole covered range again, not only the changed blocks. */
  rebuildAfter?: (tr: Transaction) => boolean;
};

/** `near`: the range the decorations cover; null covers the whole document. */
export type DecorationPluginState<S> = { value: S; decorations: DecorationSet; near: BlockRange | null };

// Every aid that follows the view takes its covered range from this meta, so one measurement
// serves them all. A null value means the view could not be measured: cover everything.
export const NEAR_VIEW_META = "quorvel-near-view";
// Blocks decorated beyond the visible ones on each side, so that scrolling a little or typing a
// few lines does not ask for a rebuild.
const MARGIN_BLOCKS = 12;

// For each aid that can follow the view: whether a value given to its command makes it do so.
const followsViewWith = new WeakMap<PluginKey, (value: unknown) => boolean>();

/** The command body of every decoration command: the new state travels as the plugin's meta. */
export function setPluginState(key: PluginKey, value: unknown) {
  return ({ tr, dispatch, view, state }: CommandProps): boolean => {
    if (dispatch) {
      tr.setMeta(key, value);
      // An aid turned on is measured at once, so it is drawn around the view; one already on keeps
      // the range it covers.
      const covered = (key.getState(state) as DecorationPluginState<unknown> | undefined)?.near;
      const follows = followsViewWith.get(key)?.(value) ?? false;
      if (view && follows && !covered && tr.getMeta(NEAR_VIEW_META) === undefined) {
        const near = nearViewRange(view);
        tr.setMeta(NEAR_VIEW_META, near && { from: tr.mapping.map(near.from, -1), to: tr.mapping.map(near.to, 1) });
      }
      dispatch(tr);
    }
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

/** Calls `visit` for every textblock touching the range, in document order. */
export function textblocksIn(doc: PmNode, range: BlockRange, visit: (block: PmNode, pos: number) => void): void {
  const from = Math.max(0, Math.min(range.from, doc.content.size));
  const to = Math.max(from, Math.min(range.to, doc.content.size));
  doc.nodesBetween(from, to, (node, pos) => {
    if (!node.isTextblock) return true;
    visit(node, pos);
    return false;
  });
}

const wholeDocument = (doc: PmNode): BlockRange => ({ from: 0, to: doc.content.size });

// The covered range shrinks around replaced text (never grows over it): a document loaded anew
// leaves it empty, and the watcher measures the view again.
function mapRange(range: BlockRange, tr: Transaction): BlockRange {
  const from = tr.mapping.map(range.from, 1);
  const to = tr.mapping.map(range.to, -1);
  return { from: Math.min(from, to), to };
}

function rebuildChanged<S>(
  spec: DecorationPluginSpec<S>,
  tr: Transaction,
  set: DecorationSet,
  value: S,
  near: BlockRange | null,
): DecorationSet {
  const buildBlock = spec.buildBlock!;
  const doc = tr.doc;
  const seen = new Set<number>();
  let next = set;
  for (const [from, to] of changedRanges(tr)) {
    const start = near ? Math.max(from, near.from) : from;
    const end = near ? Math.min(to, near.to) : to;
    if (end < start) continue;
    textblocksIn(doc, { from: start, to: end }, (node, pos) => {
      if (seen.has(pos)) return;
      seen.add(pos);
      // Inside the block only: a neighbour's node decoration touches its edges.
      next = next.remove(next.find(pos + 1, pos + node.nodeSize - 1));
      next = next.add(doc, buildBlock(node, pos, value, doc));
    });
  }
  return next;
}

export function decorationPlugin<S>(spec: DecorationPluginSpec<S>): Plugin<DecorationPluginState<S>> {
  const followsView = (value: S) => spec.nearView?.(value) ?? false;
  if (spec.nearView) followsViewWith.set(spec.key, (value) => followsView(spec.normalise(value)));
  const create = (doc: PmNode, value: S, near: BlockRange | null): DecorationPluginState<S> => ({
    value,
    near,
    decorations: DecorationSet.create(doc, spec.build(doc, value, near ?? wholeDocument(doc))),
  });
  return new Plugin<DecorationPluginState<S>>({
    key: spec.key,
    state: {
      init: (_config, state) => create(state.doc, spec.initial, null),
      apply: (tr, previous) => {
        const meta = tr.getMeta(spec.key);
        const measured = tr.getMeta(NEAR_VIEW_META) as BlockRange | null | undefined;
        if (meta !== undefined) {
          const value = spec.normalise(meta);
          if (!followsView(value)) return create(tr.doc, value, null);
          const kept = previous.near && mapRange(previous.near, tr);
          return create(tr.doc, value, measured !== undefined ? measured : kept);
        }
        if (measured !== undefined && followsView(previous.value)) return create(tr.doc, previous.value, measured);
        if (!tr.docChanged) return previous;
        const near = previous.near && mapRange(previous.near, tr);
        if (followsView(previous.value) && (!spec.buildBlock || spec.rebuildAfter?.(tr))) return create(tr.doc, previous.value, near);
        const mapped = previous.decorations.map(tr.mapping, tr.doc);
        const decorations = spec.buildBlock ? rebuildChanged(spec, tr, mapped, previous.value, near) : mapped;
        return { value: previous.value, near, decorations };
      },
    },
    props: {
      decorations: (state: EditorState) => spec.key.getState(state)?.decorations,
    },
    view: spec.nearView ? (view) => new NearViewWatcher(view, spec.key, followsView) : undefined,
  });
}

// Measuring ---------------------------------------------------------------------------------------

/** The vertical span of the editor that is on screen (inside every clipping ancestor), or null. */
function visibleSpan(view: EditorView): { top: number; bottom: number; left: number } | null {
  const dom = view.dom as HTMLElement;
  if (!dom.isConnected || typeof dom.getBoundingClientRect !== "function") return null;
  const box = dom.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return null;
  let top = Math.max(box.top, 0);
  let bottom = Math.min(box.bottom, window.innerHeight);
  for (let element = dom.parentElement; element; element = element.parentElement) {
    if (getComputedStyle(element).overflowY === "visible") continue;
    const clip = element.getBoundingClientRect();
    top = Math.max(top, clip.top);
    bottom = Math.min(bottom, clip.bottom);
  }
  if (bottom - top < 1) return null;
  return { top, bottom, left: (box.left + box.right) / 2 };
}

/** The positions at the top and bottom of the part of the editor that is on screen, or null. */
export function visiblePositions(view: EditorView): BlockRange | null {
  const span = visibleSpan(view);
  if (!span) return null;
  const first = view.posAtCoords({ left: span.left, top: span.top + 1 });
  const last = view.posAtCoords({ left: span.left, top: span.bottom - 1 });
  if (!first || !last) return null;
  return { from: Math.min(first.pos, last.pos), to: Math.max(first.pos, last.pos) };
}

/** Whether the blocks of `near` reach over the part of the editor on screen (null: nothing on screen). */
function coversView(view: EditorView, near: BlockRange): boolean | null {
  const span = visibleSpan(view);
  if (!span) return null;
  const { doc } = view.state;
  if (near.to <= near.from) return false;
  const blockAt = (pos: number) => {
    const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
    return view.nodeDOM($pos.posAtIndex(Math.min($pos.index(0), doc.childCount - 1), 0));
  };
  const first = near.from <= 0 ? null : blockAt(near.from);
  const last = near.to >= doc.content.size ? null : blockAt(near.to - 1);
  const reachesTop = near.from <= 0 || (first instanceof Element && first.getBoundingClientRect().top <= span.top);
  const reachesBottom = near.to >= doc.content.size || (last instanceof Element && last.getBoundingClientRect().bottom >= span.bottom);
  return reachesTop && reachesBottom;
}

/** Start of the top-level block `blocks` before the one holding `pos` (or end of the one after). */
function blockBoundary(doc: PmNode, pos: number, blocks: number, side: -1 | 1): number {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  let index = $pos.index(0);
  let at = $pos.posAtIndex(index, 0);
  if (side < 0) {
    for (let n = 0; n < blocks && index > 0; n += 1) {
      index -= 1;
      at -= doc.child(index).nodeSize;
    }
    return at;
  }
  for (let n = 0; n <= blocks && index < doc.childCount; n += 1) {
    at += doc.child(index).nodeSize;
    index += 1;
  }
  return at;
}

/** The range an aid near the view covers: the visible blocks and a margin; null when unmeasurable. */
export function nearViewRange(view: EditorView): BlockRange | null {
  let visible: BlockRange | null = null;
  try {
    visible = visiblePositions(view);
  } catch {
    // A view without layout (no page around it) cannot be measured.
    visible = null;
  }
  if (!visible) return null;
  const { doc } = view.state;
  return { from: blockBoundary(doc, visible.from, MARGIN_BLOCKS, -1), to: blockBoundary(doc, visible.to, MARGIN_BLOCKS, 1) };
}

/** Re-measures after scrolling, resizing and document changes, and widens the covered range when the view leaves it. */
class NearViewWatcher<S> {
  private frame: number | null = null;
  private readonly schedule = () => {
    if (this.frame === null && this.active()) this.frame = requestAnimationFrame(this.check);
  };
  private readonly check = () => {
    this.frame = null;
    if (!this.active()) return;
    // A range of null covers everything: the view could not be measured when the aid came on
    // (hidden, or not yet laid out); it is narrowed once it can be.
    const near = this.key.getState(this.view.state)?.near;
    let covered: boolean | null = null;
    try {
      covered = near ? coversView(this.view, near) : false;
    } catch {
      return;
    }
    if (covered !== false) return;
    const next = nearViewRange(this.view);
    if (next) this.view.dispatch(this.view.state.tr.setMeta(NEAR_VIEW_META, next).setMeta("addToHistory", false));
  };

  constructor(
    private readonly view: EditorView,
    private readonly key: PluginKey<DecorationPluginState<S>>,
    private readonly followsView: (value: S) => boolean,
  ) {
    document.addEventListener("scroll", this.schedule, { capture: true, passive: true });
    window.addEventListener("resize", this.schedule);
  }

  private active(): boolean {
    const state = this.key.getState(this.view.state);
    return !!state && this.followsView(state.value);
  }

  update(view: EditorView, previous: EditorState): void {
    const near = this.key.getState(view.state)?.near;
    if (view.state.doc !== previous.doc || (near === null && this.active())) this.schedule();
  }

  destroy(): void {
    document.removeEventListener("scroll", this.schedule, { capture: true });
    window.removeEventListener("resize", this.schedule);
    if (this.frame !== null) cancelAnimationFrame(this.frame);
  }
}
