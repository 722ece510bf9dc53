// The markup surface's helpers: a layer behind the plain text area that paints the find matches
// (a text area cannot style parts of its text), and the pixel top of a character in the area.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { minimalChange, type TextRange } from "./hybrid_text";

const COPIED_PROPERTIES = [
  "box-sizing",
  "font-family",
  "font-size",
  "font-style",
  "font-weight",
  "font-stretch",
  "font-variant",
  "font-feature-settings",
  "font-kerning",
  "letter-spacing",
  "word-spacing",
  "line-height",
  "text-transform",
  "text-indent",
  "tab-size",
  "padding-top",
  "padding-right",
  "padding-bottom",
  "padding-left",
] as const;

function copyMetrics(from: CSSStyleDeclaration, to: CSSStyleDeclaration): void {
  for (const property of COPIED_PROPERTIES) to.setProperty(property, from.getPropertyValue(property));
}

/** The pixel top of the character at `offset` inside the text area's content. */
export function measureOffsetTop(textarea: HTMLTextAreaElement, text: string, offset: number): number {
  const at = Math.max(0, Math.min(offset, text.length));
  const mirror = document.createElement("div");
  const computed = getComputedStyle(textarea);
  copyMetrics(computed, mirror.style);
  Object.assign(mirror.style, {
    position: "absolute",
    visibility: "hidden",
    top: "0",
    left: "-99999px",
    height: "auto",
    overflow: "hidden",
    whiteSpace: "pre-wrap",
    overflowWrap: "break-word",
    width: `${textarea.clientWidth}px`,
  });
  mirror.textContent = text.slice(0, at);
  const marker = document.createElement("span");
  marker.textContent = text[at] ?? "\u200b";
  mirror.appendChild(marker);
  document.body.appendChild(mirror);
  const top = marker.offsetTop;
  mirror.remove();
  return top;
}

export type MarkupMatchBackdropProps = {
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  text: string;
  matches: TextRange[];
  activeIndex: number;
};

type Box = { left: number; top: number; width: number; height: number; innerWidth: number; scrollTop: number };

export function MarkupMatchBackdrop({ textareaRef, text, matches, activeIndex }: MarkupMatchBackdropProps) {
  const inner = useRef<HTMLDivElement>(null);
  const [box, setBox] = useState<Box | null>(null);
  const hasMatches = matches.length > 0;

  useLayoutEffect(() => {
    const area = textareaRef.current;
    if (!area || !hasMatches) return;
    const measure = () => {
      const style = getComputedStyle(area);
      const px = (value: string) => Number.parseFloat(value) || 0;
      setBox({
        left: area.offsetLeft + px(style.borderLeftWidth),
        top: area.offsetTop + px(style.borderTopWidth),
        width: area.clientWidth,
        height: area.clientHeight,
        innerWidth: area.clientWidth - px(style.paddingLeft) - px(style.paddingRight),
        scrollTop: area.scrollTop,
      });
      if (inner.current) {
        copyMetrics(style, inner.current.style);
        inner.current.style.boxSizing = "content-box";
      }
    };
    measure();
    const onScroll = () => setBox((previous) => (previous ? { ...previous, scrollTop: area.scrollTop } : previous));
    area.addEventListener("scroll", onScroll);
    const observer = new ResizeObserver(measure);
    observer.observe(area);
    return () => {
      area.removeEventListener("scroll", onScroll);
      observer.disconnect();
    };
  }, [textareaRef, hasMatches]);

  // The layer is painted by hand, one element per line of the text, so an edit repaints only the
  // lines it touched: a whole manuscript as one text would be laid out again at every keystroke.
  const painted = useRef<PaintedLines | null>(null);
  useLayoutEffect(() => {
    painted.current = inner.current ? paintMatchLines(painted.current, inner.current, text, matches, activeIndex) : null;
  });

  if (!hasMatches) return null;
  return (
    <div
      className="quorvel-markup-backdrop"
      aria-hidden="true"
      style={box ? { left: box.left, top: box.top, width: box.width, height: box.height } : { visibility: "hidden" }}
    >
      <div
        ref={inner}
        style={{
          boxSizing: "content-box",
          width: box ? box.innerWidth : undefined,
          border: 0,
          whiteSpace: "pre-wrap",
          overflowWrap: "break-word",
          wordBreak: "normal",
          transform: `translateY(${-(box?.scrollTop ?? 0)}px)`,
        }}
      />
    </div>
  );
}

// The painted layer ---------------------------------------------------------------------------------

// The lines are grouped in blocks: an edit lays out its own block and the list of blocks, where a
// flat list would have the engine walk every line of a manuscript again at each keystroke.
const LINES_PER_BLOCK = 128;

export type PaintedLines = {
  element: HTMLElement;
  text: string;
  /** Offset of each line's first character; the lines are split at "\n". */
  starts: number[];
  lines: HTMLElement[];
  matches: TextRange[];
  active: TextRange | null;
};

/** The matches that are painted: one starting before the end of the previous one is skipped. */
function paintedMatches(matches: TextRange[], activeIndex: number): { shown: TextRange[]; active: TextRange | null } {
  const shown: TextRange[] = [];
  let active: TextRange | null = null;
  let cursor = 0;
  matches.forEach((match, i) => {
    if (match.from < cursor) return;
    shown.push(match);
    if (i === activeIndex) active = match;
    cursor = match.to;
  });
  return { shown, active };
}

/** The index of the line holding `offset`. */
function lineOf(starts: number[], offset: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

function lineStarts(text: string, from: number, to: number): number[] {
  const starts = [from];
  for (let at = text.indexOf("\n", from); at >= 0 && at < to; at = text.indexOf("\n", at + 1)) starts.push(at + 1);
  return starts;
}

function fillLine(line: HTMLElement, state: Omit<PaintedLines, "lines" | "element">, index: number): void {
  const { text, starts, matches, active } = state;
  const start = starts[index];
  const end = index + 1 < starts.length ? starts[index + 1] - 1 : text.length;
  // An empty line still takes a line's height, as in the text area (the last one too).
  if (start === end) {
    line.textContent = "\u200b";
    return;
  }
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches[middle].to > start) high = middle;
    else low = middle + 1;
  }
  if (low >= matches.length || matches[low].from >= end) {
    line.textContent = text.slice(start, end);
    return;
  }
  const pieces: (string | HTMLElement)[] = [];
  let cursor = start;
  for (let i = low; i < matches.length && matches[i].from < end; i += 1) {
    const match = matches[i];
    if (match.from > cursor) pieces.push(text.slice(cursor, match.from));
    const mark = document.createElement("mark");
    mark.className = match === active ? "quorvel-markup-match quorvel-markup-match-active" : "quorvel-markup-match";
    mark.textContent = text.slice(match.from, match.to);
    pieces.push(mark);
    cursor = match.to;
  }
  if (cursor < end) pieces.push(text.slice(cursor, end));
  line.replaceChildren(...pieces);
}

const sameRange = (a: TextRange | null, b: TextRange | null, shift = 0) => !!a && !!b && a.from + shift === b.from && a.to + shift === b.to;

function blocksOf(lines: HTMLElement[], size: number): HTMLElement[] {
  const blocks: HTMLElement[] = [];
  for (let at = 0; at < lines.length; at += size) {
    const block = document.createElement("div");
    block.append(...lines.slice(at, at + size));
    blocks.push(block);
  }
  return blocks;
}

/**
 * Paints `text` with its matches into `element`, repainting only what differs from `previous`.
 * `blockSize`: lines per block (a small one lets a test cross blocks with a short text).
 */
export function paintMatchLines(
  previous: PaintedLines | null,
  element: HTMLElement,
  text: string,
  matches: TextRange[],
  activeIndex: number,
  blockSize = LINES_PER_BLOCK,
): PaintedLines {
  const { shown, active } = paintedMatches(matches, activeIndex);
  if (!previous || previous.element !== element) {
    const starts = lineStarts(text, 0, text.length);
    const state = { text, starts, matches: shown, active };
    const lines = starts.map((_start, index) => {
      const line = document.createElement("div");
      fillLine(line, state, index);
      return line;
    });
    element.replaceChildren(...blocksOf(lines, blockSize));
    return { ...state, element, lines };
  }
  const change = minimalChange(previous.text, text);
  let { starts, lines } = previous;
  let changedTo = 0;
  let delta = 0;
  let first = 0;
  let oldLast = -1;
  let added = 0;
  const repaint = new Set<number>();
  if (change) {
    delta = text.length - previous.text.length;
    changedTo = change.to;
    first = lineOf(starts, change.from);
    oldLast = lineOf(starts, change.to);
    const regionEnd = (oldLast + 1 < starts.length ? starts[oldLast + 1] - 1 : previous.text.length) + delta;
    const regionStarts = lineStarts(text, starts[first], regionEnd);
    added = regionStarts.length - (oldLast - first + 1);
    starts = [...starts.slice(0, first), ...regionStarts, ...starts.slice(oldLast + 1).map((start) => start + delta)];
    const fresh = regionStarts.map(() => document.createElement("div"));
    const after = lines[oldLast + 1] ?? null;
    // The new lines go where the old ones were: before the next line, in its block, or at the end
    // of the last block.
    const block = (after ?? lines[oldLast]).parentElement!;
    for (let i = first; i <= oldLast; i += 1) lines[i].remove();
    for (const line of fresh) block.insertBefore(line, after);
    // A paste of many lines would make one block as slow to lay out as the flat list.
    if (block.childElementCount > 2 * blockSize) block.replaceWith(...blocksOf([...block.children] as HTMLElement[], blockSize));
    lines = [...lines.slice(0, first), ...fresh, ...lines.slice(oldLast + 1)];
    fresh.forEach((_line, i) => repaint.add(first + i));
  }
  // A line of the old text moves down by the lines the change added.
  const moved = (oldOffset: number) => {
    const line = lineOf(previous.starts, oldOffset);
    return line < first ? line : line > oldLast ? line + added : -1;
  };
  const shiftOf = (range: TextRange) => (change && range.from >= changedTo ? delta : 0);
  const old = previous.matches;
  let head = 0;
  while (head < old.length && head < shown.length && sameRange(old[head], shown[head], shiftOf(old[head]))) head += 1;
  let tail = 0;
  while (
    tail < old.length - head &&
    tail < shown.length - head &&
    sameRange(old[old.length - 1 - tail], shown[shown.length - 1 - tail], shiftOf(old[old.length - 1 - tail]))
  ) {
    tail += 1;
  }
  for (let i = head; i < old.length - tail; i += 1) repaint.add(moved(old[i].from));
  for (let i = head; i < shown.length - tail; i += 1) repaint.add(lineOf(starts, shown[i].from));
  if (!sameRange(previous.active, active, previous.active ? shiftOf(previous.active) : 0)) {
    if (previous.active) repaint.add(moved(previous.active.from));
    if (active) repaint.add(lineOf(starts, active.from));
  }
  const state = { text, starts, matches: shown, active };
  for (const index of repaint) if (index >= 0) fillLine(lines[index], state, index);
  return { ...state, element, lines };
}
