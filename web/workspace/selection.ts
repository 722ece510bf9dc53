// The workspace's selection model as plain data and functions: which project, folder and
// document are open, the multi-selection with its anchor, the project view and its tab, and
// how each sidebar gesture changes them. The component only stores the record these return.

import type { DraftPrompt } from "@/ai/quorvel_chat";
import type { DocumentNode, Id, Project } from "@/api/model";
import { flattenTree, isFolder, isSystemDocument, nodeAndDescendants } from "./document_tree";

export const projectTabs = ["brief", "characters", "locations", "periods", "story-bible", "bibliography"] as const;
export type ProjectTab = (typeof projectTabs)[number];
export type SelectionMode = "document" | "project";

export const isProjectTab = (value: unknown): value is ProjectTab =>
  typeof value === "string" && (projectTabs as readonly string[]).includes(value);

/** The tab that a system folder opens in place of listing its documents. */
export const systemRoleTabs: Record<string, ProjectTab> = {
  characters: "characters",
  locations: "locations",
  periods: "periods",
  charter: "story-bible",
  sources: "bibliography",
};

export interface RevealRequest {
  key: number;
  documentId: Id;
  excerpt?: string;
  hold?: boolean;
  query?: string;
  ordinal?: number;
  caseSensitive?: boolean;
  onComplete?: (found: boolean) => void;
}

export interface GoalRequest {
  key: number;
  scope: "project" | "document";
  documentId?: Id;
}

export interface SelectionState {
  projectId: Id | null;
  folderId: Id | null;
  documentId: Id | null;
  selectedDocumentIds: Id[];
  anchorId: Id | null;
  selectionMode: SelectionMode;
  projectTab: ProjectTab;
  selectedText: string;
  revealRequest: RevealRequest | null;
  goalRequest: GoalRequest | null;
  /** Owned by the AI panel; the workspace only hands it over and clears it. */
  draftPrompt: DraftPrompt | null;
  aiPanelOpen: boolean;
}

/** The hand-off an editor request makes; a field of the wrong type counts as not given. */
export function draftPromptOf(text: string, options: unknown, now: number): DraftPrompt {
  const given = (typeof options === "object" && options !== null ? options : {}) as Record<string, unknown>;
  const textOf = (value: unknown) => (typeof value === "string" ? value : null);
  return {
    key: now,
    text,
    displayText: textOf(given.displayText),
    selectedText: textOf(given.selectedText),
    autoSend: typeof given.autoSend === "boolean" ? given.autoSend : true,
    reviewWithMemory: given.reviewWithMemory === true,
    language: textOf(given.language),
  };
}

// ---- Derived values

export const isVisibleDocument = (node: DocumentNode): boolean => node.nodeKind === "document" && !isSystemDocument(node);

export function currentProject(projects: readonly Project[], projectId: Id | null): Project | null {
  return projects.find((project) => project.id === projectId) ?? projects[0] ?? null;
}

/** The first visible document in reading order under a folder (null: the root). */
export function firstDocumentUnder(project: Project | null, folderId: Id | null): DocumentNode | null {
  if (!project) return null;
  for (const entry of flattenTree(project.documents, folderId)) {
    if (entry.kind === "document" && isVisibleDocument(entry.node)) return entry.node;
  }
  return null;
}

/** The first visible document in list order, wherever it stands. */
export function firstVisibleDocument(project: Project | null): DocumentNode | null {
  return project?.documents.find(isVisibleDocument) ?? null;
}

export function briefDocument(project: Project | null): DocumentNode | null {
  return project?.documents.find(isSystemDocument) ?? null;
}

export function openDocument(projects: readonly Project[], selection: SelectionState): DocumentNode | null {
  const project = currentProject(projects, selection.projectId);
  if (!project) return null;
  if (selection.selectionMode === "project") return briefDocument(project);
  const node = project.documents.find((candidate) => candidate.id === selection.documentId);
  if (node && isVisibleDocument(node)) return node;
  return firstDocumentUnder(project, selection.folderId);
}

export function selectedDocuments(projects: readonly Project[], selection: SelectionState): DocumentNode[] {
  if (selection.selectionMode !== "document") return [];
  const project = currentProject(projects, selection.projectId);
  if (!project) return [];
  const ids = new Set(selection.selectedDocumentIds);
  return project.documents.filter((node) => ids.has(node.id) && isVisibleDocument(node));
}

export type BriefState = "empty" | "draft" | "final";

export function briefState(project: Project | null): BriefState {
  const brief = briefDocument(project);
  if (!brief || !brief.preview) return "empty";
  return brief.status === "canon" ? "final" : "draft";
}

// ---- Start and restore

/** Before anything is restored: the first project and its first visible document. */
export function initialSelection(projects: readonly Project[]): SelectionState {
  const project = projects[0] ?? null;
  const document = firstVisibleDocument(project);
  return {
    projectId: project?.id ?? null,
    folderId: null,
    documentId: document?.id ?? null,
    selectedDocumentIds: document ? [document.id] : [],
    anchorId: document?.id ?? null,
    selectionMode: "document",
    projectTab: "brief",
    selectedText: "",
    revealRequest: null,
    goalRequest: null,
    draftPrompt: null,
    aiPanelOpen: false,
  };
}

export const workspaceSelectionKey = "quorvel.workspace.selection.v1";

export interface WorkspaceSelection {
  projectId: Id | null;
  documentId: Id | null;
  folderId: Id | null;
  selectionMode: SelectionMode;
  projectTab: ProjectTab;
}

export function storedSelectionOf(selection: SelectionState): WorkspaceSelection {
  const { projectId, documentId, folderId, selectionMode, projectTab } = selection;
  return { projectId, documentId, folderId, selectionMode, projectTab };
}

/**
 * The remembered selection laid over the projects as they are now: whatever no longer exists
 * falls back to the first project, the project root, the first document under the folder, the
 * project's first document and finally the project view.
 */
export function restoreWorkspaceSelection(projects: readonly Project[], stored: unknown): SelectionState {
  const saved = stored !== null && typeof stored === "object" && !Array.isArray(stored) ? (stored as Partial<WorkspaceSelection>) : {};
  const project = projects.find((candidate) => candidate.id === saved.projectId) ?? projects[0] ?? null;
  const folder = project?.documents.find((node) => node.id === saved.folderId && isFolder(node)) ?? null;
  const savedDocument = project?.documents.find((node) => node.id === saved.documentId && isVisibleDocument(node));
  const document = savedDocument ?? firstDocumentUnder(project, folder?.id ?? null) ?? firstVisibleDocument(project);
  const selectionMode: SelectionMode = saved.selectionMode === "project" || !document ? "project" : "document";
  return {
    ...initialSelection(projects),
    projectId: project?.id ?? null,
    folderId: folder?.id ?? null,
    documentId: document?.id ?? null,
    selectedDocumentIds: document ? [document.id] : [],
    anchorId: document?.id ?? null,
    selectionMode,
    projectTab: isProjectTab(saved.projectTab) ? saved.projectTab : "brief",
  };
}

// ---- Gestures. Each clears the selected text and, unless said otherwise, the reveal and goal
// ---- requests and the draft prompt, and returns to document mode.

function documentModeBase(selection: SelectionState): SelectionState {
  return { ...selection, selectedText: "", revealRequest: null, goalRequest: null, draftPrompt: null, selectionMode: "document" };
}

function openOnly(selection: SelectionState, documentId: Id | null): SelectionState {
  return { ...selection, documentId, selectedDocumentIds: documentId ? [documentId] : [], anchorId: documentId };
}

export function selectProject(projects: readonly Project[], selection: SelectionState, projectId: Id): SelectionState {
  const project = projects.find((candidate) => candidate.id === projectId) ?? null;
  const document = firstDocumentUnder(project, null);
  return openOnly({ ...documentModeBase(selection), projectId, folderId: null }, document?.id ?? null);
}

/** The visible documents below a folder, depth-first. */
export function folderDocumentIds(project: Project, folderId: Id): Id[] {
  const byId = new Map(project.documents.map((node) => [node.id, node]));
  return nodeAndDescendants(project.documents, folderId).filter((id) => {
    const node = byId.get(id);
    return node !== undefined && id !== folderId && isVisibleDocument(node);
  });
}

/** All of group removed when all of it is selected, else all of it added. */
export function toggleGroup(selected: readonly Id[], group: readonly Id[]): Id[] {
  const chosen = new Set(selected);
  if (group.length > 0 && group.every((id) => chosen.has(id))) {
    const removed = new Set(group);
    return selected.filter((id) => !removed.has(id));
  }
  return [...selected, ...group.filter((id) => !chosen.has(id))];
}

export type FolderChoice = { kind: "tab"; tab: ProjectTab } | { kind: "selection"; selection: SelectionState };

export function selectFolder(projects: readonly Project[], selection: SelectionState, folderId: Id | null, additive = false): FolderChoice {
  const project = currentProject(projects, selection.projectId);
  const folder = folderId === null ? null : (project?.documents.find((node) => node.id === folderId) ?? null);
  if (folder?.systemRole) return { kind: "tab", tab: systemRoleTabs[folder.systemRole] ?? "brief" };
  const base = documentModeBase(selection);
  if (additive && project && folderId !== null) {
    const next = toggleGroup(base.selectedDocumentIds, folderDocumentIds(project, folderId));
    const first = next[0] ?? null;
    return { kind: "selection", selection: { ...base, selectedDocumentIds: next, documentId: first, anchorId: first } };
  }
  const document = firstDocumentUnder(project, folderId);
  return { kind: "selection", selection: openOnly({ ...base, folderId }, document?.id ?? null) };
}

/** The visible documents listed under the folder, from one end to the other, either way round. */
export function readingOrderRange(project: Project | null, folderId: Id | null, from: Id, to: Id): Id[] {
  const order = flattenTree(project?.documents ?? [], folderId).flatMap((entry) =>
    entry.kind === "document" && isVisibleDocument(entry.node) ? [entry.node.id] : [],
  );
  const start = order.indexOf(from);
  const end = order.indexOf(to);
  if (start === -1 || end === -1) return [to];
  return start <= end ? order.slice(start, end + 1) : order.slice(end, start + 1).reverse();
}

export function selectDocument(
  projects: readonly Project[],
  selection: SelectionState,
  id: Id,
  { additive = false, range = false }: { additive?: boolean; range?: boolean } = {},
): SelectionState {
  const base = documentModeBase(selection);
  if (range) {
    const project = currentProject(projects, selection.projectId);
    const from = selection.anchorId ?? selection.documentId ?? id;
    return { ...base, selectedDocumentIds: readingOrderRange(project, selection.folderId, from, id), documentId: id };
  }
  if (additive) {
    const wasSelected = selection.selectedDocumentIds.includes(id);
    const next = wasSelected ? selection.selectedDocumentIds.filter((other) => other !== id) : [...selection.selectedDocumentIds, id];
    return { ...base, selectedDocumentIds: next, documentId: wasSelected ? (next[0] ?? null) : id, anchorId: id };
  }
  return openOnly(base, id);
}

export function openProjectTab(selection: SelectionState, tab: ProjectTab = "brief"): SelectionState {
  return {
    ...documentModeBase(selection),
    selectionMode: "project",
    projectTab: tab,
    folderId: null,
    documentId: null,
    anchorId: null,
    selectedDocumentIds: [],
  };
}

/**
 * Back from a project tab to writing: the document that was open before, when it still
 * exists, else the first one under the selected folder.
 */
export function goHome(projects: readonly Project[], selection: SelectionState): SelectionState {
  const project = currentProject(projects, selection.projectId);
  const kept = project?.documents.find((node) => node.id === selection.documentId && isVisibleDocument(node));
  const document = kept ?? firstDocumentUnder(project, selection.folderId);
  return openOnly(documentModeBase(selection), document?.id ?? null);
}

/** Opens a document found elsewhere (a card, find results, evidence) in its own project. */
export function openDocumentById(
  projects: readonly Project[],
  selection: SelectionState,
  id: Id,
  parentHint: Id | null = null,
): SelectionState {
  const project = projects.find((candidate) => candidate.documents.some((node) => node.id === id));
  const node = project?.documents.find((candidate) => candidate.id === id);
  return openOnly(
    { ...documentModeBase(selection), projectId: project?.id ?? selection.projectId, folderId: node?.parentId ?? parentHint ?? null },
    id,
  );
}

export function openProjectGoal(selection: SelectionState, projectId: Id, now: number): SelectionState {
  return {
    ...selection,
    selectedText: "",
    projectId,
    folderId: null,
    selectionMode: "project",
    projectTab: "brief",
    revealRequest: null,
    goalRequest: { key: now, scope: "project" },
  };
}

export function openDocumentGoal(projects: readonly Project[], selection: SelectionState, id: Id, now: number): SelectionState {
  const project = projects.find((candidate) => candidate.documents.some((node) => node.id === id));
  const node = project?.documents.find((candidate) => candidate.id === id);
  if (!project || !node) return selection;
  const base = { ...selection, selectedText: "", projectId: project.id, selectionMode: "document" as const, revealRequest: null };
  const goalRequest: GoalRequest = { key: now, scope: "document", documentId: id };
  if (isFolder(node)) {
    const inFolder = flattenTree(project.documents, node.id).some(
      (entry) => entry.kind === "document" && entry.node.id === selection.documentId,
    );
    const documentId = inFolder ? selection.documentId : (firstDocumentUnder(project, node.id)?.id ?? null);
    return { ...base, folderId: node.id, documentId, selectedDocumentIds: [], goalRequest };
  }
  return { ...base, folderId: node.parentId, documentId: id, selectedDocumentIds: [id], goalRequest };
}
