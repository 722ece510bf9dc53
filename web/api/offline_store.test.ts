import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "./client";

async function freshModule() {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  return import("./offline_store");
}

describe("parked saves in IndexedDB", () => {
  test("the latest save of a document replaces the earlier one, and deleting removes it", async () => {
    const store = await freshModule();
    const tree = { type: "doc", content: [{ type: "paragraph" }] };
    expect(
      await store.queuePendingSave({
        documentId: "d1",
        contentJson: tree,
        contentText: "one",
        expectedUpdatedAt: "2026-01-01T00:00:00.000Z",
      }),
    ).toBe(true);
    await store.queuePendingSave({ documentId: "d1", contentJson: tree, contentText: "two", expectedUpdatedAt: null });
    const read = await store.readPendingSave("d1");
    expect(read).toMatchObject({ ok: true, value: { documentId: "d1", contentJson: tree, contentText: "two", expectedUpdatedAt: null } });
    expect(await store.deletePendingSave("d1")).toBe(true);
    expect(await store.readPendingSave("d1")).toEqual({ ok: true, value: undefined });
  });

  test("an older database without every store is reopened one version up and gains them", async () => {
    const store = await freshModule();
    await new Promise<void>((done) => {
      const request = indexedDB.open(store.offlineDbName, 2);
      request.onupgradeneeded = () => request.result.createObjectStore("projects", { keyPath: "projectId" });
      request.onsuccess = () => {
        request.result.close();
        done();
      };
    });
    const db = await store.openOfflineDb();
    expect(db?.version).toBe(4);
    expect([...(db?.objectStoreNames ?? [])].sort()).toEqual(["epubCovers", "pendingSaves", "projects", "treeOps"]);
  });

  test("an upgrade blocked by another tab leaves the store unusable but never throws, and queueing says so", async () => {
    const store = await freshModule();
    // Another tab holds the old database open and does not let go when asked to.
    const other = await new Promise<IDBDatabase>((done) => {
      const request = indexedDB.open(store.offlineDbName, 2);
      request.onupgradeneeded = () => request.result.createObjectStore("projects", { keyPath: "projectId" });
      request.onsuccess = () => done(request.result);
    });
    other.onversionchange = () => {};
    expect(await store.openOfflineDb()).toBeNull();
    expect(await store.countPendingOfflineChanges()).toBeNull();
    await expect(store.enqueueTreeOp({ kind: "trash", documentId: "d1" })).rejects.toThrow("Could not keep this change on the device");
    // Once the other tab lets go, the upgrade completes and the store works again.
    other.close();
    await vi.waitFor(async () => expect(await store.countPendingOfflineChanges()).toBe(0));
  });

  test("without IndexedDB every operation answers a failure instead of throwing", async () => {
    const store = await freshModule();
    // @ts-expect-error the page without IndexedDB
    delete globalThis.indexedDB;
    expect(await store.queuePendingSave({ documentId: "d1", contentJson: {}, contentText: "", expectedUpdatedAt: null })).toBe(false);
    expect(await store.readPendingSave("d1")).toEqual({ ok: false });
  });
});

describe("module state", () => {
  beforeEach(() => vi.unstubAllGlobals());

  test.each([
    [new TypeError("network error: refused"), true],
    [Object.assign(new Error("x"), { name: "NetworkError" }), true],
    [new ApiError(500, "broken"), false],
    [new ApiError(404, "gone"), false],
    ["network error: as text", false],
  ])("isNetworkError(%s) is %s", async (error, expected) => {
    const store = await freshModule();
    expect(store.isNetworkError(error)).toBe(expected);
  });

  test("an offline browser makes any failure a network error", async () => {
    const store = await freshModule();
    vi.stubGlobal("navigator", { onLine: false });
    expect(store.isNetworkError(new ApiError(500, "broken"))).toBe(true);
  });

  test("the id map starts afresh after more than 100 pairs", async () => {
    const store = await freshModule();
    for (let i = 0; i <= 100; i += 1) store.recordLocalId(`local:${i}`, `d${i}`);
    expect(store.resolveLocalId("local:0")).toBe("d0");
    store.recordLocalId("local:101", "d101");
    expect(store.resolveLocalId("local:0")).toBeNull();
    expect(store.resolveLocalId("local:101")).toBe("d101");
  });

  test("the journal keeps the last 30 entries", async () => {
    const store = await freshModule();
    const items = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => items.set(k, v) });
    for (let i = 0; i < 32; i += 1) store.appendOfflineJournal("parked", { i });
    const journal = store.readOfflineJournal();
    expect(journal).toHaveLength(30);
    expect(journal[0].detail).toEqual({ i: 2 });
  });
});
