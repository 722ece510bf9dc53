// Find and replace over the project, the selected folder or the selected documents: the
// service searches, the dialog lists every document with its matches, opens a match in the
// editor and replaces all matches at once.

import { useEffect, useMemo, useRef, useState } from "react";
import { plural } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Id, Project } from "@/api/model";
import { findInDocuments, replaceInDocuments } from "@/api/routes";
import { flushAutosaves } from "@/editor/saving/autosave_flush";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "@/shell/ui/sheet";
import {
  availableScope,
  FIND_DEBOUNCE_MS,
  FIND_OCCURRENCE_LIMIT,
  findScopeDocuments,
  pairResults,
  replaceCurrentMatches,
  type FindScope,
  type FoundDocument,
} from "./find_scope";

export interface FindOccurrenceRequest {
  documentId: Id;
  excerpt: string;
  query: string;
  ordinal: number;
  caseSensitive: boolean;
}

export interface FindReplaceDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** The whole project, its brief included. */
  project: Project | null;
  selectedFolderId: Id | null;
  selectedDocumentIds: Id[];
  onOpenOccurrence(occurrence: FindOccurrenceRequest): void;
  onChanged(): Promise<void>;
}

/** Opening a match moves the focus to the editor; for this long that must not close the dialog. */
const openingGraceMs = 800;

export function FindReplaceDialog(props: FindReplaceDialogProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const { project, open, selectedFolderId, selectedDocumentIds } = props;
  const [query, setQuery] = useState("");
  const [replacement, setReplacement] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [chosenScope, setScope] = useState<FindScope>("project");
  const [results, setResults] = useState<FoundDocument[]>([]);
  const [searching, setSearching] = useState(false);
  const [replacing, setReplacing] = useState(false);
  const openingUntil = useRef(0);
  const generation = useRef(0);

  const scope = availableScope(chosenScope, selectedFolderId, selectedDocumentIds);
  const trimmed = query.trim();
  const inScope = useMemo(
    () => findScopeDocuments(project, scope, selectedFolderId, selectedDocumentIds),
    [project, scope, selectedFolderId, selectedDocumentIds],
  );
  const scopeIds = inScope.map((node) => node.id);
  const scopeKey = scopeIds.join(",");

  useEffect(() => {
    const mine = ++generation.current;
    if (!open || !project || !trimmed || scopeIds.length === 0) {
      setResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = window.setTimeout(() => {
      findInDocuments({ projectId: project.id, documentIds: scopeIds, query: trimmed, caseSensitive })
        .then((found) => {
          if (mine === generation.current) setResults(pairResults(found, inScope));
        })
        .catch((error) => {
          console.error("Could not search the project", error);
          if (mine === generation.current) setResults([]);
        })
        .finally(() => {
          if (mine === generation.current) setSearching(false);
        });
    }, FIND_DEBOUNCE_MS);
    return () => window.clearTimeout(timer);
    // The ids in scope are compared by their joined text, not by the list's identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, project?.id, trimmed, caseSensitive, scopeKey]);

  const totalMatches = results.reduce((sum, result) => sum + result.total, 0);

  const replaceAll = async () => {
    if (!project) return;
    const yes = await confirm({
      title: t`${plural(totalMatches, { one: "Replace # match?", other: "Replace # matches?" })}`,
      description: t`${plural(results.length, {
        one: "The text is replaced in # document. This cannot be undone.",
        other: "The text is replaced in # documents. This cannot be undone.",
      })}`,
      confirmLabel: t`Replace all`,
      destructive: true,
    });
    if (!yes) return;
    setReplacing(true);
    reportSaveStatus("saving", "document", "Replacing text...");
    try {
      const answer = await replaceCurrentMatches(scopeIds, {
        flushEditors: flushAutosaves,
        find: (documentIds) => findInDocuments({ projectId: project.id, documentIds, query: trimmed, caseSensitive }),
        replace: (documentIds) => replaceInDocuments({ projectId: project.id, documentIds, query: trimmed, replacement, caseSensitive }),
      });
      const replaced = { matches: answer?.replacedMatches ?? 0 };
      window.dispatchEvent(new CustomEvent("quorvel:documents-replaced", { detail: { documents: answer?.updatedDocuments ?? [] } }));
      await props.onChanged();
      reportSaveStatus("saved", "document", t`${plural(replaced.matches, { one: "Replaced # match", other: "Replaced # matches" })}`);
    } catch (error) {
      console.error("Could not replace text", error);
      reportSaveStatus("error", "document", "Could not replace text");
    } finally {
      setReplacing(false);
    }
  };

  const openOccurrence = (result: FoundDocument, index: number) => {
    const occurrence = result.occurrences[index];
    // Runs on a click, never while rendering.
    // eslint-disable-next-line react-hooks/purity
    openingUntil.current = Date.now() + openingGraceMs;
    props.onOpenOccurrence({
      documentId: result.document.id,
      excerpt: occurrence.excerpt ?? occurrence.previewMatch,
      query: trimmed,
      ordinal: occurrence.ordinal ?? index,
      caseSensitive,
    });
  };
  const opening = () => Date.now() < openingUntil.current;

  const summary = trimmed
    ? t`${plural(totalMatches, { one: "# match", other: "# matches" })} in ${plural(results.length, { one: "# document", other: "# documents" })}`
    : t`${plural(inScope.length, { one: "# document", other: "# documents" })} in scope`;

  return (
    <Sheet open={open} onOpenChange={(next) => (next || !opening()) && props.onOpenChange(next)}>
      <SheetContent
        side="right"
        className="w-[26rem] max-w-full gap-3 p-4 sm:max-w-[26rem]"
        onInteractOutside={(event) => opening() && event.preventDefault()}
        onFocusOutside={(event) => opening() && event.preventDefault()}
        onPointerDownOutside={(event) => opening() && event.preventDefault()}
      >
        <SheetHeader className="gap-1 p-0">
          <span className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
            <Trans>Search</Trans>
          </span>
          <SheetTitle>
            <Trans>Find & replace</Trans>
          </SheetTitle>
          <SheetDescription>
            <Trans>Search across the current project, selected folder, or selected documents.</Trans>
          </SheetDescription>
        </SheetHeader>
        <label className="flex flex-col gap-1 text-sm">
          <Trans>Find</Trans>
          <input
            className="rounded-md border border-border bg-background px-2 py-1"
            value={query}
            placeholder={t`Word or phrase`}
            onChange={(event) => setQuery(event.target.value)}
            autoFocus
          />
        </label>
        <label className="flex flex-col gap-1 text-sm">
          <Trans>Replace with</Trans>
          <input
            className="rounded-md border border-border bg-background px-2 py-1"
            value={replacement}
            placeholder={t`Leave empty to remove matches`}
            onChange={(event) => setReplacement(event.target.value)}
          />
        </label>
        <div className="flex flex-wrap items-center gap-3 text-sm">
          <label className="flex items-center gap-1">
            <Trans>Scope</Trans>
            <select
              className="rounded-md border border-border bg-background px-1 py-0.5"
              value={scope}
              onChange={(event) => setScope(availableScope(event.target.value as FindScope, selectedFolderId, selectedDocumentIds))}
            >
              <option value="project">{t`Project`}</option>
              <option value="folder" disabled={!selectedFolderId}>
                {t`Current folder`}
              </option>
              <option value="selection" disabled={selectedDocumentIds.length === 0}>
                {t`Selected documents`}
              </option>
            </select>
          </label>
          <label className="flex items-center gap-1">
            <input type="checkbox" checked={caseSensitive} onChange={(event) => setCaseSensitive(event.target.checked)} />
            <Trans>Case sensitive</Trans>
          </label>
        </div>
        <div className="flex items-center justify-between gap-2 text-sm">
          <span className="text-muted-foreground" data-testid="find-summary">
            {summary}
          </span>
          <Button
            size="sm"
            variant="destructive"
            disabled={!project || !trimmed || totalMatches === 0 || replacing}
            onClick={() => void replaceAll()}
          >
            {replacing ? t`Replacing...` : t`Replace all`}
          </Button>
        </div>
        <div className="min-h-0 flex-1 divide-y divide-border overflow-y-auto border-t border-border text-sm" data-testid="find-results">
          {!project ? (
            <p className="p-2 text-muted-foreground">
              <Trans>Select a project to search.</Trans>
            </p>
          ) : !trimmed ? (
            <p className="p-2 text-muted-foreground">
              <Trans>Type something to find matching documents.</Trans>
            </p>
          ) : searching && results.length === 0 ? (
            <p className="p-2 text-muted-foreground">
              <Trans>Searching...</Trans>
            </p>
          ) : results.length === 0 ? (
            <p className="p-2 text-muted-foreground">
              <Trans>No matches in this scope.</Trans>
            </p>
          ) : (
            results.map((result) => (
              <section key={result.document.id} className="py-2" data-testid={`find-result-${result.document.id}`}>
                <div className="flex items-center justify-between gap-2 px-1 font-medium">
                  <span className="truncate">{result.document.title}</span>
                  <span className="text-xs text-muted-foreground tabular-nums">{result.total}</span>
                </div>
                {result.occurrences.map((occurrence, index) => (
                  <button
                    key={occurrence.id}
                    type="button"
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => openOccurrence(result, index)}
                    className="block w-full truncate rounded px-1 py-0.5 text-left text-muted-foreground hover:bg-muted"
                  >
                    {occurrence.previewBefore}
                    <strong className="text-foreground">{occurrence.previewMatch}</strong>
                    {occurrence.previewAfter}
                  </button>
                ))}
                {result.total > result.occurrences.length && (
                  <p className="px-1 text-xs text-muted-foreground">{t`Showing the first ${FIND_OCCURRENCE_LIMIT} of ${result.total} matches.`}</p>
                )}
              </section>
            ))
          )}
        </div>
      </SheetContent>
    </Sheet>
  );
}
