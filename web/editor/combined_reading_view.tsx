// More than one document selected in the tree: their texts one after another, read-only, with
// their combined counts.
import { Trans, useLingui } from "@lingui/react/macro";
import type { DocumentNode } from "@/api/model";
import { documentStatusLabels, type DocumentStatus } from "@/cards/story_vocabulary";
import { useWritingPreferencesStore } from "@/typography/writing_preferences";
import { EditorStatsStrip } from "./chrome/editor_stats_strip";
import { editorTextStats } from "./document/text_metrics";
import { typographyStyle } from "./surfaces/typography_style";

export function CombinedReadingView({ documents }: { documents: DocumentNode[] }) {
  const { t } = useLingui();
  const preferences = useWritingPreferencesStore();
  return (
    <main data-writing-area className="@container flex min-h-0 flex-1 flex-col">
      <header className="flex items-baseline gap-3 px-6 pt-4">
        <h1 className="text-lg font-semibold">{t`${documents.length} selected documents`}</h1>
        <span className="text-sm text-muted-foreground">
          <Trans>Combined reading view — not editable</Trans>
        </span>
      </header>
      <div
        className="quorvel-writing-surface min-h-0 flex-1 overflow-auto"
        style={typographyStyle(preferences)}
        data-paragraph-style={preferences.paragraphStyle}
        data-show-paragraph-numbers={String(preferences.showParagraphNumbers)}
      >
        {documents.map((document) => (
          <article key={document.id} className="quorvel-reading-column py-6">
            <div className="text-xs uppercase tracking-wide text-muted-foreground">
              {t(documentStatusLabels[document.status as DocumentStatus] ?? documentStatusLabels.draft)}
            </div>
            <h2 className="mb-3 text-xl font-semibold">{document.title}</h2>
            <div className="quorvel-editor whitespace-pre-wrap">{document.contentText || t`Empty document.`}</div>
          </article>
        ))}
      </div>
      <div className="border-t border-border" />
      <footer className="px-6 py-2" data-combined-words>
        <EditorStatsStrip stats={editorTextStats(documents.map((document) => document.contentText ?? "").join("\n\n"))} />
      </footer>
    </main>
  );
}
