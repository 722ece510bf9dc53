// The footer's count of the document, or of the selection while there is one.
import { useLingui } from "@lingui/react/macro";

export interface EditorStatsStripProps {
  stats: { words: number; characters: number };
}

export function EditorStatsStrip({ stats }: EditorStatsStripProps) {
  const { i18n } = useLingui();
  const format = (n: number) => n.toLocaleString(i18n.locale);
  // The units stay English in every interface language, as a writer's tools usually show them.
  return (
    <span data-testid="editor-stats" className="font-mono text-[11px] whitespace-nowrap text-muted-foreground">
      {`${format(stats.words)} words · ${format(stats.characters)} chars`}
    </span>
  );
}
