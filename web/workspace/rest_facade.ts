// The workspace's service calls as the app makes them: the REST routes, the session refresh
// and the automatic Dropbox backup, which goes through the page's own fetch (the fetch proxy
// carries it to the service) and whose answer nobody reads.
import { refreshSessionToken } from "@/api/client";
import { renameDocumentOrQueue } from "@/api/offline_queue";
import * as routes from "@/api/routes";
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
 * The tree changes of the sidebar and the workspace. Only a rename can wait on the device (and
 * only while queueing is on); every other call goes straight to the service. A failure is the
 * caller's to report.
 */
export const workspaceTree = {
  createDocumentOrQueue: (input: { projectId: string; parentId: string | null; title?: string }) =>
    routes.createTreeDocument({ ...input, title: input.title ?? "Untitled" }),
  createFolderOrQueue: (input: { projectId: string; parentId: string | null }) => routes.createTreeFolder({ ...input, title: "Untitled" }),
  renameDocumentOrQueue,
  trashDocumentOrQueue: (documentId: string) => routes.trashDocument(documentId),
  moveDocumentsOrQueue: (input: { documentIds: string[]; parentId: string | null }) => routes.moveDocuments(input),
  reorderDocumentsOrQueue: (input: { documentIds: string[]; targetDocumentId: string }) => routes.reorderDocuments(input),
};
export type WorkspaceTree = typeof workspaceTree;
