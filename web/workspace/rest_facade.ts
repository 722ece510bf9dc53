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
