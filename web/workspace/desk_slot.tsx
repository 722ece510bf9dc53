// The editorial desk as the workspace mounts it in the right column: its props made from the
// workspace's state, and its key, which gives a fresh desk for another document, mode or goal
// request.
import type { ReactNode } from "react";
import type { DocumentNode, Id, Project } from "@/api/model";
import { useCardListStore } from "@/cards/card_list_store";
import { EditorialDesk } from "@/desk/editorial_desk";
import { readingStats, sumTextStats, type ReadingStats } from "@/editor/document/text_metrics";
import { isFolder, isSystemDocument, nodeAndDescendants } from "./document_tree";
import { currentProject, openDocument, openDocumentById, openProjectTab, selectedDocuments, type ProjectTab } from "./selection";
import type { WorkspaceState, WorkspaceSync } from "./sync";

export interface DeskSlotProps {
  sync: WorkspaceSync;
  state: WorkspaceState;
  openTab: (tab: ProjectTab) => void;
  onOpenAISettings: () => void;
  /** The welcome chat for the desk's welcome while there is no project. */
  welcomeChat?: ReactNode;
}

const statsOf = (nodes: readonly DocumentNode[]): ReadingStats =>
  readingStats(sumTextStats(nodes.filter((node) => node.nodeKind === "document" && node.stats).map((node) => node.stats)));

export function DeskSlot({ sync, state, openTab, onOpenAISettings, welcomeChat }: DeskSlotProps) {
  const { projects, selection } = state;
  const project = currentProject(projects, selection.projectId);
  const open = openDocument(projects, selection);
  const documentMode = selection.selectionMode === "document";
  const selected = selectedDocuments(projects, selection);
  const cached = open ? state.contents.get(open.id) : undefined;
  const goalRequest = selection.goalRequest;
  const goalDocument =
    goalRequest?.scope === "document" && goalRequest.documentId
      ? (project?.documents.find((node) => node.id === goalRequest.documentId) ?? null)
      : null;
  const goalStats =
    goalDocument && project
      ? isFolder(goalDocument)
        ? statsOf(
            nodeAndDescendants(project.documents, goalDocument.id).flatMap((id) => project.documents.filter((node) => node.id === id)),
          )
        : statsOf([goalDocument])
      : undefined;
  const stats = selected.length > 1 ? statsOf(selected) : open ? statsOf([open]) : undefined;
  const refresh = () => (documentMode ? sync.onChanged() : sync.refreshProjectView());
  const openCard = (tab: ProjectTab) => (id: Id) => {
    openTab(tab);
    useCardListStore.getState().selectCard(id);
  };
  const key = goalRequest
    ? `goal-${goalRequest.key}`
    : `desk-${documentMode ? "document" : "projectBrief"}-${open?.id ?? project?.id ?? "none"}`;

  return (
    <EditorialDesk
      key={key}
      project={project}
      document={sync.documentWithContent(open) ?? open}
      documentSynopsis={cached ? cached.synopsis : (open?.synopsis ?? null)}
      onSaveSynopsis={(id, synopsis) => sync.setSynopsis(id, synopsis)}
      goalDocument={goalDocument}
      stats={stats}
      goalStats={goalStats}
      selectedDocumentCount={documentMode ? selected.length || (open ? 1 : 0) : open ? 1 : 0}
      selectedDocuments={documentMode ? selected.map((node) => ({ id: node.id, status: node.status })) : []}
      selectedText={documentMode ? selection.selectedText : ""}
      mode={documentMode ? "document" : "projectBrief"}
      initialView={goalRequest ? "goal" : "index"}
      onOpenEvidence={({ documentId, excerpt }) => {
        const { projects: now } = sync.getState();
        const node = now.flatMap((candidate) => candidate.documents).find((candidate) => candidate.id === documentId);
        if (!node) return;
        const revealRequest = { key: Date.now(), documentId, excerpt };
        // The brief is not in the tree: its passage opens on the project's brief tab.
        if (isSystemDocument(node)) sync.setSelection((current) => ({ ...openProjectTab(current, "brief"), revealRequest }));
        else sync.setSelection((current) => ({ ...openDocumentById(now, current, documentId), goalRequest: null, revealRequest }));
      }}
      onChanged={refresh}
      onOptimisticRemoveCards={(listKey, ids) => {
        if (!project) return;
        const removed = new Set(ids);
        sync.applyOptimistic((list) =>
          list.map((candidate): Project =>
            candidate.id === project.id
              ? { ...candidate, [listKey]: candidate[listKey].filter((entry) => !removed.has(entry.id)) }
              : candidate,
          ),
        );
      }}
      onResync={() => sync.resyncWorkspace()}
      onOpenAISettings={onOpenAISettings}
      onOpenCharacterCard={openCard("characters")}
      onOpenLocationCard={openCard("locations")}
      onOpenPeriodCard={openCard("periods")}
      welcomeChat={welcomeChat}
    />
  );
}
