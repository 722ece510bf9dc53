// The stats strip's numbers: the selection's at once, the document's when a look at the surface
// finds a new text. The look is cheap (the formatted tree is immutable, so a new text is a new
// tree), and catches every way a text changes: typing, loading, Undo, a replace over the project.
// Counting a long text is not: it goes to the stats counter, which keeps it off the main thread.
// The document's numbers reach the strip through a feed rather than the editor's state: every
// render of the page while the formatted surface has the focus walks the text before the caret
// (React keeps the selection across a commit), which on a manuscript would cost a keystroke's frame
// each time the count moves.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Node as PmNode } from "@tiptap/pm/model";
import { editorTextStats } from "../document/text_metrics";
import { afterNextPaint } from "../editing/after_paint";
import type { SurfaceHandles } from "../editing/surface_handles";
import { StatsCounter, type Stats } from "./stats_counter";
import { documentStatsText, markdownReadingText } from "./stats_text";

export const statsPeriodMs = 400;

/** The document's latest numbers, and a way to hear of new ones. */
export interface StatsFeed {
  current(): Stats;
  subscribe(listener: (stats: Stats) => void): () => void;
}

function createStatsFeed(): StatsFeed & { publish(stats: Stats): void } {
  let latest: Stats = { words: 0, characters: 0 };
  const listeners = new Set<(stats: Stats) => void>();
  return {
    current: () => latest,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    publish(stats) {
      if (stats.words === latest.words && stats.characters === latest.characters) return;
      latest = stats;
      for (const listener of listeners) listener(stats);
    },
  };
}

export function useEditorStats(handles: SurfaceHandles) {
  const [feed] = useState(createStatsFeed);
  const [selectionStats, setSelectionStats] = useState<Stats | null>(null);
  const counted = useRef<{ doc: PmNode | null; markdown: string | null }>({ doc: null, markdown: null });

  useEffect(() => {
    const counter = new StatsCounter(feed.publish);
    // A new counter counts the text again, whatever the last one saw.
    counted.current = { doc: null, markdown: null };
    // A text is counted once it has stood still for a look: while the writer types on, even
    // handing a long text to the worker would take from the keystrokes' frames.
    let seen: PmNode | string | null = null;
    let first = true;
    const settled = (text: PmNode | string) => {
      const still = first || text === seen;
      seen = text;
      first = false;
      return still;
    };
    const look = () => {
      if (handles.surface.current === "formatted") {
        const doc = handles.editor.current?.state.doc ?? null;
        if (!doc || doc === counted.current.doc || !settled(doc)) return;
        counted.current = { doc, markdown: null };
        counter.count({ kind: "text", text: documentStatsText(doc) });
        return;
      }
      const markdown = handles.markdown.current;
      if (markdown === counted.current.markdown || !settled(markdown)) return;
      counted.current = { doc: null, markdown };
      counter.count({ kind: "markdown", text: markdown });
    };
    // Handing a long text to the worker costs the opening frame a few milliseconds it does not
    // need: the numbers come from the worker after that frame anyway.
    const cancelFirst = afterNextPaint(look);
    const timer = setInterval(look, statsPeriodMs);
    return () => {
      cancelFirst();
      clearInterval(timer);
      counter.end();
    };
  }, [handles, feed]);

  const selected = useCallback(
    (text: string) => {
      const shown = handles.surface.current === "formatted" ? text : markdownReadingText(text);
      setSelectionStats(shown.trim() ? editorTextStats(shown) : null);
    },
    [handles],
  );
  return { feed, selection: selectionStats, selected };
}
