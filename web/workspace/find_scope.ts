// Which documents a project-wide search covers, and the search's own rules: the newest search
// wins, and a replace works on the matches as they stand when it runs.

import type { DocumentNode, FindResult, Id, Project, ReplaceOutcome } from "@/api/model";
import { isBriefTitle, nodeAndDescendants } from "./document_tree";

export type FindScope = "project" | "folder" | "selection";
export const FIND_OCCURRENCE_LIMIT = 50;
export const FIND_DEBOUNCE_MS = 250;

export function findScopeDocuments(project: Project | null, scope: FindScope, folderId: Id | null, selectedIds: Id[]): DocumentNode[] {
  if (!project) return [];
  const nodes = project.documents;
  const byId = new Map(nodes.map((node) => [node.id, node]));
  let candidates: Id[];
  if (scope === "folder" && folderId) candidates = nodeAndDescendants(nodes, folderId);
  else if (scope === "selection" && selectedIds.length > 0)
    candidates = selectedIds.flatMap((id) => (byId.get(id)?.nodeKind === "folder" ? nodeAndDescendants(nodes, id) : [id]));
  else candidates = nodes.map((node) => node.id);
  const seen = new Set<Id>();
  const documents: DocumentNode[] = [];
  for (const id of candidates) {
    const node = byId.get(id);
    if (!node || seen.has(id) || node.nodeKind !== "document") continue;
    // The brief is the project's own: searched with the project, not with a folder or a selection.
    if (scope !== "project" && isBriefTitle(node)) continue;
    seen.add(id);
    documents.push(node);
  }
  return documents;
}

/** A scope that cannot be used now falls back to the whole project. */
export function availableScope(scope: FindScope, folderId: Id | null, selectedIds: Id[]): FindScope {
  if (scope === "folder" && !folderId) return "project";
  if (scope === "selection" && selectedIds.length === 0) return "project";
  return scope;
}

export interface FoundDocument {
  document: DocumentNode;
  total: number;
  occurrences: (FindResult["occurrences"][number] & { excerpt?: string; ordinal?: number })[];
}

/** The service's results in its order, each with its tree node; one without a node is dropped. */
export function pairResults(results: FindResult[], documents: DocumentNode[]): FoundDocument[] {
  const byId = new Map(documents.map((node) => [node.id, node]));
  return results.flatMap((result) => {
    const document = byId.get(result.documentId);
    return document ? [{ document, total: result.total, occurrences: result.occurrences }] : [];
  });
}

export interface ReplaceDeps {
  /** Sends every editor's waiting typing, so the service holds the text as it is on screen. */
  flushEditors(): Promise<void>;
  find(documentIds: Id[]): Promise<FindResult[]>;
  replace(documentIds: Id[]): Promise<ReplaceOutcome>;
}

/**
 * Replace all on the text as it is now: typing sent first, the matches found again, and only the
 * documents that still match are rewritten. Answers null when nothing matches any more.
 */
export async function replaceCurrentMatches(scopeIds: Id[], deps: ReplaceDeps): Promise<ReplaceOutcome | null> {
  await deps.flushEditors();
  const current = await deps.find(scopeIds);
  const ids = current.filter((result) => result.total > 0).map((result) => result.documentId);
  if (ids.length === 0) return null;
  return deps.replace(ids);
}

/** Counts whole days since a deletion: "today", "yesterday", "{days} days ago". */
export function deletedDays(time: string | Date | null | undefined, now: number = Date.now()): number | null {
  const at = time instanceof Date ? time.getTime() : typeof time === "string" ? Date.parse(time) : NaN;
  if (!Number.isFinite(at)) return null;
  return Math.floor((now - at) / 86_400_000);
}
