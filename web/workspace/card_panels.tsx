// The centre column of a card tab: the panel of the tab's kind, wired to the workspace's
// refreshes, its optimistic removal and its editor for evidence checks and profile documents.
import { useCallback, useMemo, useState } from "react";
import type { Id, Project } from "@/api/model";
import { CardPanelShell, CardSaveReportProvider } from "@/cards/card_frame";
import { CharactersPanel, LocationsPanel } from "@/cards/character_panels";
import { CharterPanel } from "@/cards/charter_panel";
import type { EvidenceCheckRequest } from "@/cards/evidence_list";
import { PeriodsPanel } from "@/cards/periods_panel";
import { SourcesPanel } from "@/cards/sources_panel";
import { reportSaveStatus } from "@/editor/saving/save_status";
import type { CardTab } from "./actions";
import { cardKindTable, removeCardsOptimistic } from "./document_tree";
import { openDocumentById, openProjectTab } from "./selection";
import type { WorkspaceSync } from "./sync";

/** Which cards show their evidence, per kind; kept while the user moves between cards and tabs. */
export function useExpandedEvidence() {
  const [expanded, setExpanded] = useState<{ characters: ReadonlySet<Id>; locations: ReadonlySet<Id> }>({
    characters: new Set(),
    locations: new Set(),
  });
  const setter = useCallback(
    (kind: "characters" | "locations") => (id: Id, open: boolean) =>
      setExpanded((current) => {
        if (current[kind].has(id) === open) return current;
        const next = new Set(current[kind]);
        if (open) next.add(id);
        else next.delete(id);
        return { ...current, [kind]: next };
      }),
    [],
  );
  // One function per kind for the life of the workspace, so an open card is not drawn again.
  const setters = useMemo(() => ({ characters: setter("characters"), locations: setter("locations") }), [setter]);
  return { expanded, setters };
}

export function CardPanels({
  project,
  tab,
  sync,
  expandedEvidence,
  onDocumentOpened,
}: {
  project: Project;
  tab: CardTab;
  sync: WorkspaceSync;
  expandedEvidence: ReturnType<typeof useExpandedEvidence>;
  /** After a card's document is opened: the narrow layout puts its projects sheet away. */
  onDocumentOpened?: () => void;
}) {
  const listKey = cardKindTable.find((row) => row.tab === tab)!.listKey;
  const common = useMemo(
    () => ({
      projectId: project.id,
      onChanged: () => sync.refreshProjectView(),
      onResync: () => sync.resyncWorkspace(),
      onOptimisticRemove: (ids: Id[]) => sync.applyOptimistic((projects) => removeCardsOptimistic(projects, project.id, listKey, ids)),
      onOpenDocument: (documentId: Id, parentId?: Id | null) => {
        sync.setSelection((current) => openDocumentById(sync.getState().projects, current, documentId, parentId ?? null));
        onDocumentOpened?.();
      },
    }),
    [sync, project.id, listKey, onDocumentOpened],
  );
  const evidence = useMemo(
    () => ({
      onOpenEvidence: ({ documentId, excerpt, onComplete }: EvidenceCheckRequest) => {
        const { projects } = sync.getState();
        // A document that is gone from the project has nothing to reveal: no answer comes.
        if (!projects.some((candidate) => candidate.documents.some((node) => node.id === documentId))) return;
        sync.setSelection((current) => ({
          ...openDocumentById(projects, current, documentId),
          revealRequest: { key: Date.now(), documentId, excerpt, onComplete },
        }));
      },
      onEvidenceResolved: () => sync.quietRefresh(),
      onReturnToPanel: () => {
        sync.setSelection((current) => openProjectTab(current, tab));
        return sync.refreshProjectView();
      },
    }),
    [sync, tab],
  );
  const { expanded, setters } = expandedEvidence;
  const documents = project.documents;
  const panel = (() => {
    switch (tab) {
      case "story-bible":
        return <CharterPanel items={project.charterItems ?? []} {...common} />;
      case "bibliography":
        return <SourcesPanel items={project.bibliographyItems ?? []} documents={documents} {...common} />;
      case "periods":
        return <PeriodsPanel items={project.periods ?? []} {...common} />;
      case "characters":
        return (
          <CharactersPanel
            items={project.characters ?? []}
            documents={documents}
            {...common}
            {...evidence}
            expandedEvidenceIds={expanded.characters}
            onEvidenceExpandedChange={setters.characters}
          />
        );
      case "locations":
        return (
          <LocationsPanel
            items={project.locations ?? []}
            documents={documents}
            {...common}
            {...evidence}
            expandedEvidenceIds={expanded.locations}
            onEvidenceExpandedChange={setters.locations}
          />
        );
    }
  })();
  return (
    <CardSaveReportProvider value={reportSaveStatus}>
      <div data-testid="card-panel-slot" data-tab={tab} className="flex min-h-0 flex-1 flex-col">
        <CardPanelShell>{panel}</CardPanelShell>
      </div>
    </CardSaveReportProvider>
  );
}
