// Selecting text over the preview's pages. pdf.js lays its text out as scaled, absolutely
// placed spans; the browser's own drag selection jumps between them (and across the gaps
// between pages) and paints uneven boxes. So a drag is followed here line by line, the
// selection is painted as one even band per line in the layer beside the text, and the
// browser's own highlight is made transparent by the stylesheet.

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface Line<N> extends Box {
  /** The leftmost and rightmost pieces of text on the line. */
  start: N;
  end: N;
}

/** Groups boxes of text into lines, sorted by top: a box joins a line whose centre is near its own. */
export function groupLines<N>(pieces: readonly { box: Box; node: N }[]): Line<N>[] {
  const lines: Line<N>[] = [];
  for (const { box, node } of pieces) {
    if (box.width <= 0 && box.height <= 0) continue;
    const centre = box.top + box.height / 2;
    const line = lines.find((candidate) => Math.abs(candidate.top + candidate.height / 2 - centre) < box.height / 2);
    if (!line) {
      lines.push({ ...box, start: node, end: node });
      continue;
    }
    const right = Math.max(line.left + line.width, box.left + box.width);
    const bottom = Math.max(line.top + line.height, box.top + box.height);
    if (box.left < line.left) line.start = node;
    if (box.left + box.width >= line.left + line.width) line.end = node;
    line.left = Math.min(line.left, box.left);
    line.top = Math.min(line.top, box.top);
    line.width = right - line.left;
    line.height = bottom - line.top;
  }
  return lines.sort((a, b) => a.top - b.top);
}

/** One highlight band per line, as fractions of the layer's box, running into half the gaps between lines. */
export function highlightBands(lines: readonly Box[], layer: Box): Box[] {
  const gapBelow = (index: number): number | null => {
    const line = lines[index];
    const next = lines[index + 1];
    if (!line || !next) return null;
    const gap = next.top - (line.top + line.height);
    return gap >= 0 && gap <= line.height ? gap : null;
  };
  return lines.map((line, index) => {
    const below = gapBelow(index);
    const above = index > 0 ? gapBelow(index - 1) : null;
    const padding = below ?? above ?? line.height * 0.1;
    const top = line.top - padding / 2;
    const bottom = below !== null ? lines[index + 1]!.top - below / 2 : line.top + line.height + padding / 2;
    return {
      top: (top - layer.top) / layer.height,
      left: (line.left - layer.left) / layer.width,
      width: line.width / layer.width,
      height: (bottom - top) / layer.height,
    };
  });
}

function boxOf(rect: DOMRect): Box {
  return { top: rect.top, left: rect.left, width: rect.width, height: rect.height };
}

function textNodesOf(layer: Element): Text[] {
  const nodes: Text[] = [];
  const walker = layer.ownerDocument.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node as Text);
  return nodes;
}

function linesOfLayer(layer: Element): Line<Text>[] {
  const range = layer.ownerDocument.createRange();
  const pieces = textNodesOf(layer).map((node) => {
    range.selectNodeContents(node);
    return { box: boxOf(range.getBoundingClientRect()), node };
  });
  return groupLines(pieces);
}

interface Caret {
  node: Text;
  offset: number;
}

type CaretDocument = Document & {
  caretPositionFromPoint?: (x: number, y: number) => { offsetNode: Node; offset: number } | null;
  caretRangeFromPoint?: (x: number, y: number) => Range | null;
};

function browserCaret(layer: Element, x: number, y: number): Caret | null {
  const document = layer.ownerDocument as CaretDocument;
  let node: Node | null = null;
  let offset = 0;
  if (document.caretPositionFromPoint) {
    const position = document.caretPositionFromPoint(x, y);
    if (position) ({ offsetNode: node, offset } = position);
  } else if (document.caretRangeFromPoint) {
    const range = document.caretRangeFromPoint(x, y);
    if (range) ({ startContainer: node, startOffset: offset } = range);
  }
  // Only a caret in this layer's text counts; the page's canvas or a neighbour give none.
  if (node?.nodeType !== Node.TEXT_NODE || !layer.contains(node)) return null;
  return { node: node as Text, offset };
}

const endOf = (node: Text): Caret => ({ node, offset: node.length });

/** Where a selection at (x, y) lands: always on text, however far the pointer is from it. */
export function caretAt(container: Element, x: number, y: number): Caret | null {
  let nearest: { layer: Element; lines: Line<Text>[]; distance: number } | null = null;
  for (const layer of container.querySelectorAll(".textLayer")) {
    const rect = layer.getBoundingClientRect();
    const distance = y < rect.top ? rect.top - y : y > rect.bottom ? y - rect.bottom : 0;
    if (nearest && distance >= nearest.distance) continue;
    const lines = linesOfLayer(layer);
    if (lines.length > 0) nearest = { layer, lines, distance };
  }
  if (!nearest) return null;
  const { layer, lines } = nearest;
  const first = lines[0]!;
  const last = lines[lines.length - 1]!;
  if (y < first.top) return { node: first.start, offset: 0 };
  if (y > last.top + last.height) return endOf(last.end);
  let line = first;
  for (const candidate of lines) {
    const gap = (l: Line<Text>) => Math.abs(l.top + l.height / 2 - y);
    if (gap(candidate) < gap(line)) line = candidate;
  }
  if (x < line.left) return { node: line.start, offset: 0 };
  if (x > line.left + line.width) return endOf(line.end);
  return browserCaret(layer, x, line.top + line.height / 2) ?? endOf(line.end);
}

/** The selected part of each text node of a layer, grouped into lines. */
function selectedLines(layer: Element, selection: Range): Line<Text>[] {
  const part = layer.ownerDocument.createRange();
  const pieces: { box: Box; node: Text }[] = [];
  for (const node of textNodesOf(layer)) {
    if (!selection.intersectsNode(node)) continue;
    part.selectNodeContents(node);
    // A node the selection only passes through is selected whole.
    if (selection.startContainer === node) part.setStart(node, selection.startOffset);
    if (selection.endContainer === node) part.setEnd(node, selection.endOffset);
    if (part.collapsed) continue;
    pieces.push({ box: boxOf(part.getBoundingClientRect()), node });
  }
  return groupLines(pieces);
}

function paintLayer(layer: Element, paint: Element, selection: Range | null): void {
  const bands = selection ? highlightBands(selectedLines(layer, selection), boxOf(layer.getBoundingClientRect())) : [];
  if (bands.length === 0 && paint.childElementCount === 0) return;
  const document = layer.ownerDocument;
  paint.replaceChildren(
    ...bands.map((band) => {
      const div = document.createElement("div");
      div.style.top = `${band.top * 100}%`;
      div.style.left = `${band.left * 100}%`;
      div.style.width = `${band.width * 100}%`;
      div.style.height = `${band.height * 100}%`;
      return div;
    }),
  );
}

const EDGE_ZONE = 48;
const MAX_SCROLL_STEP = 24;

/** Installs the drag selection and its painting over the text layers inside `container`; answers its removal. */
export function installTextLayerSelection(container: HTMLElement): () => void {
  const document = container.ownerDocument;
  const view = document.defaultView!;
  let paintFrame = 0;
  let endDrag: (() => void) | null = null;

  const paint = () => {
    paintFrame = 0;
    const selection = document.getSelection();
    const range = selection && selection.rangeCount > 0 && !selection.isCollapsed ? selection.getRangeAt(0) : null;
    for (const layer of container.querySelectorAll(".textLayer")) {
      const sibling = layer.previousElementSibling;
      if (!sibling?.classList.contains("pdfSelection")) continue;
      paintLayer(layer, sibling, range && range.intersectsNode(layer) ? range : null);
    }
  };
  const schedulePaint = () => {
    if (paintFrame === 0) paintFrame = view.requestAnimationFrame(paint);
  };

  const onMouseDown = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (event.button !== 0 || event.detail > 1 || event.shiftKey || !target?.closest(".textLayer")) return;
    const anchor = caretAt(container, event.clientX, event.clientY);
    if (!anchor) return;
    event.preventDefault();
    endDrag?.();
    const selection = document.getSelection()!;
    selection.removeAllRanges();
    container.classList.add("pdfSelecting");
    let pointer = { x: event.clientX, y: event.clientY };
    let frame = 0;

    const extend = () => {
      const focus = caretAt(container, pointer.x, pointer.y);
      if (focus) selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
    };
    const followEdges = () => {
      const rect = container.getBoundingClientRect();
      const below = pointer.y - (rect.bottom - EDGE_ZONE);
      const above = rect.top + EDGE_ZONE - pointer.y;
      const step = below > 0 ? Math.min(MAX_SCROLL_STEP, below / 3) : above > 0 ? -Math.min(MAX_SCROLL_STEP, above / 3) : 0;
      if (step !== 0) {
        container.scrollTop += step;
        extend();
      }
      frame = view.requestAnimationFrame(followEdges);
    };
    const onMove = (move: MouseEvent) => {
      pointer = { x: move.clientX, y: move.clientY };
      extend();
    };
    const stop = () => {
      view.cancelAnimationFrame(frame);
      view.removeEventListener("mousemove", onMove);
      view.removeEventListener("mouseup", stop);
      view.removeEventListener("blur", stop);
      container.classList.remove("pdfSelecting");
      endDrag = null;
    };
    endDrag = stop;
    view.addEventListener("mousemove", onMove);
    view.addEventListener("mouseup", stop);
    view.addEventListener("blur", stop);
    frame = view.requestAnimationFrame(followEdges);
  };

  container.addEventListener("mousedown", onMouseDown);
  document.addEventListener("selectionchange", schedulePaint);
  return () => {
    endDrag?.();
    container.removeEventListener("mousedown", onMouseDown);
    document.removeEventListener("selectionchange", schedulePaint);
    if (paintFrame !== 0) view.cancelAnimationFrame(paintFrame);
  };
}
