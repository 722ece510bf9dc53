import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "./client";

const renameDocument = vi.hoisted(() => vi.fn());
vi.mock("@/api/routes", () => ({ renameDocument }));

async function freshModules() {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  const store = await import("./offline_store");
  const queue = await import("./offline_queue");
  const queued = async () => {
    const answer = await store.runStoreRequest("treeOps", "readonly", (objects) => objects.getAll());
    return answer.ok ? answer.value : null;
  };
  return { queue, queued };
}

const unreachable = new TypeError("Failed to fetch");
const written = { id: "d1", title: "New" };

beforeEach(() => {
  renameDocument.mockReset();
});

describe("renameDocumentOrQueue", () => {
  test("answers the service's written document and queues nothing", async () => {
    const { queue, queued } = await freshModules();
    renameDocument.mockResolvedValue(written);
    queue.setOfflineMode(true);
    expect(await queue.renameDocumentOrQueue("d1", "New")).toBe(written);
    expect(renameDocument).toHaveBeenCalledWith("d1", "New");
    expect(await queued()).toEqual([]);
  });

  test("unreachable with queueing on: the rename waits in the queue and the answer is null", async () => {
    const { queue, queued } = await freshModules();
    renameDocument.mockRejectedValue(unreachable);
    queue.setOfflineMode(true);
    expect(await queue.renameDocumentOrQueue("d1", "New")).toBeNull();
    expect(await queued()).toEqual([{ kind: "rename", documentId: "d1", title: "New" }]);
  });

  test.each([
    ["unreachable with queueing off", false, unreachable],
    ["refused by the service", true, new ApiError(404, "Not found", "")],
  ])("%s: the failure goes to the caller and nothing is queued", async (_case, on, failure) => {
    const { queue, queued } = await freshModules();
    renameDocument.mockRejectedValue(failure);
    queue.setOfflineMode(on);
    await expect(queue.renameDocumentOrQueue("d1", "New")).rejects.toBe(failure);
    expect(await queued()).toEqual([]);
  });

  test("a change the device cannot keep is an error, not a success", async () => {
    const { queue } = await freshModules();
    renameDocument.mockRejectedValue(unreachable);
    queue.setOfflineMode(true);
    // @ts-expect-error: a page without IndexedDB
    delete globalThis.indexedDB;
    await expect(queue.renameDocumentOrQueue("d1", "New")).rejects.toThrow("Could not keep this change on the device");
  });
});
