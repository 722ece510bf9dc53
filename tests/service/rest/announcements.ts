// The service's news: the user's announcements and what the user did with each (read,
// dismissed, hidden). A hidden one is never listed again.
import { refuse, v1 } from "./request";
import type { Route } from "./route";
import type { RestStore } from "./store";
import { announcementView } from "./views";

const actionFlags = { read: "read", dismiss: "dismissed", hide: "hidden" } as const;

export function addAnnouncementRoutes(route: Route, store: RestStore): void {
  route("GET", `${v1}/announcements`, () => ({
    announcements: store.state.announcements.filter((a) => !a.hidden).map(announcementView),
  }));

  route("POST", `${v1}/announcements`, (_request, body) => {
    const action = String(body.action);
    if (!Object.hasOwn(actionFlags, action)) refuse(400, "Unknown announcement action.");
    const flag = actionFlags[action as keyof typeof actionFlags];
    const ids = action === "read" ? (Array.isArray(body.ids) ? body.ids : refuse(400, "ids must be a list.")) : [body.id];
    for (const a of store.state.announcements) if (ids.includes(a.id)) a[flag] = true;
    return { ok: true };
  });
}
