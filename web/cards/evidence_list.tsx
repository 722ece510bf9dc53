// The evidence of a character or location card: the excerpts Scans recorded, with a check
// that asks the editor to find each one again and a remove button.
import { PlusIcon, XIcon } from "lucide-react";
import { useEffect } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { DocumentNode, EvidenceItem, Id } from "@/api/model";
import { Badge } from "@/shell/ui/badge";
import { cn } from "@/shell/ui/cn";
import { evidenceDisplayState } from "./card_model";

/** What a card asks the workspace to check: the editor looks for the excerpt and answers once. */
export interface EvidenceCheckRequest {
  documentId: Id;
  excerpt: string;
  onComplete: (found: boolean) => void;
}

export const evidenceShown = 6;

export function EvidenceList({
  items,
  documentsById,
  evidenceOpen,
  onEvidenceOpenChange,
  onOpenEvidence,
  onDeleteEvidence,
}: {
  items: readonly EvidenceItem[];
  documentsById: ReadonlyMap<Id, DocumentNode>;
  evidenceOpen: boolean;
  onEvidenceOpenChange: (open: boolean) => void;
  onOpenEvidence: (item: EvidenceItem) => void;
  onDeleteEvidence: (item: EvidenceItem) => void;
}) {
  const { t } = useLingui();
  const anyMissing = items.some((item) => item.status === "missing");
  // A passage that could not be found again needs the writer's eye, so it is never hidden.
  useEffect(() => {
    if (anyMissing && !evidenceOpen) onEvidenceOpenChange(true);
  }, [anyMissing, evidenceOpen, onEvidenceOpenChange]);
  if (items.length === 0) return null;
  return (
    <section className="flex flex-col gap-2 md:col-span-2">
      <button
        type="button"
        aria-expanded={evidenceOpen}
        onClick={() => onEvidenceOpenChange(!evidenceOpen)}
        className="flex w-fit items-center gap-1.5 text-sm font-medium hover:text-teal-700 dark:hover:text-teal-300"
      >
        <PlusIcon className={cn("size-4 transition-transform", evidenceOpen && "rotate-[225deg]")} />
        {t`Evidence (${items.length})`}
      </button>
      {evidenceOpen && (
        <ul className="flex flex-col gap-2">
          {items.slice(0, evidenceShown).map((item, index) => {
            const document = item.documentId ? (documentsById.get(item.documentId) ?? null) : null;
            const state = evidenceDisplayState(item, document);
            const title = item.documentTitle ?? document?.title ?? null;
            return (
              <li key={`${index}:${item.id}`} className="relative rounded-md border border-dashed border-border">
                <button
                  type="button"
                  disabled={!item.documentId}
                  onClick={() => onOpenEvidence(item)}
                  className="flex w-full flex-col items-start gap-1.5 px-3 py-2 pr-8 text-left text-sm enabled:hover:bg-muted disabled:cursor-default"
                >
                  <span className="line-clamp-4 break-words">{item.excerpt}</span>
                  <span className="flex flex-wrap gap-1.5">
                    <Badge variant="outline">{title ?? t`Legacy evidence`}</Badge>
                    {state === "missing" && (
                      <Badge variant="destructive">
                        <Trans>Missing</Trans>
                      </Badge>
                    )}
                    {state === "needs_check" && (
                      <Badge className="bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-100">
                        <Trans>Needs check</Trans>
                      </Badge>
                    )}
                  </span>
                </button>
                <button
                  type="button"
                  aria-label={t`Remove evidence`}
                  title={t`Remove evidence`}
                  onClick={(event) => {
                    event.stopPropagation();
                    onDeleteEvidence(item);
                  }}
                  className="absolute top-1.5 right-1.5 rounded p-0.5 text-muted-foreground hover:bg-muted hover:text-destructive"
                >
                  <XIcon className="size-3.5" />
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
