// Notes on a stretch of a document's text: made, edited or resolved, and deleted.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import type { RestStore } from "./store";

export function addAnnotationRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/documents/:id/annotations`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    const { rangeFrom, rangeTo, quote, body: note } = body;
    if (typeof rangeFrom !== "number" || typeof rangeTo !== "number") refuse(400, "rangeFrom and rangeTo are required.");
    const id = store.newId("ann");
    p.annotations.push({ id, documentId: node.id, rangeFrom, rangeTo, quote: text(quote), body: text(note), state: "open" });
    store.touch(p);
    return { id };
  });

  route("PATCH", `${v1}/annotations/:id`, (request, body) => {
    const found = store.findItem("annotations", request.params.id) ?? refuse(404, "Annotation not found.");
    if (body.body !== undefined) found.item.body = text(body.body);
    if (body.state !== undefined) {
      if (!["open", "resolved", "ignored"].includes(String(body.state))) refuse(400, "Unknown annotation state.");
      found.item.state = body.state;
    }
    store.touch(found.project);
    return { ok: true, annotation: found.item };
  });

  route("DELETE", `${v1}/annotations/:id`, (request) => {
    const found = store.findItem("annotations", request.params.id) ?? refuse(404, "Annotation not found.");
    found.project.annotations = found.list.filter((a) => a !== found.item);
    store.touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });
}
