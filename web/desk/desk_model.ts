// What the editorial desk derives from the project and the open document, without React: its
// routes, the selection's common status, the checklist and note counts, the cards that name a
// document, the statistics it shows and the active goal. The views only render these.

import type { Annotation, Character, ChecklistItem, DocumentNode, Id, Location, Period, Project, WritingGoal } from "@/api/model";
import { parseJsonField } from "@/cards/card_model";
import { isClosedState } from "@/cards/story_vocabulary";
import { readingStats, sumTextStats, textReadingStats, type ReadingStats } from "@/editor/document/text_metrics";

export type DeskMode = "document" | "projectBrief";

export type DeskView = "index" | "document" | "summary" | "notes" | "checklist" | "stats" | "goal";
export type DeskRoute = { view: DeskView } | { view: "checklist-item"; itemId: Id };

export const deskBackTarget = (route: DeskRoute): DeskRoute =>
  route.view === "checklist-item" ? { view: "checklist" } : { view: "index" };

/** Views that need one document; with several selected the desk shows its index instead. */
export function effectiveRoute(route: DeskRoute, multi: boolean): DeskRoute {
  return multi && (route.view === "notes" || route.view === "goal") ? { view: "index" } : route;
}

export interface SelectedDocument {
  id: Id;
  status: string;
}

/** Stable for the same documents in the same states, whatever order they were picked in. */
export function selectionSignature(selected: readonly SelectedDocument[]): string {
  return selected
    .map(({ id, status }) => `${id}:${status}`)
    .sort()
    .join(",");
}

/** The status every selected document shares, or null for a mixed (or empty) selection. */
export function commonStatus(selected: readonly SelectedDocument[]): string | null {
  const first = selected[0]?.status;
  return first !== undefined && selected.every((entry) => entry.status === first) ? first : null;
}

export const openChecklistItems = (project: Project | null): ChecklistItem[] =>
  (project?.checklistItems ?? []).filter((item) => !isClosedState(item.state));

export const closedChecklistItems = (project: Project | null): ChecklistItem[] =>
  (project?.checklistItems ?? []).filter((item) => isClosedState(item.state));

export const documentNotes = (project: Project | null, documentId: Id | null | undefined): Annotation[] =>
  documentId ? (project?.annotations ?? []).filter((note) => note.documentId === documentId) : [];

export const openNoteCount = (notes: readonly Annotation[]): number => notes.filter((note) => note.state === "open").length;

/** "0 open notes", "1 open note", "2 open notes": fixed English. */
export const openNotesHeading = (count: number): string => `${count} open note${count === 1 ? "" : "s"}`;

const briefTitles = new Set(["Project Brief", "Story Sketch"]);

/** The document part of a checklist row's meta line; null for an item of no document. */
export function checklistDocumentLabel(item: Pick<ChecklistItem, "document">): "brief" | "project" | string {
  const title = item.document?.title;
  if (typeof title !== "string") return "project";
  return briefTitles.has(title) ? "brief" : title;
}

const namesDocument = (card: { sourceDocumentsJson?: string | null }, documentId: Id) => {
  const sources = parseJsonField<unknown>(card.sourceDocumentsJson, []);
  return Array.isArray(sources) && sources.includes(documentId);
};

export interface DocumentCards {
  characters: Character[];
  locations: Location[];
  periods: Period[];
}

/** The cards this document is a source of; a card that only quotes it elsewhere is not listed. */
export function documentCards(project: Project | null, documentId: Id | null | undefined): DocumentCards {
  if (!project || !documentId) return { characters: [], locations: [], periods: [] };
  return {
    characters: (project.characters ?? []).filter((card) => namesDocument(card, documentId)),
    locations: (project.locations ?? []).filter((card) => namesDocument(card, documentId)),
    periods: (project.periods ?? []).filter((card) => namesDocument(card, documentId)),
  };
}

const isSystemNode = (node: DocumentNode) => node.parentId === null && briefTitles.has(node.title);

/** The manuscript's statistics: no material, no brief. */
export function projectStats(project: Project | null): ReadingStats {
  const counted = (project?.documents ?? []).filter((node) => node.status !== "material" && !isSystemNode(node) && node.stats);
  return readingStats(sumTextStats(counted.map((node) => node.stats)));
}

export function deskStats(stats: ReadingStats | undefined, document: DocumentNode | null): ReadingStats {
  if (stats) return stats;
  if (document?.stats) return readingStats(document.stats);
  return textReadingStats("");
}

export function activeGoal(mode: DeskMode, project: Project | null, target: DocumentNode | null): WritingGoal | null {
  if (mode === "projectBrief") return project?.writingGoals.find((goal) => goal.scope === "project" && goal.state === "active") ?? null;
  return target?.writingGoals?.find((goal) => goal.scope === "document" && goal.state === "active") ?? null;
}

/** Numbers in the runtime's own format; anything else as it is, a missing count as 0. */
export function formatDeskNumber(value: unknown): string {
  if (value === null || value === undefined) return (0).toLocaleString();
  return typeof value === "number" ? value.toLocaleString() : String(value);
}
