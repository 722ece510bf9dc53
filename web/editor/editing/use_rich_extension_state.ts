// What the rich-text extensions show follows the surface and the writing preferences.
import { useEffect } from "react";
import type { Editor } from "@tiptap/core";
import type { Annotation } from "@/api/model";
import { isDefaultFirstDocumentTitle } from "../document/default_titles";
import type { Surface } from "./surface_switch";

export type RichExtensionInputs = {
  editor: Editor | null;
  surface: Surface;
  showSpaces: boolean;
  showBlockEndMarks: boolean;
  showParagraphNumbers: boolean;
  annotations: Annotation[];
  title: string;
};

export function useRichExtensionState({
  editor,
  surface,
  showSpaces,
  showBlockEndMarks,
  showParagraphNumbers,
  annotations,
  title,
}: RichExtensionInputs): void {
  useEffect(() => {
    if (!editor) return;
    const formatted = surface === "formatted";
    // The parked formatted page keeps its marks and numbers: taking them off a long page and putting
    // them back at the return would lay its blocks out twice for nothing shown. Note highlights go,
    // since a text surface's notes may point past the page's older text.
    editor.commands.setInvisibleCharacters({ showSpaces, showBlockEndMarks });
    editor.commands.setParagraphNumbers({ show: showParagraphNumbers });
    editor.commands.setAnnotationHighlight({
      annotations: formatted
        ? annotations
            .filter((a) => a.state !== "ignored")
            .map((a) => ({ id: a.id, rangeFrom: a.rangeFrom, rangeTo: a.rangeTo, state: a.state }))
        : [],
    });
    const element = editor.view.dom;
    element.classList.toggle("quorvel-hide-placeholder", formatted && showBlockEndMarks && !isDefaultFirstDocumentTitle(title));
    // The parked page stays laid out, and so focusable: Tab must not land in a page not shown.
    if (formatted) element.removeAttribute("tabindex");
    else element.setAttribute("tabindex", "-1");
  }, [editor, surface, showSpaces, showBlockEndMarks, showParagraphNumbers, annotations, title]);
}
