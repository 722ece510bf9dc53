// What answers show of the stored records: times as ISO texts, summaries computed, linked
// documents named, the stand-in's own bookkeeping left out.
import type { RestStore } from "./store";
import { iso, summarize, treeOrder, type RestState, type StoredNode, type StoredProject } from "./state";

export const linked = (p: StoredProject, documentId: unknown) => {
  const d = typeof documentId === "string" ? p.documents.find((n) => n.id === documentId) : undefined;
  return d ? { id: d.id, title: d.title } : null;
};

export function nodeView(store: RestStore, node: StoredNode, p: StoredProject, withContent: boolean) {
  return {
    ...node.extra,
    id: node.id,
    projectId: node.projectId,
    parentId: node.parentId,
    nodeKind: node.nodeKind,
    systemRole: node.systemRole,
    title: node.title,
    status: node.status,
    ...(withContent ? { contentJson: node.contentJson, contentText: node.contentText } : {}),
    sortOrder: node.sortOrder,
    deletedAt: iso(node.deletedAt),
    createdAt: iso(node.createdAt),
    updatedAt: iso(node.updatedAt),
    versionCount: store.state.versions.filter((v) => v.documentId === node.id).length,
    intakes: node.intakes,
    writingGoals: p.writingGoals.filter((g) => g.documentId === node.id),
    scanState: node.scanState,
    connectorActivity: node.connectorActivity && {
      client: node.connectorActivity.client,
      lastReadAt: iso(node.connectorActivity.lastReadAt),
      lastWriteAt: iso(node.connectorActivity.lastWriteAt),
    },
    synopsis: node.synopsis,
    ...summarize(node.contentText),
  };
}

export function projectView(store: RestStore, p: StoredProject, withContent: boolean) {
  return {
    id: p.id,
    name: p.name,
    kind: p.kind,
    language: p.language,
    isSample: p.isSample,
    publishingJson: p.publishingJson,
    documents: treeOrder(p).map((d) => nodeView(store, d, p, withContent)),
    annotations: p.annotations,
    writingGoals: p.writingGoals,
    checklistItems: p.checklistItems.map((item) => ({ ...item, document: linked(p, item.documentId) })),
    readerThreads: p.readerThreads,
    characters: p.characters,
    locations: p.locations,
    periods: p.periods,
    charterItems: p.charterItems.map((item) => ({ ...item, document: linked(p, item.documentId) })),
    bibliographyItems: p.bibliographyItems,
  };
}

export const announcementView = ({ hidden: _hidden, ...a }: RestState["announcements"][number]) => a;
