// Sending what waited on the device once the service answers again: the queued tree changes
// first, in the order they were made, then the parked saves. A replay stops at the first
// failure to reach the service and at the first refusal that may still heal, so a later change
// never overtakes an earlier one; nothing it cannot send is dropped where the writer would not
// see it.
import { conflictCopyTitle, type DocumentNode, type Id, type Project } from "@/api/model";
import {
  createTreeDocument,
  createTreeFolder,
  fetchDocumentContents,
  fetchProjects,
  moveDocuments,
  renameDocument,
  reorderDocuments,
  saveDocumentContent,
  trashDocument,
} from "@/api/routes";
import {
  appendOfflineJournal,
  deletePendingSave,
  deleteTreeOp,
  getOpenDocumentId,
  isLiveTreeOp,
  isLocalId,
  isNetworkError,
  movePendingSave,
  putPendingSave,
  putTreeOp,
  readMirroredProjects,
  readPendingSave,
  readPendingSaves,
  readTreeQueue,
  recordLocalId,
  resolveLocalId,
  saveAttemptLimit,
  treeOpAttemptLimit,
  type PendingSave,
  type QueuedTreeOp,
  type TreeOp,
} from "./offline_store";

export interface FlushResult {
  sent: number;
  refused: number;
  givenUp: number;
  idMap: Map<Id, Id>;
  interrupted: boolean;
}

const reasonOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// ---------------------------------------------------------------------------------------------
// Tree changes

/** The ids a queued change sends; a create's own local id is made here, not sent. */
function sentIds(op: TreeOp): (Id | null)[] {
  switch (op.kind) {
    case "createDocument":
    case "createFolder":
      return [op.parentId];
    case "rename":
    case "trash":
      return [op.documentId];
    case "moveToParent":
      return [...op.documentIds, op.parentId];
    case "reorder":
      return [...op.documentIds, op.targetDocumentId];
  }
}

const swap = (id: Id | null, from: Id, to: Id) => (id === from ? to : id);

function remapped(op: TreeOp, from: Id, to: Id): TreeOp {
  switch (op.kind) {
    case "createDocument":
    case "createFolder":
      return { ...op, parentId: swap(op.parentId, from, to) };
    case "rename":
    case "trash":
      return { ...op, documentId: swap(op.documentId, from, to)! };
    case "moveToParent":
      return { ...op, documentIds: op.documentIds.map((id) => swap(id, from, to)!), parentId: swap(op.parentId, from, to) };
    case "reorder":
      return {
        ...op,
        documentIds: op.documentIds.map((id) => swap(id, from, to)!),
        targetDocumentId: swap(op.targetDocumentId, from, to)!,
      };
  }
}

/** Puts the service's id in place of a local one in the later changes and the parked save. */
export async function remapQueuedIds(later: QueuedTreeOp[], localId: Id, serviceId: Id): Promise<void> {
  for (const entry of later) {
    if (!sentIds(entry.op).includes(localId)) continue;
    entry.op = remapped(entry.op, localId, serviceId);
    await putTreeOp(entry.key, entry.op);
  }
  await movePendingSave(localId, serviceId);
}

async function sendCreatedText(serviceId: Id, localId: Id): Promise<void> {
  const open = getOpenDocumentId();
  // The editor resends its own document's text once it follows the new id.
  if (open === serviceId || open === localId) return;
  const read = await readPendingSave(serviceId);
  if (!read.ok || !read.value) return;
  try {
    const saved = await saveDocumentContent({
      documentId: serviceId,
      contentJson: read.value.contentJson,
      contentText: read.value.contentText,
    });
    if (saved.ok) await deletePendingSave(serviceId);
  } catch (error) {
    console.warn("Could not send the text of a chapter made offline", error);
  }
}

async function send(op: TreeOp): Promise<Id | null> {
  switch (op.kind) {
    case "createDocument":
    case "createFolder": {
      const node = { projectId: op.projectId, parentId: op.parentId, title: op.title };
      return op.kind === "createDocument" ? createTreeDocument(node) : createTreeFolder(node);
    }
    case "rename":
      await renameDocument(op.documentId, op.title);
      return null;
    case "trash":
      await trashDocument(op.documentId);
      return null;
    case "moveToParent":
      await moveDocuments({ documentIds: op.documentIds, parentId: op.parentId });
      return null;
    case "reorder":
      await reorderDocuments({ documentIds: op.documentIds, targetDocumentId: op.targetDocumentId });
      return null;
  }
}

/**
 * A local id still in a change at its turn belongs to a create that was given up: the service
 * never heard of it. A document made inside such a folder goes to the project's root instead;
 * any other change of it has nothing to act on.
 */
function withoutLostIds(op: TreeOp): TreeOp | null {
  if (!sentIds(op).some((id) => isLocalId(id))) return op;
  if (op.kind === "createDocument" || op.kind === "createFolder") return { ...op, parentId: null };
  return null;
}

export async function flushTreeOps(): Promise<FlushResult> {
  const result: FlushResult = { sent: 0, refused: 0, givenUp: 0, idMap: new Map(), interrupted: false };
  const queue = await readTreeQueue();
  if (!queue || queue.length === 0) return result;
  for (const [index, entry] of queue.entries()) {
    if (!isLiveTreeOp(entry.op)) continue;
    const op = withoutLostIds(entry.op);
    if (!op) {
      entry.op = { ...entry.op, attempts: treeOpAttemptLimit };
      await putTreeOp(entry.key, entry.op);
      appendOfflineJournal("refused", {
        kind: entry.op.kind,
        op: entry.op,
        attempts: treeOpAttemptLimit,
        reason: "its chapter was never created",
      });
      result.givenUp += 1;
      continue;
    }
    try {
      const id = await send(op);
      if ((op.kind === "createDocument" || op.kind === "createFolder") && typeof id === "string") {
        result.idMap.set(op.localId, id);
        recordLocalId(op.localId, id);
        await remapQueuedIds(queue.slice(index + 1), op.localId, id);
        if (op.kind === "createDocument") await sendCreatedText(id, op.localId);
      }
      await deleteTreeOp(entry.key);
      result.sent += 1;
    } catch (error) {
      if (isNetworkError(error)) {
        result.interrupted = true;
        appendOfflineJournal("flush", { sent: result.sent, refused: result.refused, interrupted: true, stoppedAt: op.kind });
        return result;
      }
      const attempts = (entry.op.attempts ?? 0) + 1;
      console.warn("Offline tree change refused", error);
      entry.op = { ...entry.op, attempts };
      appendOfflineJournal("refused", { kind: op.kind, op: entry.op, attempts, reason: reasonOf(error) });
      await putTreeOp(entry.key, entry.op);
      result.refused += 1;
      if (attempts < treeOpAttemptLimit) {
        result.interrupted = true;
        break;
      }
      result.givenUp += 1;
    }
  }
  appendOfflineJournal("flush", {
    sent: result.sent,
    refused: result.refused,
    givenUp: result.givenUp,
    interrupted: result.interrupted,
    remapped: result.idMap.size,
  });
  return result;
}

// ---------------------------------------------------------------------------------------------
// Parked saves

/** Stops the replay of the parked saves; the rest waits for the next one. */
class Unreachable extends Error {}

interface Placement {
  projectId: Id;
  parentId: Id | null;
  title: string;
}

function findNode(projects: readonly Project[], id: Id): { project: Project; node: DocumentNode } | null {
  for (const project of projects) {
    const node = project.documents.find((candidate) => candidate.id === id);
    if (node) return { project, node };
  }
  return null;
}

/** Where a document's refused text goes: beside it, outside a system folder. */
async function placeBeside(documentId: Id): Promise<Placement | null> {
  let found = findNode(await readMirroredProjects(), documentId);
  if (!found) {
    try {
      found = findNode(await fetchProjects(), documentId);
    } catch (error) {
      if (isNetworkError(error)) throw new Unreachable();
      return null;
    }
  }
  if (!found) return null;
  const parent = found.project.documents.find((node) => node.id === found.node.parentId);
  return { projectId: found.project.id, parentId: parent && !parent.systemRole ? parent.id : null, title: found.node.title };
}

/** Makes a new document holding the parked text; answers its id. */
async function writeCopy(save: PendingSave, place: Placement): Promise<Id> {
  try {
    const id = await createTreeDocument({
      projectId: place.projectId,
      parentId: place.parentId,
      title: conflictCopyTitle(place.title, new Date()),
    });
    const saved = await saveDocumentContent({ documentId: id, contentJson: save.contentJson, contentText: save.contentText });
    if (!saved.ok) throw new Error("the new document was changed before its content arrived");
    return id;
  } catch (error) {
    if (isNetworkError(error)) throw new Unreachable();
    throw error;
  }
}

async function settle(save: PendingSave, settled: "conflict" | "orphaned"): Promise<void> {
  await putPendingSave({ ...save, settled });
}

/**
 * A text nobody is waiting for any more becomes a document at the root of its project (or of
 * the first project the device knows), so the writer still finds it.
 */
async function keepOrphan(save: PendingSave, origin: Placement | null, reason: string): Promise<void> {
  let copyId: Id | null = null;
  let copyFailed: string | undefined;
  const place =
    origin ??
    (await readMirroredProjects().then((projects) =>
      projects[0] ? { projectId: projects[0].id, parentId: null, title: "Untitled" } : null,
    ));
  if (place) {
    try {
      copyId = await writeCopy(save, { ...place, parentId: null });
    } catch (error) {
      if (error instanceof Unreachable) throw error;
      copyFailed = reasonOf(error);
    }
  }
  await settle(save, "orphaned");
  appendOfflineJournal("parked", { documentId: save.documentId, orphaned: reason, copyId, ...(copyFailed && { copyFailed }) });
}

async function keepConflict(save: PendingSave): Promise<void> {
  const place = await placeBeside(save.documentId);
  let copyId: Id | null = null;
  let copyFailed: string | undefined;
  if (place) {
    try {
      copyId = await writeCopy(save, place);
    } catch (error) {
      if (error instanceof Unreachable) throw error;
      copyFailed = reasonOf(error);
    }
  }
  await settle(save, "conflict");
  appendOfflineJournal("conflict", {
    documentId: save.documentId,
    reason: "changed elsewhere while this text waited on the device",
    copyId,
    ...(copyFailed && { copyFailed }),
  });
}

async function sendSave(save: PendingSave): Promise<boolean> {
  let answer;
  try {
    answer = await saveDocumentContent({
      documentId: save.documentId,
      contentJson: save.contentJson,
      contentText: save.contentText,
      expectedUpdatedAt: save.expectedUpdatedAt ?? null,
    });
  } catch (error) {
    if (isNetworkError(error)) throw new Unreachable();
    const attempts = (save.attempts ?? 0) + 1;
    const reason = reasonOf(error);
    if (attempts < saveAttemptLimit) {
      await putPendingSave({ ...save, attempts });
      appendOfflineJournal("parked", { documentId: save.documentId, retrying: `${attempts}/${saveAttemptLimit}`, reason });
    } else {
      await keepOrphan({ ...save, attempts }, await placeBeside(save.documentId), reason);
    }
    return false;
  }
  if (!answer.ok) {
    await keepConflict(save);
    return false;
  }
  await deletePendingSave(save.documentId);
  appendOfflineJournal("parked", { documentId: save.documentId, sent: save.contentText.length });
  return true;
}

const signatureOf = (contentJson: unknown, contentText: string) =>
  `${typeof contentJson === "string" ? contentJson : JSON.stringify(contentJson)}\u0000${contentText}`;

/**
 * What the service holds of the documents these saves are for, by id. A save the service already
 * holds (the app ended between the save's answer and the removal of its copy) must not be sent
 * again: against its old expected time it would meet itself as a conflict.
 */
async function serviceSignatures(saves: readonly PendingSave[]): Promise<Map<Id, string>> {
  const byProject = new Map<Id, Id[]>();
  const projects = await readMirroredProjects();
  for (const save of saves) {
    const projectId = findNode(projects, save.documentId)?.project.id;
    if (projectId) byProject.set(projectId, [...(byProject.get(projectId) ?? []), save.documentId]);
  }
  const signatures = new Map<Id, string>();
  for (const [projectId, documentIds] of byProject) {
    try {
      for (const content of await fetchDocumentContents({ projectId, documentIds })) {
        if (typeof content.contentText === "string") signatures.set(content.id, signatureOf(content.contentJson, content.contentText));
      }
    } catch (error) {
      if (isNetworkError(error)) throw new Unreachable();
      // Unknown then: those saves are sent and the service decides.
    }
  }
  return signatures;
}

/** Sends the parked saves of documents other than the open one; answers how many arrived. */
export async function flushPendingSaves(): Promise<number> {
  const saves = (await readPendingSaves())?.filter((save) => !save.settled);
  if (!saves || saves.length === 0) return 0;
  const queue = await readTreeQueue();
  if (!queue) return 0;
  const creates = new Map<Id, Extract<TreeOp, { kind: "createDocument" | "createFolder" }>>();
  for (const { op } of queue) if (op.kind === "createDocument" || op.kind === "createFolder") creates.set(op.localId, op);
  const open = getOpenDocumentId();
  const openNow = open && isLocalId(open) ? resolveLocalId(open) : null;
  const ours = saves.filter((save) => save.documentId !== open && save.documentId !== openNow);
  let sent = 0;
  try {
    const held = await serviceSignatures(ours.filter((save) => !isLocalId(save.documentId)));
    for (const save of ours) {
      if (held.get(save.documentId) === signatureOf(save.contentJson, save.contentText)) {
        await deletePendingSave(save.documentId);
        continue;
      }
      if (isLocalId(save.documentId)) {
        const create = creates.get(save.documentId);
        if (create && isLiveTreeOp(create)) continue;
        const origin = create ? { projectId: create.projectId, parentId: null, title: create.title.trim() || "New document" } : null;
        await keepOrphan(save, origin, "no chapter is waiting for it");
        continue;
      }
      if (await sendSave(save)) sent += 1;
    }
  } catch (error) {
    if (!(error instanceof Unreachable)) throw error;
  }
  return sent;
}
