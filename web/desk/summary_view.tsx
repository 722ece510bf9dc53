// The synopsis of the open document (the user's own, else the last Scan's) with its editor,
// and under it what the last Scan found.
import { Trans, useLingui } from "@lingui/react/macro";
import { useState } from "react";
import type { DocumentNode, Id, Project } from "@/api/model";
import * as routes from "@/api/routes";
import { Button } from "@/shell/ui/button";
import { Textarea } from "@/shell/ui/input";
import { SectionLabel } from "@/shell/ui/rows";
import { documentCards, type DeskMode } from "./desk_model";
import type { usePendingWrites } from "./desk_parts";
import { ScanSummaryView } from "./scan_summary";
import { parseDocumentIntake } from "./scan_result";

interface SummaryViewProps {
  project: Project;
  document: DocumentNode | null;
  mode: DeskMode;
  writes: ReturnType<typeof usePendingWrites>;
  documentSynopsis: string | null;
  onSaveSynopsis: (documentId: Id, synopsis: string | null) => void;
  onOpenCharacterCard: (id: Id) => void;
  onOpenLocationCard: (id: Id) => void;
  onOpenPeriodCard: (id: Id) => void;
}

const filled = (text: string | null | undefined): string | null => (text && text.trim() !== "" ? text.trim() : null);

export function SummaryView(props: SummaryViewProps) {
  const { project, document, mode, writes } = props;
  const { t } = useLingui();
  const [draft, setDraft] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  // What this desk saved, ahead of the cache it also writes to (which may not hold the document).
  const [saved, setSaved] = useState<{ synopsis: string | null } | null>(null);
  if (!document) {
    return (
      <p className="text-[13px] text-muted-foreground">
        {mode === "projectBrief" ? t`Select a project brief to see its summary.` : t`Select a document to see its summary.`}
      </p>
    );
  }
  const result = parseDocumentIntake(document.intakes?.[0]);
  const own = filled(saved ? saved.synopsis : props.documentSynopsis);
  const scanned = filled(result?.synopsis);
  const shown = own ?? scanned;
  const cards = documentCards(project, document.id);

  const save = () => {
    if (draft === null) return;
    setFailed(false);
    const text = draft;
    void writes.run(async () => {
      try {
        const answer = await routes.saveDocumentSynopsis({ documentId: document.id, synopsis: text });
        const synopsis = filled(answer) === null ? null : answer;
        props.onSaveSynopsis(document.id, synopsis);
        setSaved({ synopsis });
        setDraft(null);
      } catch (error) {
        console.error("Could not save the synopsis", error);
        setFailed(true);
      }
    });
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-col gap-2">
        <SectionLabel>
          <Trans>Synopsis</Trans>
        </SectionLabel>
        {draft === null ? (
          <>
            <button
              type="button"
              data-testid="synopsis"
              className="line-clamp-[14] w-full border-t border-border pt-2 text-left text-[13px] break-words whitespace-pre-wrap hover:text-foreground/80"
              onClick={() => setDraft(shown ?? "")}
            >
              {shown ?? (
                <span className="text-muted-foreground">{t`No synopsis yet. Write one and Quorvel will read it instead of the scan's.`}</span>
              )}
            </button>
            {own !== null && scanned !== null && own !== scanned && (
              <button type="button" className="self-start text-[12px] text-muted-foreground underline" onClick={() => setDraft(scanned)}>
                {t`The last scan wrote a different one. Read it.`}
              </button>
            )}
          </>
        ) : (
          <div className="flex flex-col gap-2">
            <Textarea
              rows={8}
              aria-label={t`Synopsis`}
              className="max-h-80 overflow-y-auto"
              value={draft}
              onChange={(event) => setDraft(event.target.value)}
            />
            {own !== null && <p className="text-[11.5px] text-muted-foreground">{t`Clear the field to go back to what the scan wrote.`}</p>}
            {failed && (
              <p className="text-[12px] text-destructive">{t`That did not reach the server. Your text is still here — try again in a moment.`}</p>
            )}
            <div className="flex gap-2">
              <Button size="sm" disabled={writes.pending} onClick={save}>
                {t`Save`}
              </Button>
              <Button size="sm" variant="ghost" onClick={() => setDraft(null)}>
                {t`Cancel`}
              </Button>
            </div>
          </div>
        )}
      </div>
      {result ? (
        <ScanSummaryView
          result={result}
          isStale={document.scanState === "outdated"}
          characters={cards.characters}
          locations={cards.locations}
          periods={cards.periods}
          onOpenCharacter={props.onOpenCharacterCard}
          onOpenLocation={props.onOpenLocationCard}
          onOpenPeriod={props.onOpenPeriodCard}
        />
      ) : (
        <p className="text-[12px] text-muted-foreground">
          {mode === "projectBrief"
            ? t`This brief has not been scanned yet. Use Scan in the editor and what Quorvel understands of it will appear here.`
            : t`This document has not been scanned yet. Use Scan in the editor and what Quorvel understands of it will appear here.`}
        </p>
      )}
    </div>
  );
}
