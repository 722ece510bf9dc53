// Tree changes that wait on the device while the service cannot be reached. Queueing is off
// until the workspace turns it on, which it may do only once something replays the queue: a
// change kept here and never sent would be reported as made and then silently lost.
import type { Id, WrittenDocument } from "@/api/model";
import { createTreeDocument, createTreeFolder, moveDocuments, renameDocument, reorderDocuments, trashDocument } from "@/api/routes";
import { enqueueTreeOp, isLocalId, isNetworkError, newLocalId, queuePendingSave } from "./offline_store";

let queueing = false;

export function setOfflineMode(on: boolean): void {
  queueing = on;
}

const queueable = (error: unknown) => queueing && isNetworkError(error);

/**
 * Sends the change, or queues it when the service cannot be reached. A change that names a
 * document still waiting to be created goes straight to the queue, behind that creation: the
 * service does not know the id yet.
 */
async function sendOrQueue<T>(ids: readonly (Id | null)[], send: () => Promise<T>, queue: () => Promise<T>): Promise<T> {
  if (queueing && ids.some((id) => isLocalId(id))) return queue();
  try {
    return await send();
  } catch (error) {
    if (!queueable(error)) throw error;
    return queue();
  }
}

export interface CreateOrQueueInput {
  projectId: Id;
  parentId: Id | null;
  title?: string;
}

function createOrQueue(kind: "createDocument" | "createFolder", input: CreateOrQueueInput): Promise<Id> {
  const node = { projectId: input.projectId, parentId: input.parentId ?? null, title: input.title ?? "Untitled" };
  return sendOrQueue(
    [node.parentId],
    () => (kind === "createDocument" ? createTreeDocument(node) : createTreeFolder(node)),
    async () => {
      const localId = newLocalId();
      await enqueueTreeOp({ kind, localId, ...node, at: new Date().toISOString() });
      return localId;
    },
  );
}

/** The new document's id: the service's, or a "local:" id while its creation waits on the device. */
export function createDocumentOrQueue(input: CreateOrQueueInput): Promise<Id> {
  return createOrQueue("createDocument", input);
}

export function createFolderOrQueue(input: CreateOrQueueInput): Promise<Id> {
  return createOrQueue("createFolder", input);
}

/** Renames on the service; while the rename waits on the device the answer is null. */
export function renameDocumentOrQueue(documentId: Id, title: string): Promise<WrittenDocument | null> {
  return sendOrQueue(
    [documentId],
    () => renameDocument(documentId, title),
    async () => {
      await enqueueTreeOp({ kind: "rename", documentId, title });
      return null;
    },
  );
}

/** The ids that went to the Trash; while the trash waits, only the document itself is known. */
export function trashDocumentOrQueue(documentId: Id): Promise<Id[]> {
  return sendOrQueue(
    [documentId],
    () => trashDocument(documentId),
    async () => {
      await enqueueTreeOp({ kind: "trash", documentId });
      return [documentId];
    },
  );
}

export function moveDocumentsOrQueue(input: { documentIds: Id[]; parentId: Id | null }): Promise<Id | null> {
  const parentId = input.parentId ?? null;
  return sendOrQueue(
    [...input.documentIds, parentId],
    () => moveDocuments(input),
    async () => {
      await enqueueTreeOp({ kind: "moveToParent", documentIds: input.documentIds, parentId });
      return input.documentIds[0] ?? null;
    },
  );
}

/** A reorder without a target has no place to replay to, so it is never queued. */
export function reorderDocumentsOrQueue(input: { documentIds: Id[]; targetDocumentId?: Id | null }): Promise<Id | null> {
  const target = input.targetDocumentId ?? null;
  return sendOrQueue(
    [...input.documentIds, target],
    () => reorderDocuments(input),
    async () => {
      if (target) await enqueueTreeOp({ kind: "reorder", documentIds: input.documentIds, targetDocumentId: target });
      return input.documentIds[0] ?? null;
    },
  );
}

/**
 * Keeps the text of a document whose creation waits on the device: the service does not know
 * its id yet, so the text waits beside the create and follows it when it is sent.
 */
export async function parkContentOfLocalDocument(input: { documentId: Id; contentJson: unknown; contentText: string }): Promise<void> {
  const parked = await queuePendingSave({ ...input, expectedUpdatedAt: null });
  if (!parked) throw new Error("Could not keep this change on the device");
}
