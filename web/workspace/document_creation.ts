// Where the project sidebar creates a document, and whether the Documents pane shows a pending
// row for it meanwhile. The refusal at system folders and the statuses are the workspace
// actions'; these are the sidebar's own choices.
import type { Id } from "@/api/model";
import { isSystemFolder, type TreeEntry, type TreeNode } from "./document_tree";

/** The open document's parent while the document is listed in the pane, else the selected folder. */
export function creationParent(entries: readonly TreeEntry[], openDocumentId: Id | null, selectedFolderId: Id | null): Id | null {
  const listed = entries.find((entry) => entry.kind === "document" && entry.node.id === openDocumentId);
  return listed?.kind === "document" ? listed.node.parentId : selectedFolderId;
}

/**
 * A pending row stands in the pane while a document is created where the pane shows it: in the
 * selected folder (the root when none) or in a section listed there, never in a system folder.
 */
export function showsPendingRow(
  parentId: Id | null,
  selectedFolderId: Id | null,
  entries: readonly TreeEntry[],
  nodes: readonly TreeNode[],
): boolean {
  const listed = parentId === selectedFolderId || entries.some((entry) => entry.kind === "section" && entry.folder.id === parentId);
  const parent = nodes.find((node) => node.id === parentId);
  return listed && !(parent && isSystemFolder(parent));
}

/** The window's New Document key: Ctrl+N here, Cmd+N as the menu sends it. */
export function isNewDocumentKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">): boolean {
  return (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "n";
}
