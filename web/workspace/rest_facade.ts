// The workspace's service calls as the app makes them: the REST routes, the session refresh
// and the automatic Dropbox backup, which goes through the page's own fetch (the fetch proxy
// carries it to the service) and whose answer nobody reads.
import * as routes from "@/api/routes";
import { refreshSessionToken } from "@/signin/session";
import type { WorkspaceRest } from "./sync";

export const workspaceRest: WorkspaceRest = {
  fetchProject: routes.fetchProject,
  fetchProjects: routes.fetchProjects,
  fetchProjectPulse: routes.fetchProjectPulse,
  fetchDocumentPulse: routes.fetchDocumentPulse,
  reportFocusedDocument: routes.reportFocusedDocument,
  fetchDocumentContents: routes.fetchDocumentContents,
  refreshSessionToken,
  requestAutoBackup: (projectId) =>
    fetch("/api/v1/dropbox/auto-backup", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ projectId }),
    }),
};

/**
 * The tree changes of the sidebar and the workspace. Until the device queue exists every call
 * goes straight to the service; a failure is the caller's to report.
 */
export const workspaceTree = {
  createDocumentOrQueue: (input: { projectId: string; parentId: string | null; title?: string }) =>
    routes.createTreeDocument({ ...input, title: input.title ?? "Untitled" }),
  createFolderOrQueue: (input: { projectId: string; parentId: string | null }) =>
    routes.createTreeFolder({ ...input, title: "Untitled" }),
  renameDocumentOrQueue: (documentId: string, title: string) => routes.renameDocument(documentId, title),
  trashDocumentOrQueue: (documentId: string) => routes.trashDocument(documentId),
  moveDocumentsOrQueue: (input: { documentIds: string[]; parentId: string | null }) => routes.moveDocuments(input),
  reorderDocumentsOrQueue: (input: { documentIds: string[]; targetDocumentId: string }) => routes.reorderDocuments(input),
};
export type WorkspaceTree = typeof workspaceTree;
