// The stats strip's numbers: the selection's at once, the document's when a look at the surface
// finds a new text. The look is cheap (the formatted tree is immutable, so a new text is a new
// tree), and catches every way a text changes: typing, loading, Undo, a replace over the project.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Node as PmNode } from "@tiptap/pm/model";
import { editorTextStats } from "../document/text_metrics";
import type { SurfaceHandles } from "../editing/surface_handles";
import { markdownReadingText } from "./stats_text";

export const statsPeriodMs = 400;

type Stats = { words: number; characters: number };

export function useEditorStats(handles: SurfaceHandles) {
  const [documentStats, setDocumentStats] = useState<Stats>({ words: 0, characters: 0 });
  const [selectionStats, setSelectionStats] = useState<Stats | null>(null);
  const counted = useRef<{ doc: PmNode | null; markdown: string | null }>({ doc: null, markdown: null });

  useEffect(() => {
    const look = () => {
      if (handles.surface.current === "formatted") {
        const doc = handles.editor.current?.state.doc ?? null;
        if (!doc || doc === counted.current.doc) return;
        counted.current = { doc, markdown: null };
        setDocumentStats(editorTextStats(doc.textBetween(0, doc.content.size, "\n\n", " ")));
        return;
      }
      const markdown = handles.markdown.current;
      if (markdown === counted.current.markdown) return;
      counted.current = { doc: null, markdown };
      setDocumentStats(editorTextStats(markdownReadingText(markdown)));
    };
    look();
    const timer = setInterval(look, statsPeriodMs);
    return () => clearInterval(timer);
  }, [handles]);

  const selected = useCallback(
    (text: string) => {
      const shown = handles.surface.current === "formatted" ? text : markdownReadingText(text);
      setSelectionStats(shown.trim() ? editorTextStats(shown) : null);
    },
    [handles],
  );
  return { stats: selectionStats ?? documentStats, selected };
}
