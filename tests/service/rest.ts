// The REST half of the stand-in service: every "/api/v1/" route the page calls, answered from
// one user's data in memory (optionally kept in a file), plus test controls under "/__standin/"
// (a path the page never uses) and the same controls as a TypeScript API.
//
// Each resource registers its routes from its own module in rest/, grouped as the page's route
// table groups them; the shared data and its lookups are rest/store.ts, what answers show is
// rest/views.ts, and the request wrapper (recording, faults, the token check) is rest/route.ts.
// A new resource gets a module of its own with an add…Routes(route, store) registered below.
import { addAiRoutes } from "./rest/ai";
import { addAnnotationRoutes } from "./rest/annotations";
import { addAnnouncementRoutes } from "./rest/announcements";
import { addAskRoutes } from "./rest/ask";
import { addCardRoutes } from "./rest/cards";
import { addChatRoutes } from "./rest/chat";
import { addChecklistAndGoalRoutes } from "./rest/checklist_goals";
import { addContentRoutes } from "./rest/content";
import { addControlRoutes, makeControls, type RestControls } from "./rest/controls";
import { addDocumentRoutes } from "./rest/documents";
import { addDropboxRoutes } from "./rest/dropbox";
import { addFeedbackRoutes } from "./rest/feedback";
import { addImportExportRoutes } from "./rest/import_export";
import { addProjectRoutes } from "./rest/projects";
import { addReleaseRoutes } from "./rest/releases";
import { RouteTable } from "./rest/route";
import { addSettingsRoutes } from "./rest/settings";
import { addThreadRoutes } from "./rest/threads";
import { RestStore, type RestOptions } from "./rest/store";
import { addTrashRoutes } from "./rest/trash";
import { addUsageRoutes } from "./rest/usage";
import { addVersionRoutes } from "./rest/versions";
import type { Router } from "./server";

export type { FaultRule, RecordedCall } from "./rest/route";
export type { OtherDeviceWrite, RestControls, SeedNode, SeedProject, SeedSpec } from "./rest/controls";
export type { RestOptions } from "./rest/store";
export type { ChatStreamRecord } from "./rest/chat";

export function addRestRoutes(router: Router, options: RestOptions = {}): RestControls {
  const store = new RestStore(options);
  const table = new RouteTable(router, store, options.authorize ?? ((token: string) => token !== ""));
  const { route } = table;

  addContentRoutes(route, store);
  addVersionRoutes(route, store);
  addDocumentRoutes(route, store);
  addAnnotationRoutes(route, store);
  addProjectRoutes(route, store);
  addCardRoutes(route, store);
  addChecklistAndGoalRoutes(route, store);
  addTrashRoutes(route, store);
  addSettingsRoutes(route, store);
  addAnnouncementRoutes(route, store);
  addAiRoutes(route, store);
  addChatRoutes(route, store);
  addThreadRoutes(route, store);
  addAskRoutes(route, store);
  addUsageRoutes(route, store);
  // Routes other parts of the page reach through the fetch proxy
  addFeedbackRoutes(route, store);
  addImportExportRoutes(route, store);
  addDropboxRoutes(route, store);
  // The desktop program's updater, which needs no account
  addReleaseRoutes(route, store);

  const controls = makeControls(store, table);
  addControlRoutes(router, controls);
  return controls;
}
