import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "./client";

const routes = vi.hoisted(() => ({
  renameDocument: vi.fn(),
  createTreeDocument: vi.fn(),
  createTreeFolder: vi.fn(),
  trashDocument: vi.fn(),
  moveDocuments: vi.fn(),
  reorderDocuments: vi.fn(),
}));
vi.mock("@/api/routes", () => routes);

async function freshModules() {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  const store = await import("./offline_store");
  const queue = await import("./offline_queue");
  const queued = async () => {
    const answer = await store.runStoreRequest("treeOps", "readonly", (objects) => objects.getAll());
    // What the count makes of a record is the store's concern, tested there.
    return answer.ok ? answer.value.map(({ tally: _tally, ...op }) => op) : null;
  };
  return { store, queue, queued };
}

const unreachable = new TypeError("network error: connection refused");
const written = { id: "d1", title: "New" };

beforeEach(() => {
  for (const route of Object.values(routes)) route.mockReset();
});

describe("renameDocumentOrQueue", () => {
  test("answers the service's written document and queues nothing", async () => {
    const { queue, queued } = await freshModules();
    routes.renameDocument.mockResolvedValue(written);
    queue.setOfflineMode(true);
    expect(await queue.renameDocumentOrQueue("d1", "New")).toBe(written);
    expect(routes.renameDocument).toHaveBeenCalledWith("d1", "New");
    expect(await queued()).toEqual([]);
  });

  test.each([
    ["unreachable with queueing off", false, unreachable],
    ["refused by the service", true, new ApiError(404, "Not found", "")],
  ])("%s: the failure goes to the caller and nothing is queued", async (_case, on, failure) => {
    const { queue, queued } = await freshModules();
    routes.renameDocument.mockRejectedValue(failure);
    queue.setOfflineMode(on);
    await expect(queue.renameDocumentOrQueue("d1", "New")).rejects.toBe(failure);
    expect(await queued()).toEqual([]);
  });

  test("a change the device cannot keep is an error, not a success", async () => {
    const { queue } = await freshModules();
    routes.renameDocument.mockRejectedValue(unreachable);
    queue.setOfflineMode(true);
    // @ts-expect-error: a page without IndexedDB
    delete globalThis.indexedDB;
    await expect(queue.renameDocumentOrQueue("d1", "New")).rejects.toThrow("Could not keep this change on the device");
  });
});

describe("every tree change waits on the device while the service is unreachable", () => {
  type Queue = Awaited<ReturnType<typeof freshModules>>["queue"];
  const local = expect.stringMatching(/^local:[0-9a-f-]{36}$/);
  const at = expect.any(String);
  test.each<[string, keyof typeof routes, (q: Queue) => Promise<unknown>, unknown, unknown[]]>([
    [
      "create a document",
      "createTreeDocument",
      (q) => q.createDocumentOrQueue({ projectId: "p1", parentId: "f1", title: "Ch" }),
      local,
      [{ kind: "createDocument", localId: local, projectId: "p1", parentId: "f1", title: "Ch", at, ownerId: "A" }],
    ],
    [
      "create a folder",
      "createTreeFolder",
      (q) => q.createFolderOrQueue({ projectId: "p1", parentId: null }),
      local,
      [{ kind: "createFolder", localId: local, projectId: "p1", parentId: null, title: "Untitled", at, ownerId: "A" }],
    ],
    [
      "rename",
      "renameDocument",
      (q) => q.renameDocumentOrQueue("d1", "T"),
      null,
      [{ kind: "rename", documentId: "d1", title: "T", ownerId: "A" }],
    ],
    ["trash", "trashDocument", (q) => q.trashDocumentOrQueue("d1"), ["d1"], [{ kind: "trash", documentId: "d1", ownerId: "A" }]],
    [
      "move",
      "moveDocuments",
      (q) => q.moveDocumentsOrQueue({ documentIds: ["d1", "d2"], parentId: "f1" }),
      "d1",
      [{ kind: "moveToParent", documentIds: ["d1", "d2"], parentId: "f1", ownerId: "A" }],
    ],
    [
      "reorder",
      "reorderDocuments",
      (q) => q.reorderDocumentsOrQueue({ documentIds: ["d2"], targetDocumentId: "d1" }),
      "d2",
      [{ kind: "reorder", documentIds: ["d2"], targetDocumentId: "d1", ownerId: "A" }],
    ],
    ["reorder without a target (not queued)", "reorderDocuments", (q) => q.reorderDocumentsOrQueue({ documentIds: ["d2"] }), "d2", []],
  ])("%s", async (_name, route, call, answer, records) => {
    const { store, queue, queued } = await freshModules();
    store.setOfflineOwner("A");
    routes[route].mockRejectedValue(unreachable);
    queue.setOfflineMode(true);
    expect(await call(queue)).toEqual(answer);
    expect(await queued()).toEqual(records);
  });

  test("a change inside a folder still waiting to be created queues behind it, even with the service there", async () => {
    const { queue, queued } = await freshModules();
    routes.createTreeFolder.mockRejectedValue(unreachable);
    queue.setOfflineMode(true);
    const folder = await queue.createFolderOrQueue({ projectId: "p1", parentId: null });
    routes.createTreeDocument.mockResolvedValue("d9");
    routes.moveDocuments.mockResolvedValue("d1");
    expect(await queue.createDocumentOrQueue({ projectId: "p1", parentId: folder, title: "Ch" })).toMatch(/^local:/);
    await queue.moveDocumentsOrQueue({ documentIds: ["d1"], parentId: folder });
    expect(routes.createTreeDocument).not.toHaveBeenCalled();
    expect(routes.moveDocuments).not.toHaveBeenCalled();
    expect((await queued())?.map((op: { kind: string }) => op.kind)).toEqual(["createFolder", "createDocument", "moveToParent"]);
  });

  test("a created document answers the service's id when the service is there", async () => {
    const { queue, queued } = await freshModules();
    routes.createTreeDocument.mockResolvedValue("d9");
    queue.setOfflineMode(true);
    expect(await queue.createDocumentOrQueue({ projectId: "p1", parentId: null, title: "Ch" })).toBe("d9");
    expect(await queued()).toEqual([]);
  });
});
