// What the editing view's hooks reach on the surfaces: the current surface and text as they are
// now (refs, since editor handlers and timers outlive a render), the rich-text instance, the
// hybrid editor's commands and the markup surface's.
import { useRef, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { HybridEditorHandle } from "../surfaces/hybrid_editor";
import type { MarkupAreaHandle } from "../surfaces/markup_area";
import type { Surface } from "./surface_switch";

/**
 * The text surfaces' Markdown. It lives in a ref: what a surface typed it already shows, so a
 * keystroke re-renders nothing (on a long manuscript that render costs more than the key).
 *
 * Writing a long manuscript's Markdown takes longer than making the surface, so a surface may be
 * made with the text's first blocks only (`open`): the whole text is written the first time
 * anything reads `current`, and the surface is given the rest after its first frame, or sooner when
 * anything reaches into it through the handles.
 */
export class SurfaceMarkdown {
  private text = "";
  private whole: (() => string) | null = null;
  private head: string | null = null;
  private source: (() => string) | null = null;

  get current(): string {
    if (this.whole) {
      this.text = this.whole();
      this.whole = null;
    }
    return this.text;
  }

  /** A text the surfaces are given whole with the next render (or typed there already). */
  set current(text: string) {
    this.whole = null;
    this.head = null;
    this.source = null;
    this.text = text;
  }

  /** What the surfaces hold, as far as the page knows: the first blocks while they show only those. */
  get shown(): string {
    return this.head ?? this.current;
  }

  /** True while the surfaces hold only the text's first blocks. */
  get partial(): boolean {
    return this.head !== null;
  }

  /** Whether the text is the one `whole` writes, as opened and not changed since. */
  holds(whole: () => string): boolean {
    return this.source === whole;
  }

  /** Shows `head`, the start of the text `whole` writes when first asked for. */
  open(head: string, whole: () => string): void {
    this.current = "";
    this.whole = whole;
    this.head = head;
    this.source = whole;
  }

  /** The surfaces are about to be given the whole text. */
  showWhole(): void {
    const source = this.source;
    this.current = this.current;
    this.source = source;
  }

  /**
   * The whole text for surfaces that show the first blocks with `edited` typed in their place. The
   * rest follows the first blocks as they were written.
   */
  withRest(edited: string): string {
    const head = this.head ?? "";
    const whole = this.current;
    if (whole.startsWith(head)) return edited + whole.slice(head.length);
    // The start is written to begin the whole text; should they differ, the edit is laid on the
    // whole text where both agree.
    let same = 0;
    while (same < head.length && head.charCodeAt(same) === whole.charCodeAt(same)) same += 1;
    const room = Math.min(head.length, edited.length);
    let from = 0;
    while (from < room && head.charCodeAt(from) === edited.charCodeAt(from)) from += 1;
    let back = 0;
    while (back < room - from && head.charCodeAt(head.length - 1 - back) === edited.charCodeAt(edited.length - 1 - back)) back += 1;
    const to = head.length - back;
    if (to <= same) return whole.slice(0, from) + edited.slice(from, edited.length - back) + whole.slice(to);
    return edited + whole.slice(head.length);
  }
}

export type SurfaceHandles = {
  surface: MutableRefObject<Surface>;
  markdown: SurfaceMarkdown;
  /** The rich-text instance, null while it is not made yet (a text surface makes it after its first frame). */
  editor: MutableRefObject<Editor | null>;
  /** The rich-text instance, made now when it is not made yet; null once the editor is gone. */
  ensureEditor(): Editor | null;
  hybrid: MutableRefObject<HybridEditorHandle | null>;
  markupArea: MutableRefObject<MarkupAreaHandle | null>;
};

/** What a text surface's handle can do for the handles: take the page's text now, as a render would give it. */
type TakesText = { takeText(): void };

// A surface reached through the handles holds the whole text first: a command or a reading of its
// selection needs the text the page knows.
function surfaceRef<T extends TakesText>(markdown: SurfaceMarkdown): MutableRefObject<T | null> {
  let handle: T | null = null;
  return {
    get current() {
      if (handle && markdown.partial) {
        markdown.showWhole();
        handle.takeText();
      }
      return handle;
    },
    set current(next) {
      handle = next;
    },
  };
}

export function useSurfaceHandles(surface: Surface): SurfaceHandles {
  const handles = useRef<SurfaceHandles | null>(null);
  if (!handles.current) {
    const markdown = new SurfaceMarkdown();
    handles.current = {
      surface: { current: surface },
      markdown,
      editor: { current: null },
      ensureEditor: () => null,
      hybrid: surfaceRef<HybridEditorHandle>(markdown),
      markupArea: surfaceRef<MarkupAreaHandle>(markdown),
    };
  }
  handles.current.surface.current = surface;
  return handles.current;
}
