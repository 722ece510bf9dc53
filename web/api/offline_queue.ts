// Tree changes that wait on the device while the service cannot be reached. Queueing is off
// until the workspace turns it on, which it may do only once something replays the queue: a
// change kept here and never sent would be reported as made and then silently lost.
import type { Id, WrittenDocument } from "@/api/model";
import { renameDocument } from "@/api/routes";
import { enqueueTreeOp, isNetworkError } from "./offline_store";

let queueing = false;

export function setOfflineMode(on: boolean): void {
  queueing = on;
}

const queueable = (error: unknown) => queueing && isNetworkError(error);

/** Renames on the service; unreachable with queueing on, the rename waits and the answer is null. */
export async function renameDocumentOrQueue(documentId: Id, title: string): Promise<WrittenDocument | null> {
  try {
    return await renameDocument(documentId, title);
  } catch (error) {
    if (!queueable(error)) throw error;
    await enqueueTreeOp({ kind: "rename", documentId, title });
    return null;
  }
}
