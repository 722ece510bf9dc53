// The footer's count of the document, or of the selection while there is one.
import { useEffect, useRef } from "react";
import { useLingui } from "@lingui/react/macro";
import type { StatsFeed } from "./use_editor_stats";

export interface EditorStatsStripProps {
  stats: { words: number; characters: number };
}

// The units stay English in every interface language, as a writer's tools usually show them.
const stripText = (stats: { words: number; characters: number }, locale: string) =>
  `${stats.words.toLocaleString(locale)} words · ${stats.characters.toLocaleString(locale)} chars`;

const stripClass = "font-mono text-[11px] whitespace-nowrap text-muted-foreground";

export function EditorStatsStrip({ stats }: EditorStatsStripProps) {
  const { i18n } = useLingui();
  return (
    <span data-testid="editor-stats" className={stripClass}>
      {stripText(stats, i18n.locale)}
    </span>
  );
}

/**
 * The strip of the open document: the selection's numbers while there is one, else the
 * document's, written into the strip as they come without a render of the editor.
 */
export function DocumentStatsStrip({ feed, selection }: { feed: StatsFeed; selection: EditorStatsStripProps["stats"] | null }) {
  const { i18n } = useLingui();
  const element = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (selection) return;
    // Into the text node React made, which its next render then updates as its own.
    const show = (stats: EditorStatsStripProps["stats"]) => {
      const text = element.current?.firstChild;
      if (text) text.nodeValue = stripText(stats, i18n.locale);
    };
    show(feed.current());
    return feed.subscribe(show);
  }, [feed, selection, i18n.locale]);
  return (
    <span ref={element} data-testid="editor-stats" className={stripClass}>
      {stripText(selection ?? feed.current(), i18n.locale)}
    </span>
  );
}
