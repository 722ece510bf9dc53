// The user's settings document and the document in focus.
import { refuse, v1 } from "./request";
import type { Route } from "./route";
import type { RestStore } from "./store";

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
}
