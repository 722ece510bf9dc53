// What the device's queue changes in the tree until it is sent: documents made offline appear
// as drafts, renames, moves and trashes are laid over each loaded project. Pure apart from the
// one read of the queue, so the rules are tables of projects.
import type { DocumentNode, Id, Project } from "@/api/model";
import { readPendingSaves, readTreeQueue, type TreeOp } from "./offline_store";

export interface OfflineOverlay {
  ops: TreeOp[];
  documents: Map<Id, DocumentNode>;
}

/** A draft sorts after every sibling the service knows. */
export const draftSortOrder = Number.MAX_SAFE_INTEGER;
const emptyDocument = '{"type":"doc","content":[{"type":"paragraph"}]}';

const zeroSummary: Pick<DocumentNode, "preview" | "metrics" | "stats"> = {
  preview: "",
  metrics: { characters: 0, characters_without_spaces: 0, words: 0, sentences: 0, paragraphs: 0, lines: 0, pages: 0 },
  stats: { chars: 0, charsNoSpaces: 0, words: 0, sentences: 0, paragraphs: 0, lines: 0 },
};

type CreateOp = Extract<TreeOp, { kind: "createDocument" | "createFolder" }>;

export function draftNode(op: CreateOp, parked?: { contentJson: unknown; contentText: string }): DocumentNode {
  const folder = op.kind === "createFolder";
  const title = op.title.trim() || (folder ? "New folder" : "New document");
  return {
    ...zeroSummary,
    id: op.localId,
    projectId: op.projectId,
    parentId: op.parentId,
    nodeKind: folder ? "folder" : "document",
    systemRole: null,
    title,
    status: "draft",
    contentJson: parked ? JSON.stringify(parked.contentJson) : emptyDocument,
    contentText: parked?.contentText ?? "",
    sortOrder: draftSortOrder,
    deletedAt: null,
    createdAt: op.at,
    updatedAt: op.at,
    versions: [],
    versionCount: 0,
    intakes: [],
    writingGoals: [],
    scanState: "unread",
    connectorActivity: null,
    synopsis: null,
  } as DocumentNode;
}

/** The queue and its drafts; null when the queue cannot be read. */
export async function readOfflineOverlay(): Promise<OfflineOverlay | null> {
  const queue = await readTreeQueue();
  if (!queue) return null;
  const ops = queue.map(({ op }) => op);
  const documents = new Map<Id, DocumentNode>();
  if (!ops.some((op) => op.kind === "createDocument" || op.kind === "createFolder")) return { ops, documents };
  const saves = new Map((await readPendingSaves())?.map((save) => [save.documentId, save]) ?? []);
  for (const op of ops) {
    if (op.kind === "createDocument" || op.kind === "createFolder") documents.set(op.localId, draftNode(op, saves.get(op.localId)));
  }
  return { ops, documents };
}

/** The node and everything under it; nothing when the node is absent. */
export function collectSubtreeIds(documents: readonly DocumentNode[], rootId: Id): Set<Id> {
  const ids = new Set<Id>();
  if (!documents.some((node) => node.id === rootId)) return ids;
  ids.add(rootId);
  for (let grown = true; grown;) {
    grown = false;
    for (const node of documents) {
      if (node.parentId !== null && ids.has(node.parentId) && !ids.has(node.id)) {
        ids.add(node.id);
        grown = true;
      }
    }
  }
  return ids;
}

function applyTo(project: Project, ops: readonly TreeOp[], drafts: Map<Id, DocumentNode>): DocumentNode[] {
  let documents = project.documents;
  const edit = (id: Id, change: (node: DocumentNode) => DocumentNode | null) => {
    const index = documents.findIndex((node) => node.id === id);
    const next = index < 0 ? null : change(documents[index]);
    if (next) documents = documents.map((node, at) => (at === index ? next : node));
  };
  for (const op of ops) {
    switch (op.kind) {
      case "createDocument":
      case "createFolder": {
        const draft = drafts.get(op.localId);
        if (!draft || op.projectId !== project.id) break;
        const present = documents.find((node) => node.id === op.localId);
        if (!present) documents = [...documents, draft];
        else if (present.contentText !== draft.contentText) {
          edit(op.localId, (node) => ({ ...node, contentJson: draft.contentJson, contentText: draft.contentText }));
        }
        break;
      }
      case "rename":
        edit(op.documentId, (node) => (node.title === op.title ? null : { ...node, title: op.title }));
        break;
      case "moveToParent":
        for (const id of op.documentIds) edit(id, (node) => (node.parentId === op.parentId ? null : { ...node, parentId: op.parentId }));
        break;
      case "trash": {
        const gone = collectSubtreeIds(documents, op.documentId);
        if (gone.size > 0) documents = documents.filter((node) => !gone.has(node.id));
        break;
      }
      case "reorder":
        break;
    }
  }
  return documents;
}

/** The projects with the queued changes laid over; unchanged projects (and lists) keep their identity. */
export function applyOfflineOps(projects: readonly Project[], overlay: OfflineOverlay | null): Project[] {
  if (!overlay || overlay.ops.length === 0) return projects as Project[];
  let changed = false;
  const next = projects.map((project) => {
    const documents = applyTo(project, overlay.ops, overlay.documents);
    if (documents === project.documents) return project;
    changed = true;
    return { ...project, documents };
  });
  return changed ? next : (projects as Project[]);
}
