// The markup surface's helpers: a layer behind the plain text area that paints the find matches
// (a text area cannot style parts of its text), and the pixel top of a character in the area.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { TextRange } from "./hybrid_text";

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

  if (!hasMatches) return null;
  const pieces: React.ReactNode[] = [];
  let cursor = 0;
  matches.forEach((match, i) => {
    if (match.from < cursor) return;
    pieces.push(text.slice(cursor, match.from));
    pieces.push(
      <mark key={i} className={i === activeIndex ? "quorvel-markup-match quorvel-markup-match-active" : "quorvel-markup-match"}>
        {text.slice(match.from, match.to)}
      </mark>,
    );
    cursor = match.to;
  });
  pieces.push(text.slice(cursor));
  if (text.endsWith("\n")) pieces.push("\u200b");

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
      >
        {pieces}
      </div>
    </div>
  );
}
