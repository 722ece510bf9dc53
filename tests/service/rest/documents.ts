// The project's tree: documents and folders made, moved, renamed, reordered, trashed,
// duplicated with what they hold, split in parts, and their status set in bulk.
import { instantOf, refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, type StoredNode } from "./state";
import type { RestStore } from "./store";
import { nodeView } from "./views";

export function addDocumentRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/projects/:id/documents`, (request, body) => {
    const p = store.project(request.params.id);
    const nodeKind = body.nodeKind === "folder" ? "folder" : "document";
    const node = store.makeNode(p, { title: text(body.title, "Untitled"), nodeKind, parentId: store.checkParent(p, body.parentId, null) });
    return { document: nodeView(store, node, p, true) };
  });

  route("POST", `${v1}/documents/:id/move`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    const parentId = store.checkParent(p, body.parentId, node);
    const siblings = store.children(p, parentId).filter((d) => d.id !== node.id);
    node.parentId = parentId;
    node.sortOrder = siblings.length ? siblings[siblings.length - 1].sortOrder + 1 : 0;
    store.touch(p);
    return { ok: true, document: { id: node.id, parentId, sortOrder: node.sortOrder } };
  });

  route("PATCH", `${v1}/documents/:id`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    const { title, status, synopsis, contentJson: _j, contentText: _t, id: _id, ...other } = body;
    if (title !== undefined) node.title = text(title, node.title);
    if (status !== undefined) node.status = text(status, node.status);
    if (synopsis !== undefined) node.synopsis = synopsis as string | null;
    Object.assign(node.extra, other);
    node.updatedAt = store.stamp();
    store.touch(p);
    return { ok: true, document: nodeView(store, node, p, true) };
  });

  route("POST", `${v1}/documents/reorder`, (_request, body) => {
    const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : refuse(400, "documentIds is required.");
    if (ids.length === 0) return { movedDocumentId: null };
    const moving = ids.map((id) => store.liveNode(id));
    const p = moving[0].project;
    if (moving.some((m) => m.project !== p)) refuse(422, "The documents belong to different projects.");
    const target = typeof body.targetDocumentId === "string" ? store.liveNode(body.targetDocumentId).node : null;
    if (target && ids.includes(target.id)) refuse(422, "A document cannot go before itself.");
    const parentId = target ? target.parentId : moving[0].node.parentId;
    for (const { node } of moving) store.checkParent(p, parentId, node);
    const others = store.children(p, parentId).filter((d) => !ids.includes(d.id));
    const at = target ? others.indexOf(target) : others.length;
    const ordered = [...others.slice(0, at), ...moving.map((m) => m.node), ...others.slice(at)];
    ordered.forEach((d, i) => {
      d.parentId = parentId;
      d.sortOrder = i;
    });
    store.touch(p);
    return { movedDocumentId: ids[0] };
  });

  route("DELETE", `${v1}/documents/:id`, (request) => {
    const { node, project: p } = store.liveNode(request.params.id);
    return { trashedIds: store.trashNode(p, node) };
  });

  route("POST", `${v1}/documents/:id/duplicate`, (request) => {
    const { node, project: p } = store.liveNode(request.params.id);
    const copyOf = (source: StoredNode, parentId: string | null, title: string): StoredNode => {
      const { id: _id, sortOrder: _s, createdAt: _c, updatedAt: _u, ...fields } = source;
      const copy = store.makeNode(p, { ...structuredClone(fields), parentId, title, lastWriter: null });
      for (const child of store.children(p, source.id)) if (child.id !== copy.id) copyOf(child, copy.id, child.title);
      return copy;
    };
    const copy = copyOf(node, node.parentId, `${node.title} (copy)`);
    // Right after the original, not at the end of the folder.
    const siblings = store.children(p, node.parentId).filter((d) => d.id !== copy.id);
    siblings.splice(siblings.indexOf(node) + 1, 0, copy);
    siblings.forEach((d, i) => (d.sortOrder = i));
    return { document: nodeView(store, copy, p, true) };
  });

  route("POST", `${v1}/documents/:id/split`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    const expected = body.expectedUpdatedAt;
    if (expected !== undefined && expected !== null && expected !== "" && instantOf(expected) !== node.updatedAt) {
      refuse(409, "This document was changed elsewhere.", { writtenBy: node.lastWriter });
    }
    const parts = Array.isArray(body.parts) ? (body.parts as Record<string, unknown>[]) : [];
    const valid =
      parts.length >= 2 &&
      parts.every((part, i) => {
        const ok = part && typeof part === "object" && part.contentJson && typeof part.contentText === "string";
        return ok && typeof part.startPosition === "number" && (i === 0 ? part.startPosition === 0 : part.startPosition > 0);
      });
    if (!valid) refuse(422, "A split needs two or more parts, the first at position 0.");
    store.writeContent(node, JSON.stringify(parts[0].contentJson), parts[0].contentText as string, null);
    const made: StoredNode[] = [];
    parts.slice(1).forEach((part, i) => {
      const doc = store.makeNode(p, {
        title: `${node.title} (${i + 2})`,
        parentId: node.parentId,
        status: node.status,
        contentText: part.contentText as string,
        contentJson: JSON.stringify(part.contentJson),
      });
      made.push(doc);
    });
    const siblings = store.children(p, node.parentId).filter((d) => !made.includes(d));
    siblings.splice(siblings.indexOf(node) + 1, 0, ...made);
    siblings.forEach((d, i) => (d.sortOrder = i));
    store.touch(p);
    return { title: node.title, scanState: node.scanState, updatedAt: iso(node.updatedAt), documentIds: made.map((d) => d.id) };
  });

  route("POST", `${v1}/documents/status`, (_request, body) => {
    const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : refuse(400, "documentIds is required.");
    const status = text(body.status) || refuse(400, "status is required.");
    const written = ids.map((id) => {
      const { node, project: p } = store.liveNode(id);
      node.status = status;
      node.updatedAt = store.stamp();
      store.touch(p);
      return { id: node.id, updatedAt: iso(node.updatedAt), status };
    });
    return { updated: written.length, documents: written };
  });
}
