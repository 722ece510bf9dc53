// What the user sends from the feedback dialog, kept so a test can read it.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import type { RestStore } from "./store";

export function addFeedbackRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/feedback`, (_request, body) => {
    if (!["bug", "idea", "confusing", "other"].includes(String(body.type))) refuse(400, "Unknown feedback type.");
    if (text(body.message).trim() === "") refuse(400, "The message is empty.");
    store.state.feedback.push(body);
    return { ok: true, delivered: true };
  });
}
