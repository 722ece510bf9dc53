// Counts and reading times of the open document (or the selection of documents), and of the
// text selected in the editor beside them.
import { useLingui } from "@lingui/react/macro";
import type { DocumentNode } from "@/api/model";
import { textReadingStats, type ReadingStats } from "@/editor/document/text_metrics";
import { cn } from "@/shell/ui/cn";
import { SectionLabel } from "@/shell/ui/rows";
import { deskStats, formatDeskNumber } from "./desk_model";

export function StatsView({
  document,
  stats,
  selectedText,
}: {
  document: DocumentNode | null;
  stats?: ReadingStats;
  selectedText: string;
}) {
  const { t } = useLingui();
  if (!document && !stats) return <p className="text-[13px] text-muted-foreground">{t`Select a document to view its stats.`}</p>;
  const total = deskStats(stats, document);
  const selection = selectedText.trim() !== "" ? textReadingStats(selectedText) : null;
  const counters: [string, keyof ReadingStats][] = [
    [t`Characters`, "chars"],
    [t`Without spaces`, "charsNoSpaces"],
    [t`Words`, "words"],
    [t`Sentences`, "sentences"],
    [t`Words / Sentence`, "wordsPerSentence"],
    [t`Paragraphs`, "paragraphs"],
    [t`Lines`, "lines"],
    [t`Pages (~250 w)`, "pages"],
  ];
  const times: [string, keyof ReadingStats][] = [
    [t`Slow`, "slowMins"],
    [t`Average`, "readingMins"],
    [t`Fast`, "fastMins"],
    [t`Aloud`, "aloudMins"],
  ];
  const timed = selection ?? total;
  return (
    <div className="flex flex-col gap-4" data-testid="desk-stats">
      <section>
        <SectionLabel>{t`Counter`}</SectionLabel>
        <div className="mt-1 flex flex-col divide-y divide-border">
          {counters.map(([label, key]) => (
            <div key={key} className="flex items-center justify-between py-1.5 text-[13px]">
              <span className="text-muted-foreground">{label}</span>
              <span className="tabular-nums">
                {selection && (
                  <>
                    <span className="text-primary">{formatDeskNumber(selection[key])}</span>
                    {" / "}
                  </>
                )}
                {formatDeskNumber(total[key])}
              </span>
            </div>
          ))}
        </div>
      </section>
      <section>
        <SectionLabel>
          {t`Reading time`}
          {selection && t` selection`}
        </SectionLabel>
        <div className="mt-1 flex flex-col divide-y divide-border">
          {times.map(([label, key]) => (
            <div key={key} className="flex items-center justify-between py-1.5 text-[13px]">
              <span className="text-muted-foreground">{label}</span>
              <span className={cn("tabular-nums", selection && "text-primary")}>{String(timed[key])}</span>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
