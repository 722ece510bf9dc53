// Dragging in the project sidebar, as plain state and rules: which documents a drag takes, which
// place a hover marks (before a row, inside a folder, the project root, the end of the list),
// what a drop there moves them to, and where a dragged project or card lands among the others.
import type { Id } from "@/api/model";
import type { MoveTarget } from "./document_tree";

export interface DocumentDrag {
  ids: Id[];
  /** The row before which a drop would insert. */
  beforeId: Id | null;
  /** The folder inside which a drop would land. */
  insideId: Id | null;
  rootZone: boolean;
  endZone: boolean;
}

export const noDrag: DocumentDrag = { ids: [], beforeId: null, insideId: null, rootZone: false, endZone: false };

/** A row's drag takes the whole selection when the row is part of it, else the row alone. */
export function draggedIds(rowId: Id, selectedIds: readonly Id[]): Id[] {
  return selectedIds.includes(rowId) ? [...selectedIds] : [rowId];
}

/** One marked place at a time. */
export type DropPlace = { beforeId: Id } | { insideId: Id } | { rootZone: true } | { endZone: true };

export function hoverOver(drag: DocumentDrag, place: DropPlace): DocumentDrag {
  return { ...drag, beforeId: null, insideId: null, rootZone: false, endZone: false, ...place };
}

/** Over a tree folder, its upper 40 % drops before it and the rest inside it. */
export function treeFolderPlace(folderId: Id, offsetY: number, height: number): DropPlace {
  return offsetY < height * 0.4 ? { beforeId: folderId } : { insideId: folderId };
}

/** A drop on a tree folder goes where the hover marked: inside it, or else before it. */
export function treeFolderMove(drag: DocumentDrag, folderId: Id): MoveTarget {
  return drag.insideId === folderId ? { parentId: folderId } : { targetDocumentId: folderId };
}

/**
 * Where the Documents pane takes a drop into the selected folder: the header while the list shows
 * no documents, the end zone below them otherwise; a system folder takes none.
 */
export function folderDropZone(listsDocuments: boolean, inSystemFolder: boolean): "header" | "end" | null {
  if (inSystemFolder) return null;
  return listsDocuments ? "end" : "header";
}

/** A project drag: the dragged project and the one it would go before ("end": after the last). */
export type ProjectDrag = { id: Id; before: Id | "end" | null };

/** Over a project row, the upper half drops before it and the lower half before the next one. */
export function projectDropBefore(projectIds: readonly Id[], overId: Id, lowerHalf: boolean): Id | "end" {
  if (!lowerHalf) return overId;
  return projectIds[projectIds.indexOf(overId) + 1] ?? "end";
}

/** The order after the drop; null when it is the order there was. */
export function reorderedProjects(projectIds: readonly Id[], draggedId: Id, before: Id | "end" | null): Id[] | null {
  // Let go over its own row's upper half, a project stays where it was.
  if (before === draggedId) return null;
  const order = projectIds.filter((id) => id !== draggedId);
  const at = before === "end" || before === null ? -1 : order.indexOf(before);
  order.splice(at === -1 ? order.length : at, 0, draggedId);
  return order.join() === projectIds.join() ? null : order;
}

/**
 * The listed cards' order after a drop before or (in the row's lower half) after `target`, or at
 * the end; null when the card is dropped on itself.
 */
export function cardOrderAfterDrop(listedIds: readonly Id[], movingId: Id, target: Id | "end", after: boolean): Id[] | null {
  if (movingId === target) return null;
  const order = listedIds.filter((id) => id !== movingId);
  const at = target === "end" ? order.length : order.indexOf(target) + (after ? 1 : 0);
  order.splice(at, 0, movingId);
  return order;
}
