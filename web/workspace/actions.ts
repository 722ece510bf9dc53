// What the workspace and its sidebar do to the service: create, rename, duplicate, move and
// trash documents and folders, create and remove projects, keep a conflicting version. Each
// shows its change at once where it can, reports saving, saved or error to the save status,
// refreshes through the data controller, and resyncs when the service refuses.

import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import type { Id, Project } from "@/api/model";
import { isLocalId } from "@/api/offline_store";
import type * as Routes from "@/api/routes";
import { useCardListStore } from "@/cards/card_list_store";
import type { Confirm } from "@/shell/confirm";
import { reportSaveStatus } from "@/editor/saving/save_status";
import type { Translate } from "@/i18n/locale_provider";
import {
  cardKindTable,
  isFolder,
  isSystemFolder,
  moveDocumentsOptimistic,
  nodeAndDescendants,
  removeDocumentsOptimistic,
  removeCardsOptimistic,
  removeProjectOptimistic,
  reorderCardsOptimistic,
  type CardListKey,
  type MoveTarget,
} from "./document_tree";
import type { WorkspaceTree } from "./rest_facade";
import { currentProject, firstDocumentUnder, firstVisibleDocument, openDocument, type ProjectTab } from "./selection";
import type { WorkspaceSync } from "./sync";

export type WorkspaceApi = Pick<
  typeof Routes,
  | "createProject"
  | "createSampleProject"
  | "duplicateDocument"
  | "renameProject"
  | "trashProject"
  | "deleteProjectForever"
  | "restoreTrashedProject"
  | "restoreTrashedDocument"
  | "saveDocumentContent"
  | "reorderProjects"
  | "createCharacter"
  | "createLocation"
  | "createPeriod"
  | "createCharterItem"
  | "createBibliographyItem"
  | "deleteCharacter"
  | "deleteLocation"
  | "deletePeriods"
  | "deleteCharterItem"
  | "deleteBibliographyItem"
  | "deleteCharacters"
  | "deleteLocations"
  | "deleteCharterItems"
  | "reorderCards"
>;

export interface WorkspaceActionsContext {
  sync: WorkspaceSync;
  tree: WorkspaceTree;
  api: WorkspaceApi;
  t: Translate;
  confirm: Confirm;
  /** After a move to the Trash: the notice with its undo. */
  onTrashed(label: string, undo: () => Promise<void>): void;
  /** The Trash listing changed. */
  onTrashChanged(): void;
  log?: (text: string, error: unknown) => void;
}

export type CardTab = Exclude<ProjectTab, "brief">;

export interface NextSelection {
  documentId: Id | null;
  folderId: Id | null;
}

export type WorkspaceActions = ReturnType<typeof createWorkspaceActions>;

export function createWorkspaceActions(context: WorkspaceActionsContext) {
  const { sync, tree, api, t, confirm } = context;
  const log = context.log ?? ((text: string, error: unknown) => console.error(text, error));
  const state = () => sync.getState();
  const project = () => currentProject(state().projects, state().selection.projectId);
  const nodeOf = (owner: Project, id: Id | null) => (id === null ? undefined : owner.documents.find((node) => node.id === id));

  /** The first document that stays under a folder once some nodes are gone. */
  function firstRemaining(owner: Project, folderId: Id | null, gone: ReadonlySet<Id>): Id | null {
    const kept = { ...owner, documents: owner.documents.filter((node) => !gone.has(node.id)) };
    return firstDocumentUnder(kept, folderId)?.id ?? null;
  }

  function removeDocuments(projectId: Id, ids: Id[], next?: NextSelection) {
    sync.applyOptimistic((projects) => removeDocumentsOptimistic(projects, projectId, ids));
    if (!next) return;
    sync.setSelection((selection) => ({
      ...selection,
      folderId: next.folderId,
      documentId: next.documentId,
      selectedDocumentIds: next.documentId ? [next.documentId] : [],
      anchorId: next.documentId,
    }));
  }

  function moveDocuments(projectId: Id, ids: Id[], target: MoveTarget) {
    sync.applyOptimistic((projects) => moveDocumentsOptimistic(projects, projectId, ids, target));
  }

  function removeProject(id: Id) {
    const wasCurrent = project()?.id === id;
    sync.applyOptimistic((projects) => removeProjectOptimistic(projects, id));
    if (!wasCurrent) return;
    const next = state().projects[0] ?? null;
    const document = firstVisibleDocument(next)?.id ?? null;
    sync.setSelection((selection) => ({
      ...selection,
      projectId: next?.id ?? null,
      folderId: null,
      documentId: document,
      selectedDocumentIds: document ? [document] : [],
      anchorId: document,
    }));
  }

  /** The project view on the brief of a project that was just made. */
  function showProjectView() {
    sync.setSelection((selection) => ({
      ...selection,
      selectionMode: "project",
      projectTab: "brief",
      documentId: null,
      selectedDocumentIds: [],
      anchorId: null,
    }));
  }

  async function createNode(kind: "document" | "folder", parentId: Id | null): Promise<void> {
    const owner = project();
    if (!owner) return;
    const parent = nodeOf(owner, parentId);
    const isDocument = kind === "document";
    const scope = isDocument ? "document" : "project";
    if (parent && isSystemFolder(parent)) {
      reportSaveStatus("error", scope, isDocument ? "Create profile documents from cards" : "System folders are managed from cards");
      return;
    }
    reportSaveStatus("saving", scope, isDocument ? "Creating document..." : "Creating folder...");
    try {
      const id = isDocument
        ? await tree.createDocumentOrQueue({ projectId: owner.id, parentId })
        : await tree.createFolderOrQueue({ projectId: owner.id, parentId });
      await sync.onChanged(isDocument ? id : null, owner.id, state().selection.folderId);
      reportSaveStatus("saved", scope, isDocument ? "Created document" : "Created folder");
    } catch (error) {
      const text = isDocument ? "Could not create document" : "Could not create folder";
      log(text, error);
      reportSaveStatus("error", scope, text);
    }
  }

  async function rename(target: { kind: "project" } | { kind: "folder"; id: Id }, name: string, oldName: string) {
    const owner = project();
    const trimmed = name.trim();
    if (!owner || trimmed === "" || trimmed === oldName) return;
    reportSaveStatus("saving", "project");
    try {
      if (target.kind === "project") {
        await api.renameProject(owner.id, trimmed);
        await sync.onChanged(undefined, owner.id, state().selection.folderId);
      } else {
        await tree.renameDocumentOrQueue(target.id, trimmed);
        await sync.onChanged(null, owner.id, target.id);
      }
      reportSaveStatus("saved", "project");
    } catch (error) {
      log(target.kind === "project" ? "Could not rename project" : "Could not rename folder", error);
      reportSaveStatus("error", "project");
    }
  }

  async function duplicate(id: Id) {
    const owner = project();
    if (!owner) return;
    reportSaveStatus("saving", "document", t(msg`Duplicating...`));
    try {
      const copy = await api.duplicateDocument(id);
      await sync.onChanged(copy, owner.id, state().selection.folderId);
      reportSaveStatus("saved", "document", t(msg`Duplicated`));
    } catch (error) {
      log("Could not duplicate document", error);
      reportSaveStatus("error", "document", t(msg`Could not duplicate`));
    }
  }

  async function trash(id: Id) {
    const owner = project();
    const node = owner && nodeOf(owner, id);
    if (!owner || !node) return;
    const ids = nodeAndDescendants(owner.documents, id);
    const removed = new Set(ids);
    const selection = state().selection;
    const open = openDocument(state().projects, selection);
    if ((open && removed.has(open.id)) || (selection.folderId !== null && removed.has(selection.folderId))) {
      const folderId = selection.folderId !== null && !removed.has(selection.folderId) ? selection.folderId : null;
      removeDocuments(owner.id, ids, { folderId, documentId: firstRemaining(owner, folderId, removed) });
    } else {
      removeDocuments(owner.id, ids);
    }
    reportSaveStatus("saving", "document", t(msg`Moving to Trash...`));
    try {
      const returned = await tree.trashDocumentOrQueue(id);
      const gone = new Set(returned?.length ? returned : ids);
      const current = state().selection.folderId;
      const folderId = current !== null && !gone.has(current) ? current : null;
      await sync.onChanged(firstRemaining(owner, folderId, gone), owner.id, folderId);
      reportSaveStatus("saved", "document", t(msg`Moved to Trash`));
      context.onTrashChanged();
      const folder = isFolder(node);
      context.onTrashed(
        t(msg`"${node.title}" moved to Trash`),
        undoneTrash("document", async () => {
          await api.restoreTrashedDocument(id);
          if (folder) await sync.onChanged(undefined, owner.id, id);
          else await sync.onChanged(id, owner.id, state().selection.folderId);
          context.onTrashChanged();
        }),
      );
    } catch (error) {
      log(isFolder(node) ? "Could not move folder to Trash" : "Could not move document to Trash", error);
      reportSaveStatus("error", "document", t(msg`Could not move to Trash`));
      await sync.resyncWorkspace();
    }
  }

  /** An Undo of a move to the Trash, reported as such: the status must not go on saying "Moved to Trash". */
  function undoneTrash(scope: "document" | "project", restore: () => Promise<void>): () => Promise<void> {
    return async () => {
      reportSaveStatus("saving", scope, t(msg`Restoring...`));
      try {
        await restore();
        reportSaveStatus("saved", scope, t(msg`Trash updated`));
      } catch (error) {
        log("Trash operation failed", error);
        reportSaveStatus("error", scope, t(msg`Trash operation failed`));
        await sync.resyncWorkspace();
      }
    };
  }

  async function move(ids: Id[], target: MoveTarget) {
    const owner = project();
    if (!owner || ids.length === 0) return;
    moveDocuments(owner.id, ids, target);
    reportSaveStatus("saving", "project", "Moving documents...");
    try {
      if ("targetDocumentId" in target) {
        await tree.reorderDocumentsOrQueue({ documentIds: ids, targetDocumentId: target.targetDocumentId });
      } else {
        await tree.moveDocumentsOrQueue({ documentIds: ids, parentId: target.parentId });
      }
      await sync.onChanged();
      reportSaveStatus("saved", "project", "Moved documents");
    } catch (error) {
      log("Could not move documents", error);
      reportSaveStatus("error", "project", "Could not move documents");
      await sync.resyncWorkspace();
    }
  }

  /** After a project went away: the first other project, from its first node. */
  async function refreshToNextProject(removedId: Id | undefined) {
    if (!removedId) return sync.onChanged();
    const next = state().projects.find((candidate) => candidate.id !== removedId);
    if (!next) return sync.onChanged(null, null, null);
    await sync.onChanged(next.documents[0]?.id ?? null, next.id, null);
  }

  async function removeProjectWithConfirm(id: Id) {
    const owner = state().projects.find((candidate) => candidate.id === id);
    if (!owner) return;
    if (owner.isSample) {
      const yes = await confirm({
        title: t(msg`Remove the sample project?`),
        description: t(msg`The sample and everything in it are permanently removed.`),
        confirmLabel: t(msg`Remove`),
        destructive: true,
      });
      if (!yes) return;
      removeProject(id);
      reportSaveStatus("saving", "project", t(msg`Removing sample...`));
      try {
        await refreshToNextProject(await api.deleteProjectForever(id));
        reportSaveStatus("saved", "project", t(msg`Sample removed`));
      } catch (error) {
        log("Could not remove sample project", error);
        reportSaveStatus("error", "project", t(msg`Could not remove sample`));
        await sync.resyncWorkspace();
      }
      return;
    }
    const yes = await confirm({
      title: t(msg`Move "${owner.name}" to the Trash?`),
      description: t(msg`The project and its documents can be restored from the Trash for 30 days.`),
      confirmLabel: t(msg`Move to Trash`),
      destructive: true,
    });
    if (!yes) return;
    removeProject(id);
    reportSaveStatus("saving", "project", t(msg`Moving to Trash...`));
    try {
      await refreshToNextProject(await api.trashProject(id));
      reportSaveStatus("saved", "project", t(msg`Moved to Trash`));
      context.onTrashChanged();
      context.onTrashed(
        t(msg`"${owner.name}" moved to Trash`),
        undoneTrash("project", async () => {
          await api.restoreTrashedProject(id);
          await sync.onChanged(null, id, null);
          context.onTrashChanged();
        }),
      );
    } catch (error) {
      log("Could not move project to Trash", error);
      reportSaveStatus("error", "project", t(msg`Could not move to Trash`));
      await sync.resyncWorkspace();
    }
  }

  /** Applied at once and outside the generation: a reorder never drops a refresh under way. */
  function reorderProjects(ids: Id[]) {
    sync.setProjects((projects) => {
      const byId = new Map(projects.map((candidate) => [candidate.id, candidate]));
      const listed = [...new Set(ids)].flatMap((id) => byId.get(id) ?? []);
      const taken = new Set(listed.map((candidate) => candidate.id));
      return [...listed, ...projects.filter((candidate) => !taken.has(candidate.id))];
    });
    api.reorderProjects(ids).catch((error: unknown) => log("Could not reorder projects", error));
  }

  async function createProject(input: { name: string; kind: string; brief: string }) {
    reportSaveStatus("saving", "project", "Creating project...");
    try {
      const answer = await api.createProject(input);
      const id = typeof answer === "string" ? answer : String((answer as { id?: unknown } | null)?.id ?? "");
      showProjectView();
      await sync.onChanged(undefined, id, null);
      // The refresh returns to document mode; a new project opens on its brief.
      showProjectView();
      reportSaveStatus("saved", "project", "Created project");
    } catch (error) {
      log("Could not create project", error);
      reportSaveStatus("error", "project", "Could not create project");
    }
  }

  async function exploreSample() {
    reportSaveStatus("saving", "project", "Loading sample project...");
    try {
      const { projectId } = await api.createSampleProject();
      showProjectView();
      await sync.onChanged(undefined, projectId, null);
      showProjectView();
      reportSaveStatus("saved", "project", "Sample project ready");
    } catch (error) {
      log("Could not load sample project", error);
      reportSaveStatus("error", "project", "Could not load sample project");
    }
  }

  /**
   * "Keep editing" after a conflict: the local text becomes a document of its own beside the
   * open one. The new document is made empty by the service, so its content is saved right
   * after; without that the user's version would be lost.
   */
  async function keepConflictCopy(copy: { title: string; contentJson: unknown; contentText: string }) {
    const owner = project();
    if (!owner) return;
    const open = openDocument(state().projects, state().selection);
    const parent = nodeOf(owner, open?.parentId ?? null);
    const parentId = parent && !parent.systemRole ? parent.id : null;
    reportSaveStatus("saving", "document", "Keeping your version...");
    try {
      const id = await tree.createDocumentOrQueue({ projectId: owner.id, parentId, title: copy.title });
      const content = { documentId: id, contentJson: copy.contentJson, contentText: copy.contentText };
      // A copy made offline has no id the service knows: its text waits beside its create.
      if (isLocalId(id)) await tree.parkContentOfLocalDocument(content);
      else if (!(await api.saveDocumentContent(content)).ok) throw new Error("the new document was changed before its content arrived");
      await sync.onChanged(id, owner.id, state().selection.folderId);
      reportSaveStatus("saved", "document", "Kept your version as a new document");
    } catch (error) {
      log("Could not keep the conflicting version", error);
      reportSaveStatus("error", "document", "Could not keep your version");
    }
  }

  // ---- Cards: the open tab decides the kind.

  const cardRoutes = {
    characters: { create: api.createCharacter, remove: (id: Id) => api.deleteCharacter(id), removeMany: api.deleteCharacters },
    locations: { create: api.createLocation, remove: (id: Id) => api.deleteLocation(id), removeMany: api.deleteLocations },
    periods: { create: api.createPeriod, remove: (id: Id) => api.deletePeriods([id]), removeMany: api.deletePeriods },
    "story-bible": {
      create: (id: Id) => api.createCharterItem(id, "watchlist"),
      remove: (id: Id) => api.deleteCharterItem(id),
      removeMany: api.deleteCharterItems,
    },
    bibliography: {
      create: api.createBibliographyItem,
      remove: (id: Id) => api.deleteBibliographyItem(id),
      removeMany: async (ids: Id[]) => {
        for (const id of ids) await api.deleteBibliographyItem(id);
      },
    },
  } satisfies Record<CardTab, unknown>;

  const listKeyOf = (tab: CardTab) => cardKindTable.find((row) => row.tab === tab)!.listKey;

  async function createCard(tab: CardTab) {
    const owner = project();
    if (!owner) return;
    try {
      const id = await cardRoutes[tab].create(owner.id);
      await sync.refreshProjectView();
      useCardListStore.getState().selectCard(id);
    } catch (error) {
      log("Could not create card", error);
      await sync.resyncWorkspace();
    }
  }

  async function deleteCards(tab: CardTab, ids: Id[], one = false) {
    const owner = project();
    if (!owner || ids.length === 0) return;
    sync.applyOptimistic((projects) => removeCardsOptimistic(projects, owner.id, listKeyOf(tab), ids));
    const cards = useCardListStore.getState();
    if (cards.selectedCardId !== null && ids.includes(cards.selectedCardId)) cards.selectCard(null);
    if (!one) {
      cards.setSelectedCardIds([]);
      cards.setSelectionAnchor(null);
    }
    try {
      await (one ? cardRoutes[tab].remove(ids[0]) : cardRoutes[tab].removeMany(ids));
      await sync.refreshProjectView();
    } catch (error) {
      log(one ? "Could not delete card" : "Could not delete cards", error);
      await sync.resyncWorkspace();
    }
  }

  async function reorderCards(projectId: Id, key: CardListKey, kind: string, ids: Id[]) {
    sync.applyOptimistic((projects) => reorderCardsOptimistic(projects, projectId, key, ids));
    try {
      await api.reorderCards({ kind, ids });
    } catch (error) {
      log("Could not reorder cards", error);
      await sync.resyncWorkspace();
    }
  }

  return {
    /** The refresh after a change made elsewhere (an import, a replace, the Trash). */
    changed: (documentId?: Id | null, projectId?: Id | null, folderId?: Id | null) => sync.onChanged(documentId, projectId, folderId),
    resync: () => sync.resyncWorkspace(),
    createDocument: (parentId: Id | null) => createNode("document", parentId),
    createFolder: (parentId: Id | null) => createNode("folder", parentId),
    rename,
    duplicate,
    trash,
    move,
    removeDocuments,
    moveDocuments,
    removeProject,
    removeProjectWithConfirm,
    reorderProjects,
    createProject,
    exploreSample,
    keepConflictCopy,
    createCard,
    deleteCard: (tab: CardTab, id: Id) => deleteCards(tab, [id], true),
    deleteCards: (tab: CardTab, ids: Id[]) => deleteCards(tab, ids),
    reorderCards,
  };
}
