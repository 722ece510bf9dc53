// What the editing view's hooks reach on the surfaces: the current surface and text as they are
// now (refs, since editor handlers and timers outlive a render), the rich-text instance, the
// hybrid editor's commands and the markup text area.
import type { MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { HybridEditorHandle } from "../surfaces/hybrid_editor";
import type { Surface } from "./match_tracking";

export type SurfaceHandles = {
  surface: MutableRefObject<Surface>;
  markdown: MutableRefObject<string>;
  editor: MutableRefObject<Editor | null>;
  hybrid: MutableRefObject<HybridEditorHandle | null>;
  markupArea: MutableRefObject<HTMLTextAreaElement | null>;
};
