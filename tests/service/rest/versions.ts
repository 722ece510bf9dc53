// A document's saved versions: made by hand, made automatically before a save that follows a
// quiet spell, listed, read whole and restored.
import { refuse, v1 } from "./request";
import type { Route } from "./route";
import { iso, summarize, type RestState, type StoredNode } from "./state";
import type { RestStore } from "./store";
import { nodeView } from "./views";

function addVersion(store: RestStore, node: StoredNode, kind: string, summary: string | null) {
  const version = {
    id: store.newId("ver"),
    documentId: node.id,
    kind,
    summary,
    createdAt: store.stamp(),
    wordCount: summarize(node.contentText).metrics.words,
    contentJson: node.contentJson,
    contentText: node.contentText,
  };
  store.state.versions.push(version);
  return version;
}

const versionEntry = ({ contentJson: _j, contentText: _t, documentId: _d, ...entry }: RestState["versions"][number]) => ({
  ...entry,
  createdAt: iso(entry.createdAt),
});

// An automatic version keeps the text as it was before a save, at most every ten minutes.
const autoVersionGapMs = 10 * 60 * 1000;
export function autoVersionBeforeSave(store: RestStore, node: StoredNode): boolean {
  if (node.contentText.trim() === "") return false;
  const latest = store.state.versions.filter((v) => v.documentId === node.id).reduce((m, v) => Math.max(m, v.createdAt), 0);
  if (store.now() - latest < autoVersionGapMs) return false;
  addVersion(store, node, "auto", null);
  return true;
}

export function addVersionRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/documents/:id/versions`, (request, body) => {
    const { node } = store.liveNode(request.params.id);
    const version = addVersion(store, node, "manual", body.summary === undefined ? null : (body.summary as string | null));
    return { version: versionEntry(version), versionCount: store.state.versions.filter((v) => v.documentId === node.id).length };
  });

  route("GET", `${v1}/documents/:id/versions-list`, (request) => {
    const { node } = store.liveNode(request.params.id);
    const versions = store.state.versions.filter((v) => v.documentId === node.id).sort((a, b) => b.createdAt - a.createdAt);
    return { versions: versions.map(versionEntry), versionCount: versions.length };
  });

  route("GET", `${v1}/document-versions/:id`, (request) => {
    const version = store.state.versions.find((v) => v.id === request.params.id) ?? refuse(404, "Version not found.");
    return { version: { ...versionEntry(version), contentJson: version.contentJson, contentText: version.contentText } };
  });

  route("POST", `${v1}/document-versions/:id/restore`, (request) => {
    const version = store.state.versions.find((v) => v.id === request.params.id) ?? refuse(404, "Version not found.");
    const { node, project: p } = store.liveNode(version.documentId);
    addVersion(store, node, "auto", "Before restoring a version");
    store.writeContent(node, version.contentJson, version.contentText, null);
    store.touch(p);
    return { ok: true, updatedAt: iso(node.updatedAt), document: nodeView(store, node, p, true) };
  });
}
