import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "./client";
import type { PendingSave } from "./offline_store";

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

describe("counting what waits, across the upgrade that indexes it", () => {
  beforeEach(() => {
    const items = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => items.set(k, v) });
    return () => vi.unstubAllGlobals();
  });

  const tree = { type: "doc", content: [{ type: "paragraph" }] };
  // What the app kept before the count had an index: changes of nobody in particular (written
  // before owners were recorded), of A and of B, one given up, one settled, one of a wrong shape.
  const treeOps: unknown[] = [
    { kind: "rename", documentId: "d1", title: "Before owners" },
    { kind: "trash", documentId: "d2", ownerId: "A" },
    { kind: "moveToParent", documentIds: ["d3"], parentId: null, ownerId: "B" },
    { kind: "rename", documentId: "d4", title: "Given up", attempts: 5, ownerId: "A" },
    { kind: "rename", documentId: 7, ownerId: "A" },
    {
      kind: "createFolder",
      localId: "local:1",
      projectId: "p1",
      parentId: null,
      title: "Part",
      at: "2026-01-01T00:00:00.000Z",
      attempts: 2,
    },
  ];
  const pendingSaves: unknown[] = [
    { documentId: "s1", contentJson: tree, contentText: "a", expectedUpdatedAt: null, queuedAt: "2026-01-01T00:00:00.000Z" },
    { documentId: "s2", contentJson: tree, contentText: "b", expectedUpdatedAt: null, queuedAt: "2026-01-01T00:00:00.000Z", ownerId: "B" },
    { documentId: "s3", contentJson: tree, contentText: "c", expectedUpdatedAt: null, queuedAt: "", ownerId: "A", settled: "conflict" },
    { documentId: "s4", contentText: null, ownerId: "A" },
  ];

  /** A database as the app left it at `version`, the four stores without the count's index. */
  function existingDatabase(name: string, version: number, extra: unknown[] = []) {
    return new Promise<void>((done) => {
      const request = indexedDB.open(name, version);
      request.onupgradeneeded = () => {
        const db = request.result;
        db.createObjectStore("projects", { keyPath: "projectId" });
        db.createObjectStore("pendingSaves", { keyPath: "documentId" });
        db.createObjectStore("treeOps", { autoIncrement: true });
        db.createObjectStore("epubCovers", { keyPath: "projectId" });
        const queue = request.transaction!.objectStore("treeOps");
        for (const op of [...treeOps, ...extra]) queue.add(op);
        for (const save of pendingSaves) request.transaction!.objectStore("pendingSaves").put(save);
      };
      request.onsuccess = () => {
        request.result.close();
        done();
      };
    });
  }

  async function rawRecords(store: typeof import("./offline_store"), name: "treeOps" | "pendingSaves") {
    const answer = await store.runStoreRequest<unknown[]>(name, "readonly", (objects) => objects.getAll());
    return answer.ok ? answer.value : null;
  }

  const withoutTally = (records: unknown[] | null) =>
    records?.map((record) => {
      if (typeof record !== "object" || record === null) return record;
      const { tally: _tally, ...rest } = record as Record<string, unknown>;
      return rest;
    });

  test.each([
    ["a database made by the first open", 1, 4],
    ["a database already reopened for a missing store", 4, 5],
  ])("%s is reopened one version up, keeps every record, and counts without reading them", async (_case, version, upgraded) => {
    const store = await freshModule();
    await existingDatabase(store.offlineDbName, version);
    const db = await store.openOfflineDb();
    expect(db?.version).toBe(upgraded);
    expect(withoutTally(await rawRecords(store, "treeOps"))).toEqual(treeOps);
    expect(withoutTally(await rawRecords(store, "pendingSaves"))).toEqual(pendingSaves);
    // The record of a wrong shape is noted once, when the upgrade meets it.
    expect(store.readOfflineJournal().map((entry) => entry.detail)).toEqual(
      expect.arrayContaining([
        { store: "treeOps", key: "5", reason: "a record of an unknown shape" },
        { store: "pendingSaves", key: "s4", reason: "a record of an unknown shape" },
      ]),
    );
    expect(store.readOfflineJournal()).toHaveLength(2);

    const getAll = vi.spyOn(IDBObjectStore.prototype, "getAll");
    const counts: Record<string, number | null> = {};
    for (const owner of [null, "A", "B"]) {
      store.setOfflineOwner(owner);
      counts[String(owner)] = await store.countPendingOfflineChanges();
    }
    expect(getAll).not.toHaveBeenCalled();
    getAll.mockRestore();
    // Nobody's change and save count for everyone; the folder's two refusals leave it live.
    expect(counts).toEqual({ null: 3, A: 4, B: 5 });

    // The full reads still skip the wrong shapes and hand out records as they were written.
    store.setOfflineOwner("A");
    expect((await store.readTreeQueue())?.map(({ key, op }) => [key, op])).toEqual([
      [1, treeOps[0]],
      [2, treeOps[1]],
      [4, treeOps[3]],
      [6, treeOps[5]],
    ]);
    expect((await store.readPendingSaves())?.map((save) => save.documentId)).toEqual(["s1", "s3"]);
    expect(store.readOfflineJournal()).toHaveLength(2);
  });

  test("the count follows each write that changes what waits", async () => {
    const store = await freshModule();
    store.setOfflineOwner("A");
    await store.enqueueTreeOp({ kind: "trash", documentId: "d1" });
    await store.enqueueTreeOp({ kind: "rename", documentId: "d2", title: "Two" });
    await store.queuePendingSave({ documentId: "d1", contentJson: tree, contentText: "x", expectedUpdatedAt: null });
    await store.queuePendingSave({ documentId: "local:1", contentJson: tree, contentText: "y", expectedUpdatedAt: null });
    const count = () => store.countPendingOfflineChanges();
    expect(await count()).toBe(4);

    const [first, second] = (await store.readTreeQueue())!;
    await store.putTreeOp(first.key, { ...first.op, attempts: 4 });
    expect(await count()).toBe(4);
    await store.putTreeOp(first.key, { ...first.op, attempts: 5 });
    expect(await count()).toBe(3);
    await store.deleteTreeOp(second.key);
    expect(await count()).toBe(2);

    const save = (await store.readPendingSave("d1")) as { ok: true; value: PendingSave };
    await store.putPendingSave({ ...save.value, settled: "conflict" });
    expect(await count()).toBe(1);
    // A newer save of the document replaces the settled one and waits again.
    await store.queuePendingSave({ documentId: "d1", contentJson: tree, contentText: "z", expectedUpdatedAt: null });
    expect(await count()).toBe(2);
    await store.movePendingSave("local:1", "d9");
    expect(await count()).toBe(2);
    expect((await store.readPendingSaves())?.map((kept) => kept.documentId)).toEqual(["d1", "d9"]);
    store.setOfflineOwner("B");
    expect(await count()).toBe(0);
  });

  test.each([
    ["a change another version of the app queued after the upgrade", { kind: "trash", documentId: "d9" }, 5],
    ["a value that is not even a record", "nonsense", 4],
  ])("%s makes the count read the records, and it stays right", async (_case, record, expected) => {
    const store = await freshModule();
    await existingDatabase(store.offlineDbName, 1, record === "nonsense" ? [record] : []);
    store.setOfflineOwner("A");
    if (record !== "nonsense") {
      expect(await store.countPendingOfflineChanges()).toBe(4);
      await new Promise<void>((done) => {
        const request = indexedDB.open(store.offlineDbName);
        request.onsuccess = () => {
          const writing = request.result.transaction("treeOps", "readwrite");
          writing.objectStore("treeOps").add(record);
          writing.oncomplete = () => {
            request.result.close();
            done();
          };
        };
      });
    }
    expect(await store.countPendingOfflineChanges()).toBe(expected);
    expect(await store.countPendingOfflineChanges()).toBe(expected);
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
