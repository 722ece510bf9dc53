// The workspace's service calls as the app makes them: the REST routes, the session refresh
// and the automatic Dropbox backup, which goes through the page's own fetch (the fetch proxy
// carries it to the service) and whose answer nobody reads.
import { refreshSessionToken } from "@/api/client";
import * as queue from "@/api/offline_queue";
import { applyOfflineOps, readOfflineOverlay, type OfflineOverlay } from "@/api/offline_overlay";
import { flushPendingSaves, flushTreeOps } from "@/api/offline_replay";
import * as store from "@/api/offline_store";
import * as routes from "@/api/routes";
import { summarizeText } from "@/editor/document/text_metrics";
import type { WorkspaceOffline, WorkspaceRest } from "./sync";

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
 * The tree changes of the sidebar and the workspace. While queueing is on, a change that cannot
 * reach the service waits on the device (a create answers a "local:" id); any other failure is
 * the caller's to report.
 */
export const workspaceTree = {
  createDocumentOrQueue: (input: { projectId: string; parentId: string | null; title?: string }) => queue.createDocumentOrQueue(input),
  createFolderOrQueue: (input: { projectId: string; parentId: string | null; title?: string }) => queue.createFolderOrQueue(input),
  renameDocumentOrQueue: queue.renameDocumentOrQueue,
  trashDocumentOrQueue: queue.trashDocumentOrQueue,
  moveDocumentsOrQueue: queue.moveDocumentsOrQueue,
  reorderDocumentsOrQueue: (input: { documentIds: string[]; targetDocumentId: string }) => queue.reorderDocumentsOrQueue(input),
  parkContentOfLocalDocument: queue.parkContentOfLocalDocument,
};
export type WorkspaceTree = typeof workspaceTree;

/** The device store as the workspace uses it; drafts made offline get the summaries the tree shows. */
export const workspaceOffline: WorkspaceOffline = {
  mirrorProject: store.mirrorProject,
  patchMirroredDocument: store.patchMirroredDocument,
  readOfflineOverlay: async () => {
    const overlay = await readOfflineOverlay();
    if (!overlay) return null;
    for (const [id, draft] of overlay.documents) overlay.documents.set(id, { ...draft, ...summarizeText(draft.contentText) });
    return overlay;
  },
  applyOfflineOps: (projects, overlay) => applyOfflineOps(projects, overlay as OfflineOverlay),
  isNetworkError: store.isNetworkError,
  countPendingOfflineChanges: store.countPendingOfflineChanges,
  hasUnsavedTyping: store.hasUnsavedTyping,
  waitForSession: routes.waitForSession,
  flushTreeOps,
  flushPendingSaves,
  appendOfflineJournal: store.appendOfflineJournal,
};
