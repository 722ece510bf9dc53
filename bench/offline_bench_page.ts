// The page side of the offline benchmark: the device store, its replay and the same requests
// sent straight to the service, timed in the browser's own IndexedDB.
import { installApiProxy, setApiTokenGetter } from "@/api/client";
import { setOfflineMode } from "@/api/offline_queue";
import { flushPendingSaves, flushTreeOps } from "@/api/offline_replay";
import { countPendingOfflineChanges, enqueueTreeOp, queuePendingSave, runStoreRequest, type TreeOp } from "@/api/offline_store";
import * as routes from "@/api/routes";

setApiTokenGetter(() => "page-token");
installApiProxy();
setOfflineMode(true);

interface Plan {
  projectId: string;
  documentIds: string[];
  folderId: string;
  ops: number;
  saves: number;
}

const tree = (text: string) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });

/** Renames and moves of the seeded documents, in turn; the same list both ways. */
function opsOf(plan: Plan): TreeOp[] {
  return Array.from({ length: plan.ops }, (_, i): TreeOp => {
    const documentId = plan.documentIds[i % plan.documentIds.length];
    return i % 2 === 0
      ? { kind: "rename", documentId, title: `Title ${i}` }
      : { kind: "moveToParent", documentIds: [documentId], parentId: i % 4 === 1 ? plan.folderId : null };
  });
}

async function clear() {
  await runStoreRequest("treeOps", "readwrite", (objects) => objects.clear());
  await runStoreRequest("pendingSaves", "readwrite", (objects) => objects.clear());
}

async function queue(plan: Plan) {
  await clear();
  for (const op of opsOf(plan)) await enqueueTreeOp(op);
  for (let i = 0; i < plan.saves; i += 1) {
    const text = `Parked text ${i} `.repeat(40);
    await queuePendingSave({ documentId: plan.documentIds[i], contentJson: tree(text), contentText: text, expectedUpdatedAt: null });
  }
}

const bench = {
  async direct(plan: Plan): Promise<number> {
    const started = performance.now();
    for (const op of opsOf(plan)) {
      if (op.kind === "rename") await routes.renameDocument(op.documentId, op.title);
      else if (op.kind === "moveToParent") await routes.moveDocuments({ documentIds: op.documentIds, parentId: op.parentId });
    }
    for (let i = 0; i < plan.saves; i += 1) {
      const text = `Parked text ${i} `.repeat(40);
      await routes.saveDocumentContent({ documentId: plan.documentIds[i], contentJson: tree(text), contentText: text });
    }
    return performance.now() - started;
  },
  async replay(plan: Plan): Promise<{ ms: number; sent: number; saves: number }> {
    await queue(plan);
    const started = performance.now();
    const result = await flushTreeOps();
    const saves = await flushPendingSaves();
    return { ms: performance.now() - started, sent: result.sent, saves };
  },
  async count(records: number): Promise<{ count: number | null; ms: number[] }> {
    await clear();
    // Queued the way the app queues them, so they are stored as the app stores them.
    await Promise.all(Array.from({ length: records }, (_, i) => enqueueTreeOp({ kind: "rename", documentId: `d${i}`, title: `T${i}` })));
    const ms: number[] = [];
    let count: number | null = null;
    for (let round = 0; round < 7; round += 1) {
      const started = performance.now();
      count = await countPendingOfflineChanges();
      ms.push(performance.now() - started);
    }
    return { count, ms };
  },
};

(window as unknown as { offlineBench: typeof bench }).offlineBench = bench;
document.getElementById("root")!.dataset.ready = "true";
