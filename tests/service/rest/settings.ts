// The user's settings document, the document in focus, and the service's announcements.
import { refuse, v1 } from "./request";
import type { Route } from "./route";
import type { RestStore } from "./store";
import { announcementView } from "./views";

export function addSettingsRoutes(route: Route, store: RestStore): void {
  route("PUT", `${v1}/settings`, (_request, body) => {
    if (!body.settings || typeof body.settings !== "object") refuse(400, "settings must be an object.");
    store.state.settings = body.settings;
    return { settings: store.state.settings };
  });

  route("PUT", `${v1}/focus`, (_request, body) => {
    store.state.focus = { documentId: typeof body.documentId === "string" ? body.documentId : null, at: store.now() };
    return { ok: true };
  });

  route("GET", `${v1}/announcements`, () => ({
    announcements: store.state.announcements.filter((a) => !a.hidden).map(announcementView),
  }));

  route("POST", `${v1}/announcements`, (_request, body) => {
    const ids = body.action === "read" ? (Array.isArray(body.ids) ? body.ids : []) : [body.id];
    const flag = ({ read: "read", dismiss: "dismissed", hide: "hidden" } as const)[String(body.action) as "read"];
    if (!flag) refuse(400, "Unknown announcement action.");
    for (const a of store.state.announcements) if (ids.includes(a.id)) a[flag] = true;
    return { ok: true };
  });
}
