// What the editing view's hooks reach on the surfaces: the current surface and text as they are
// now (refs, since editor handlers and timers outlive a render), the rich-text instance, the
// hybrid editor's commands and the markup surface's.
import { useRef, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { HybridEditorHandle } from "../surfaces/hybrid_editor";
import type { MarkupAreaHandle } from "../surfaces/markup_area";
import type { Surface } from "./surface_switch";

export type SurfaceHandles = {
  surface: MutableRefObject<Surface>;
  /**
   * The text surfaces' Markdown. It lives in a ref: what a surface typed it already shows, so a
   * keystroke re-renders nothing (on a long manuscript that render costs more than the key).
   */
  markdown: MutableRefObject<string>;
  /** The rich-text instance, null while it is not made yet (a text surface makes it after its first frame). */
  editor: MutableRefObject<Editor | null>;
  /** The rich-text instance, made now when it is not made yet; null once the editor is gone. */
  ensureEditor(): Editor | null;
  hybrid: MutableRefObject<HybridEditorHandle | null>;
  markupArea: MutableRefObject<MarkupAreaHandle | null>;
};

export function useSurfaceHandles(surface: Surface): SurfaceHandles {
  const handles = useRef<SurfaceHandles | null>(null);
  handles.current ??= {
    surface: { current: surface },
    markdown: { current: "" },
    editor: { current: null },
    ensureEditor: () => null,
    hybrid: { current: null },
    markupArea: { current: null },
  };
  handles.current.surface.current = surface;
  return handles.current;
}
