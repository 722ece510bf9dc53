// The trash: what was trashed (a document with what it held, a project), restored or
// deleted for good one by one, or emptied.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso } from "./state";
import type { RestStore } from "./store";

function trashListing(store: RestStore) {
  const documents = [];
  for (const p of store.liveProjects()) {
    for (const d of p.documents) {
      if (d.deletedAt === null || d.trashedWith !== d.id) continue;
      documents.push({
        id: d.id,
        title: d.title,
        nodeKind: d.nodeKind,
        projectName: p.name,
        itemsInside: p.documents.filter((n) => n.trashedWith === d.id && n !== d).length,
        deletedAt: iso(d.deletedAt),
      });
    }
  }
  const projects = store.state.projects
    .filter((p) => p.deletedAt !== null)
    .map((p) => ({ id: p.id, name: p.name, deletedAt: iso(p.deletedAt) }));
  return { documents, projects };
}

export function addTrashRoutes(route: Route, store: RestStore): void {
  route("GET", `${v1}/trash`, () => trashListing(store));

  route("POST", `${v1}/trash`, (_request, body) => {
    const id = text(body.id);
    if (body.kind === "project") {
      if (body.action !== "restore") refuse(400, "Projects are deleted for good with DELETE /projects/{id}.");
      const p = store.project(id, { trashed: true });
      if (p.deletedAt === null) refuse(404, "The project is not in the trash.");
      p.deletedAt = null;
      store.touch(p);
      return { restoredId: p.id };
    }
    const found = store.findNode(id);
    if (!found || found.node.deletedAt === null || found.node.trashedWith !== found.node.id) {
      refuse(404, "The document is not in the trash.");
    }
    const { node, project: p } = found!;
    const batch = p.documents.filter((d) => d.trashedWith === node.id);
    if (body.action === "delete") {
      store.removeNodes(p, new Set(batch.map((d) => d.id)));
      store.touch(p);
      return { deletedId: node.id };
    }
    if (body.action !== "restore") refuse(400, "Unknown trash action.");
    for (const d of batch) {
      d.deletedAt = null;
      d.trashedWith = null;
    }
    // A parent that went away meanwhile: the document comes back at the root.
    const parent = node.parentId ? p.documents.find((d) => d.id === node.parentId) : null;
    if (node.parentId && (!parent || parent.deletedAt !== null)) node.parentId = null;
    store.touch(p);
    return { restoredId: node.id };
  });

  route("DELETE", `${v1}/trash`, () => {
    const listing = trashListing(store);
    for (const p of store.state.projects) {
      const gone = new Set(p.documents.filter((d) => d.deletedAt !== null).map((d) => d.id));
      if (gone.size) store.removeNodes(p, gone);
    }
    const trashedProjects = new Set(listing.projects.map((p) => p.id));
    store.state.projects = store.state.projects.filter((p) => !trashedProjects.has(p.id));
    return { removed: listing.documents.length + listing.projects.length };
  });
}
