// The rules of a project's tree of documents and folders, as pure functions over the node
// list the service sends: order, folders and system folders, the hidden brief documents, the
// reading order the workspace and the sidebar list, subtree and metric sums, and the edits the
// workspace applies to its project list before the service confirms them.
// The functions take any record with the fields they read, so callers keep their full types.

import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import { toInstant, type DocumentNode, type Project, type SystemRole } from "@/api/model";
import { sumDocumentMetrics, type DocumentMetrics } from "@/editor/document/text_metrics";

/** The fields of a `DocumentNode` that the tree reads. */
export type TreeNode = Pick<DocumentNode, "id" | "parentId" | "nodeKind" | "systemRole" | "title" | "sortOrder" | "createdAt"> & {
  metrics?: Partial<DocumentNode["metrics"]> | null;
};

interface CardKindNames {
  systemRole: SystemRole;
  cardKind: string;
  tab: string;
  pathSegment: string;
  listKey: string;
  /** The system folder's label, shown instead of its title. */
  label: MessageDescriptor;
  /** The lucide icon of the system folder. */
  icon: string;
}

/**
 * A card kind goes by five names that must stay in step: the project tab, the path segment of
 * its routes, its system folder's role, the card kind and the key of its list on a project.
 * Rows are in the system folders' fixed order.
 */
export const cardKindTable = [
  {
    systemRole: "characters",
    cardKind: "character",
    tab: "characters",
    pathSegment: "characters",
    listKey: "characters",
    label: msg`Characters`,
    icon: "users",
  },
  {
    systemRole: "locations",
    cardKind: "location",
    tab: "locations",
    pathSegment: "locations",
    listKey: "locations",
    label: msg`Locations`,
    icon: "map-pin",
  },
  {
    systemRole: "periods",
    cardKind: "period",
    tab: "periods",
    pathSegment: "periods",
    listKey: "periods",
    label: msg`Periods`,
    icon: "calendar-range",
  },
  {
    systemRole: "charter",
    cardKind: "charter",
    tab: "story-bible",
    pathSegment: "charter",
    listKey: "charterItems",
    label: msg`Charter`,
    icon: "scroll",
  },
  {
    systemRole: "sources",
    cardKind: "source",
    tab: "bibliography",
    pathSegment: "bibliography",
    listKey: "bibliographyItems",
    label: msg`Sources`,
    icon: "book-open",
  },
] as const satisfies ReadonlyArray<CardKindNames>;

export type CardKindRow = (typeof cardKindTable)[number];
export type CardListKey = CardKindRow["listKey"];

/** The row of a system role; none for a role outside the table (a plain folder icon). */
export function systemFolderInfo(role: string | null | undefined): CardKindRow | undefined {
  return cardKindTable.find((row) => row.systemRole === role);
}

/** The fixed order of system folders; a role outside the table sorts last. */
export function systemFolderRank(role: string | null | undefined): number {
  const index = cardKindTable.findIndex((row) => row.systemRole === role);
  return index === -1 ? cardKindTable.length : index;
}

const BRIEF_TITLES = new Set(["Project Brief", "Story Sketch"]);

export function compareTreeOrder(a: TreeNode, b: TreeNode): number {
  if (a.sortOrder !== b.sortOrder) return a.sortOrder - b.sortOrder;
  const left = toInstant(a.createdAt);
  const right = toInstant(b.createdAt);
  // An unreadable time cannot be ordered: it ties.
  return left === null || right === null ? 0 : left - right;
}

export const isFolder = (node: TreeNode): boolean => node.nodeKind === "folder";

export const isSystemFolder = (node: TreeNode): boolean => isFolder(node) && !!node.systemRole;

/** The project's brief: only at the root; edited in the project view, left out of statistics. */
export const isSystemDocument = (node: TreeNode): boolean => node.parentId === null && BRIEF_TITLES.has(node.title);

/** A brief title at any depth: the tree hides every such node, wherever it stands. */
export const isBriefTitle = (node: TreeNode): boolean => BRIEF_TITLES.has(node.title);

export function childNodes<N extends TreeNode>(nodes: readonly N[], parentId: string | null): N[] {
  return nodes.filter((node) => node.parentId === parentId && !isBriefTitle(node));
}

/** The id, then depth-first every id below it. */
export function nodeAndDescendants(nodes: readonly TreeNode[], id: string): string[] {
  const ids: string[] = [];
  const seen = new Set<string>();
  const visit = (current: string) => {
    // Guards against a parent loop in damaged data, which would otherwise never end.
    if (seen.has(current)) return;
    seen.add(current);
    ids.push(current);
    for (const child of childNodes(nodes, current)) visit(child.id);
  };
  visit(id);
  return ids;
}

export type TreeEntry<N extends TreeNode = TreeNode> =
  { kind: "document"; node: N; depth: number } | { kind: "section"; folder: N; depth: number; count: number };

/**
 * The reading order: at each level the documents first, then each folder as a section followed
 * at once by its own entries one level deeper. System folders and their contents never appear.
 */
export function flattenTree<N extends TreeNode>(nodes: readonly N[], parentId: string | null): TreeEntry<N>[] {
  const entries: TreeEntry<N>[] = [];
  const seen = new Set<string | null>();
  const level = (parent: string | null, depth: number) => {
    if (seen.has(parent)) return;
    seen.add(parent);
    const children = childNodes(nodes, parent).filter((node) => !isSystemFolder(node));
    for (const node of children) if (!isFolder(node)) entries.push({ kind: "document", node, depth });
    for (const folder of children) {
      if (!isFolder(folder)) continue;
      // Counts what the section shows: a hidden brief title inside the folder is not counted.
      const count = childNodes(nodes, folder.id).filter((node) => !isFolder(node)).length;
      entries.push({ kind: "section", folder, depth, count });
      level(folder.id, depth + 1);
    }
  };
  level(parentId, 0);
  return entries;
}

/** The metrics of everything under a folder, a subfolder counting as its own sum. */
export function folderMetrics(nodes: readonly TreeNode[], folderId: string): DocumentMetrics {
  const sum = (id: string, seen: Set<string>): DocumentMetrics => {
    seen.add(id);
    return sumDocumentMetrics(
      childNodes(nodes, id)
        .filter((child) => !seen.has(child.id))
        .map((child) => (isFolder(child) ? sum(child.id, seen) : child.metrics)),
    );
  };
  return sum(folderId, new Set());
}

// ---- Optimistic edits of the workspace's project list. Each returns a new list and leaves
// ---- every other project untouched.

/** The fields of a `Project` that the tree edits read. */
export type TreeProject<N extends TreeNode = TreeNode> = Pick<Project, "id"> & {
  documents: N[];
  annotations?: Array<{ documentId: string }>;
};

type CardProject = Pick<Project, "id"> & Partial<Record<CardListKey, Array<{ id: string; sortOrder?: number }>>>;

function updateProject<P extends { id: string }>(projects: readonly P[], projectId: string, edit: (project: P) => P): P[] {
  return projects.map((project) => (project.id === projectId ? edit(project) : project));
}

export function removeDocumentsOptimistic<P extends TreeProject>(projects: readonly P[], projectId: string, ids: readonly string[]): P[] {
  const removed = new Set(ids);
  return updateProject(projects, projectId, (project) => ({
    ...project,
    documents: project.documents.filter((node) => !removed.has(node.id)),
    ...(project.annotations && {
      annotations: project.annotations.filter((annotation) => !removed.has(annotation.documentId)),
    }),
  }));
}

export function removeCardsOptimistic<P extends CardProject>(
  projects: readonly P[],
  projectId: string,
  key: CardListKey,
  ids: readonly string[],
): P[] {
  const removed = new Set(ids);
  return updateProject(projects, projectId, (project) => ({
    ...project,
    [key]: (project[key] ?? []).filter((card) => !removed.has(card.id)),
  }));
}

/** The listed cards first in the given order, then the rest in their old order, renumbered from 0. */
export function reorderCardsOptimistic<P extends CardProject>(
  projects: readonly P[],
  projectId: string,
  key: CardListKey,
  ids: readonly string[],
): P[] {
  return updateProject(projects, projectId, (project) => {
    const cards = project[key] ?? [];
    const byId = new Map(cards.map((card) => [card.id, card]));
    const listed = [...new Set(ids)].flatMap((id) => byId.get(id) ?? []);
    const taken = new Set(listed.map((card) => card.id));
    const ordered = [...listed, ...cards.filter((card) => !taken.has(card.id))];
    return { ...project, [key]: ordered.map((card, sortOrder) => ({ ...card, sortOrder })) };
  });
}

export function removeProjectOptimistic<P extends { id: string }>(projects: readonly P[], id: string): P[] {
  return projects.filter((project) => project.id !== id);
}

/** Before a node (it takes that node's parent), or inside a folder (null: the root), at the end. */
export type MoveTarget = { targetDocumentId: string } | { parentId: string | null };

/**
 * Moves nodes as the sidebar's drag and drop does. Only top-most requested nodes move (their
 * subtrees come along); a move into its own subtree, into or out of a system folder's place,
 * or to a missing target changes nothing. Both old and new parents are renumbered from 0.
 */
export function moveDocumentsOptimistic<P extends TreeProject>(
  projects: readonly P[],
  projectId: string,
  ids: readonly string[],
  target: MoveTarget,
): P[] {
  const project = projects.find((candidate) => candidate.id === projectId);
  if (!project) return [...projects];
  const moved = moveNodes(project.documents, ids, target);
  if (!moved) return [...projects];
  return updateProject(projects, projectId, (current) => ({ ...current, documents: moved }));
}

function moveNodes<N extends TreeNode>(nodes: readonly N[], ids: readonly string[], target: MoveTarget): N[] | null {
  const sorted = [...nodes].sort(compareTreeOrder);
  const byId = new Map(sorted.map((node) => [node.id, node]));
  const requested = new Set(ids.filter((id) => byId.has(id)));

  const hasRequestedAncestor = (node: N) => {
    const seen = new Set<string>();
    for (let parent = node.parentId; parent !== null && !seen.has(parent); parent = byId.get(parent)?.parentId ?? null) {
      if (requested.has(parent)) return true;
      seen.add(parent);
    }
    return false;
  };
  const topMost = sorted.filter((node) => requested.has(node.id) && !hasRequestedAncestor(node));
  // System folders are made and placed by the service; a batch holding one moves nothing.
  if (topMost.length === 0 || topMost.some(isSystemFolder)) return null;

  const movedSet = new Set<string>();
  for (const node of topMost) for (const id of subtreeIds(sorted, node.id)) movedSet.add(id);

  let parentId: string | null;
  let beforeId: string | null = null;
  if ("targetDocumentId" in target) {
    const before = byId.get(target.targetDocumentId);
    if (!before || movedSet.has(before.id)) return null;
    parentId = before.parentId;
    // The same rule as the parent form: nothing is put into a system folder.
    const parent = parentId === null ? undefined : byId.get(parentId);
    if (parent && isSystemFolder(parent)) return null;
    beforeId = before.id;
  } else {
    parentId = target.parentId;
    if (parentId !== null) {
      const folder = byId.get(parentId);
      if (!folder || !isFolder(folder) || isSystemFolder(folder) || movedSet.has(folder.id)) return null;
    }
  }

  const topMostIds = new Set(topMost.map((node) => node.id));
  const changed = new Map<string, N>();
  const parents = new Set<string | null>([parentId, ...topMost.map((node) => node.parentId)]);
  for (const parent of parents) {
    const children = sorted.filter((node) => node.parentId === parent && !topMostIds.has(node.id));
    if (parent === parentId) {
      const at = beforeId === null ? children.length : children.findIndex((node) => node.id === beforeId);
      children.splice(at, 0, ...topMost);
    }
    children.forEach((node, sortOrder) => {
      changed.set(node.id, { ...node, sortOrder, parentId: topMostIds.has(node.id) ? parentId : node.parentId });
    });
  }
  return sorted.map((node) => changed.get(node.id) ?? node).sort(compareTreeOrder);
}

/** Every node below a node through the parent links, hidden ones included. */
function subtreeIds(nodes: readonly TreeNode[], id: string): Set<string> {
  const ids = new Set([id]);
  for (let grew = true; grew;) {
    grew = false;
    for (const node of nodes) {
      if (node.parentId !== null && ids.has(node.parentId) && !ids.has(node.id)) {
        ids.add(node.id);
        grew = true;
      }
    }
  }
  return ids;
}

// ---- The generation counter: every optimistic change and every resync bumps it; a load that
// ---- started under an older generation drops its answer.

export interface GenerationCounter {
  readonly current: number;
  /** Adds one and answers the new generation. */
  bump(): number;
  /** Whether nothing has bumped the counter since `generation` was read. */
  isCurrent(generation: number): boolean;
}

export function createGenerationCounter(): GenerationCounter {
  let current = 0;
  return {
    get current() {
      return current;
    },
    bump: () => ++current,
    isCurrent: (generation) => generation === current,
  };
}

/** Bumps the generation first, then sets the edited list, so that answers under way are dropped. */
export function applyOptimistic<P>(
  generation: GenerationCounter,
  setProjects: (update: (projects: P[]) => P[]) => void,
  edit: (projects: readonly P[]) => P[],
): void {
  generation.bump();
  setProjects((projects) => edit(projects));
}
