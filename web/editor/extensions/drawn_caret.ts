// A caret drawn by the page instead of the system caret, so it can rest solid while the writer
// types and blink gently once they pause. With reduced motion it never blinks.

import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

export const drawnCaretKey = new PluginKey("quorvel-drawn-caret");

const BLINK_CYCLE_MS = 1100;
const BLINK_DELAY_MS = 400;

function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-reduced-motion: reduce)").matches
    : false;
}

export class DrawnCaretView {
  readonly caret: HTMLDivElement;
  private host: HTMLElement | null = null;
  private observer: ResizeObserver | null = null;
  private animation: Animation | null = null;
  private positionKey: string | null = null;
  private readonly previousCaretColor: string;
  private readonly redraw = () => this.draw();

  constructor(private readonly view: EditorView) {
    const caret = document.createElement("div");
    caret.className = "quorvel-drawn-caret";
    caret.setAttribute("aria-hidden", "true");
    Object.assign(caret.style, {
      position: "absolute",
      width: "1.5px",
      pointerEvents: "none",
      userSelect: "none",
      background: "var(--foreground, currentColor)",
      borderRadius: "1px",
      zIndex: "1",
      display: "none",
    });
    this.caret = caret;
    const dom = view.dom as HTMLElement;
    (dom.parentElement ?? dom).appendChild(caret);
    dom.classList.add("quorvel-drawn-caret-on");
    this.previousCaretColor = dom.style.caretColor;
    dom.style.caretColor = "transparent";
    dom.addEventListener("focus", this.redraw);
    dom.addEventListener("blur", this.redraw);
    this.draw();
  }

  update(): void {
    this.draw();
  }

  private hide(): void {
    this.caret.style.display = "none";
    this.positionKey = null;
    this.animation?.cancel();
    this.animation = null;
  }

  private watch(host: HTMLElement): void {
    if (host === this.host) return;
    this.observer?.disconnect();
    this.host = host;
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(this.redraw);
      this.observer.observe(host);
    }
    if (getComputedStyle(host).position === "static") host.style.position = "relative";
  }

  draw(): void {
    const { view } = this;
    const selection = view.state.selection;
    if (!view.editable || !view.hasFocus() || !(selection instanceof TextSelection) || !selection.empty) return this.hide();
    const host = this.caret.parentElement;
    if (!host) return this.hide();
    let coords: { left: number; top: number; bottom: number };
    try {
      coords = view.coordsAtPos(selection.head);
    } catch {
      return this.hide();
    }
    this.watch(host);
    const box = host.getBoundingClientRect();
    const left = coords.left - box.left + host.scrollLeft;
    const top = coords.top - box.top + host.scrollTop;
    Object.assign(this.caret.style, {
      display: "block",
      left: `${left}px`,
      top: `${top}px`,
      height: `${Math.max(1, coords.bottom - coords.top)}px`,
    });
    const key = `${selection.head}:${Math.round(left)}:${Math.round(top)}`;
    if (key === this.positionKey) return;
    this.positionKey = key;
    this.animation?.cancel();
    this.animation = null;
    if (prefersReducedMotion() || typeof this.caret.animate !== "function") return;
    this.animation = this.caret.animate([{ opacity: 1 }, { opacity: 1, offset: 0.5 }, { opacity: 0, offset: 0.5 }, { opacity: 0 }], {
      duration: BLINK_CYCLE_MS,
      delay: BLINK_DELAY_MS,
      iterations: Infinity,
    });
  }

  destroy(): void {
    const dom = this.view.dom as HTMLElement;
    dom.removeEventListener("focus", this.redraw);
    dom.removeEventListener("blur", this.redraw);
    this.observer?.disconnect();
    this.animation?.cancel();
    this.caret.remove();
    dom.classList.remove("quorvel-drawn-caret-on");
    dom.style.caretColor = this.previousCaretColor;
  }
}

export const DrawnCaret = Extension.create({
  name: "drawnCaret",

  addProseMirrorPlugins() {
    return [new Plugin({ key: drawnCaretKey, view: (view) => new DrawnCaretView(view) })];
  },
});
