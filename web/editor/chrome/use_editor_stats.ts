// The stats strip's numbers: the selection's at once, the document's when a look at the surface
// finds a new text. The look is cheap (the formatted tree is immutable, so a new text is a new
// tree), and catches every way a text changes: typing, loading, Undo, a replace over the project.
// Counting a long text is not: it goes to the stats counter, which keeps it off the main thread.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Node as PmNode } from "@tiptap/pm/model";
import { editorTextStats } from "../document/text_metrics";
import type { SurfaceHandles } from "../editing/surface_handles";
import { StatsCounter } from "./stats_counter";
import { documentStatsText, markdownReadingText } from "./stats_text";

export const statsPeriodMs = 400;

type Stats = { words: number; characters: number };

export function useEditorStats(handles: SurfaceHandles) {
  const [documentStats, setDocumentStats] = useState<Stats>({ words: 0, characters: 0 });
  const [selectionStats, setSelectionStats] = useState<Stats | null>(null);
  const counted = useRef<{ doc: PmNode | null; markdown: string | null }>({ doc: null, markdown: null });

  useEffect(() => {
    const counter = new StatsCounter(setDocumentStats);
    // A new counter counts the text again, whatever the last one saw.
    counted.current = { doc: null, markdown: null };
    const look = () => {
      if (handles.surface.current === "formatted") {
        const doc = handles.editor.current?.state.doc ?? null;
        if (!doc || doc === counted.current.doc) return;
        counted.current = { doc, markdown: null };
        counter.count({ kind: "text", text: documentStatsText(doc) });
        return;
      }
      const markdown = handles.markdown.current;
      if (markdown === counted.current.markdown) return;
      counted.current = { doc: null, markdown };
      counter.count({ kind: "markdown", text: markdown });
    };
    look();
    const timer = setInterval(look, statsPeriodMs);
    return () => {
      clearInterval(timer);
      counter.end();
    };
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
