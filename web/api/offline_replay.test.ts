// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { beforeEach, describe, expect, test, vi } from "vitest";
import { ApiError } from "./client";
import type { DocumentNode, Project } from "./model";

// A small service: documents by id, and every request it was sent.
const service = vi.hoisted(() => {
  const state = {
    reachable: true,
    refuse: new Map<string, unknown>(),
    docs: new Map<string, { parentId: string | null; title: string; text: string; updatedAt: string; projectId: string; json?: string }>(),
    sent: [] as unknown[][],
    next: 1,
  };
  const call =
    <A extends unknown[], R>(name: string, body: (...args: A) => R) =>
    async (...args: A): Promise<Awaited<R>> => {
      if (!state.reachable) throw new TypeError("network error: connection refused");
      const refusal = state.refuse.get(name);
      if (refusal) throw refusal;
      state.sent.push([name, ...args]);
      return await body(...args);
    };
  const create = (input: { projectId: string; parentId: string | null; title: string }) => {
    const id = `s${state.next++}`;
    state.docs.set(id, { ...input, text: "", updatedAt: "2026-01-01T00:00:00.000Z" });
    return id;
  };
  const routes = {
    createTreeDocument: call("createTreeDocument", create),
    createTreeFolder: call("createTreeFolder", create),
    renameDocument: call("renameDocument", (id: string, title: string) => {
      const doc = state.docs.get(id);
      if (!doc) throw new ApiError(404, "Not found");
      doc.title = title;
      return null;
    }),
    trashDocument: call("trashDocument", (id: string) => [id]),
    moveDocuments: call("moveDocuments", (input: { documentIds: string[]; parentId: string | null }) => input.documentIds[0]),
    reorderDocuments: call("reorderDocuments", () => null),
    fetchProjects: call("fetchProjects", () => [] as Project[]),
    fetchDocumentContents: call("fetchDocumentContents", (input: { documentIds: string[] }) =>
      input.documentIds.flatMap((id) => {
        const doc = state.docs.get(id);
        return doc ? [{ id, contentText: doc.text, contentJson: doc.json ?? "{}" }] : [];
      }),
    ),
    saveDocumentContent: call(
      "saveDocumentContent",
      (input: { documentId: string; contentText: string; expectedUpdatedAt?: string | null }) => {
        const doc = state.docs.get(input.documentId);
        if (!doc) throw new ApiError(404, "Not found");
        if (input.expectedUpdatedAt && input.expectedUpdatedAt !== doc.updatedAt)
          return { ok: false as const, reason: "conflict" as const, writtenBy: null };
        doc.text = input.contentText;
        doc.json = JSON.stringify((input as { contentJson?: unknown }).contentJson);
        return { ok: true as const, updatedAt: new Date() };
      },
    ),
  };
  return { state, routes };
});
vi.mock("@/api/routes", () => service.routes);

const { state } = service;
const tree = (text: string) => ({ type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text }] }] });
const unreachable = new TypeError("network error: connection refused");

async function fresh() {
  vi.resetModules();
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
  const store = await import("./offline_store");
  const queue = await import("./offline_queue");
  const replay = await import("./offline_replay");
  store.setOfflineOwner("A");
  queue.setOfflineMode(true);
  const offline = async <T>(work: () => Promise<T>) => {
    state.reachable = false;
    try {
      return await work();
    } finally {
      state.reachable = true;
    }
  };
  const saves = async () => (await store.readPendingSaves()) ?? [];
  const events = () => store.readOfflineJournal().map((entry) => [entry.event, entry.detail]);
  return { store, queue, replay, offline, saves, events };
}

beforeEach(() => {
  state.reachable = true;
  state.refuse.clear();
  state.docs.clear();
  state.sent = [];
  state.next = 1;
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("replaying the tree queue", () => {
  test("a folder and a document made inside it offline arrive in order, with the folder's service id and the text", async () => {
    const { store, queue, replay, offline, saves, events } = await fresh();
    const { folder, doc } = await offline(async () => {
      const folder = await queue.createFolderOrQueue({ projectId: "p1", parentId: null, title: "Part one" });
      const doc = await queue.createDocumentOrQueue({ projectId: "p1", parentId: folder, title: "Chapter" });
      await store.queuePendingSave({
        documentId: doc,
        contentJson: tree("typed offline"),
        contentText: "typed offline",
        expectedUpdatedAt: null,
      });
      await queue.renameDocumentOrQueue(doc, "Chapter one");
      return { folder, doc };
    });
    expect(await store.countPendingOfflineChanges()).toBe(4);

    const result = await replay.flushTreeOps();

    expect(result).toMatchObject({ sent: 3, refused: 0, givenUp: 0, interrupted: false });
    expect([...result.idMap]).toEqual([
      [folder, "s1"],
      [doc, "s2"],
    ]);
    expect(state.docs.get("s2")).toMatchObject({ parentId: "s1", title: "Chapter one", text: "typed offline" });
    expect(state.sent.flat().some((value) => JSON.stringify(value ?? null).includes("local:"))).toBe(false);
    expect(store.resolveLocalId(doc)).toBe("s2");
    expect(await saves()).toEqual([]);
    expect(await store.countPendingOfflineChanges()).toBe(0);
    expect(events()).toContainEqual(["flush", { sent: 3, refused: 0, givenUp: 0, interrupted: false, remapped: 2 }]);
  });

  test("the open document's text is left to the editor, under its new id", async () => {
    const { store, queue, replay, offline, saves } = await fresh();
    const doc = await offline(() => queue.createDocumentOrQueue({ projectId: "p1", parentId: null, title: "Open" }));
    await store.queuePendingSave({ documentId: doc, contentJson: tree("x"), contentText: "x", expectedUpdatedAt: null });
    store.setOpenDocumentId(doc);
    await replay.flushTreeOps();
    expect(state.docs.get("s1")?.text).toBe("");
    expect((await saves()).map((save) => save.documentId)).toEqual(["s1"]);
  });

  test("a lost connection stops the replay and keeps the rest in order", async () => {
    const { store, queue, replay, offline, events } = await fresh();
    state.docs.set("d1", { projectId: "p1", parentId: null, title: "", text: "", updatedAt: "" });
    await offline(async () => {
      await queue.renameDocumentOrQueue("d1", "One");
      await queue.trashDocumentOrQueue("d2");
    });
    state.refuse.set("trashDocument", unreachable);
    const result = await replay.flushTreeOps();
    expect(result).toMatchObject({ sent: 1, interrupted: true });
    expect((await store.readTreeQueue())?.map(({ op }) => op.kind)).toEqual(["trash"]);
    expect(events().at(-1)).toEqual(["flush", { sent: 1, refused: 0, interrupted: true, stoppedAt: "trash" }]);
  });

  test("a refusal holds back the later changes until its fifth attempt, then it is given up and skipped", async () => {
    const { store, queue, replay, offline } = await fresh();
    await offline(async () => {
      await queue.renameDocumentOrQueue("gone", "One");
      await queue.renameDocumentOrQueue("d2", "Two");
    });
    state.docs.set("d2", { projectId: "p1", parentId: null, title: "", text: "", updatedAt: "" });
    for (let attempt = 1; attempt < 5; attempt += 1) {
      expect(await replay.flushTreeOps()).toMatchObject({ sent: 0, refused: 1, givenUp: 0, interrupted: true });
    }
    expect(await store.countPendingOfflineChanges()).toBe(2);
    expect(state.docs.get("d2")?.title).toBe("");
    // The fifth refusal gives it up (kept on the device, no longer counted) and the next goes through.
    expect(await replay.flushTreeOps()).toMatchObject({ sent: 1, refused: 1, givenUp: 1, interrupted: false });
    expect(state.docs.get("d2")?.title).toBe("Two");
    expect((await store.readTreeQueue())?.length).toBe(1);
    expect(await store.countPendingOfflineChanges()).toBe(0);
  });

  test("changes of a document whose creation was given up are never sent with its local id", async () => {
    const { store, queue, replay, offline } = await fresh();
    const doc = await offline(() => queue.createDocumentOrQueue({ projectId: "p1", parentId: null, title: "Lost" }));
    await offline(() => queue.renameDocumentOrQueue(doc, "Renamed"));
    const [create] = (await store.readTreeQueue())!;
    await store.putTreeOp(create.key, { ...create.op, attempts: 5 });
    const result = await replay.flushTreeOps();
    expect(result).toMatchObject({ sent: 0, givenUp: 1 });
    expect(state.sent).toEqual([]);
  });
});

describe("replaying parked saves", () => {
  const mirrored = (documents: Partial<DocumentNode>[]): Project =>
    ({ id: "p1", name: "Novel", documents: documents.map((node) => ({ systemRole: null, parentId: null, ...node })) }) as Project;

  test("a parked save arrives against the time it expected, and the journal notes it", async () => {
    const { store, replay, saves, events } = await fresh();
    state.docs.set("d1", { projectId: "p1", parentId: null, title: "One", text: "old", updatedAt: "2026-01-01T00:00:00.000Z" });
    await store.queuePendingSave({
      documentId: "d1",
      contentJson: tree("new"),
      contentText: "new",
      expectedUpdatedAt: "2026-01-01T00:00:00.000Z",
    });
    expect(await replay.flushPendingSaves()).toBe(1);
    expect(state.docs.get("d1")?.text).toBe("new");
    expect(await saves()).toEqual([]);
    expect(events()).toContainEqual(["parked", { documentId: "d1", sent: 3 }]);
  });

  test("a conflict keeps the device's text as a copy beside the document and leaves the service's text alone", async () => {
    const { store, replay, saves, events } = await fresh();
    state.docs.set("f1", { projectId: "p1", parentId: null, title: "Part", text: "", updatedAt: "" });
    state.docs.set("d1", { projectId: "p1", parentId: "f1", title: "Chapter 3", text: "theirs", updatedAt: "2026-02-02T00:00:00.000Z" });
    await store.mirrorProject(
      mirrored([
        { id: "f1", nodeKind: "folder", title: "Part" },
        { id: "d1", parentId: "f1", title: "Chapter 3" },
      ]),
    );
    await store.queuePendingSave({
      documentId: "d1",
      contentJson: tree("mine"),
      contentText: "mine",
      expectedUpdatedAt: "2026-01-01T00:00:00.000Z",
    });

    expect(await replay.flushPendingSaves()).toBe(0);

    expect(state.docs.get("d1")?.text).toBe("theirs");
    const copy = state.docs.get("s1");
    expect(copy).toMatchObject({ projectId: "p1", parentId: "f1", text: "mine" });
    expect(copy?.title).toMatch(/^Conflict \(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\) Chapter 3$/);
    expect(await saves()).toMatchObject([{ documentId: "d1", settled: "conflict" }]);
    expect(await store.countPendingOfflineChanges()).toBe(0);
    expect(events()).toContainEqual(["conflict", expect.objectContaining({ documentId: "d1", copyId: "s1" })]);
  });

  test("the text of a document whose creation was given up becomes a new document at the project's root", async () => {
    const { store, queue, replay, offline, saves, events } = await fresh();
    const doc = await offline(() => queue.createDocumentOrQueue({ projectId: "p1", parentId: "f1", title: "Draft" }));
    await store.queuePendingSave({ documentId: doc, contentJson: tree("keep me"), contentText: "keep me", expectedUpdatedAt: null });
    const [create] = (await store.readTreeQueue())!;
    await store.putTreeOp(create.key, { ...create.op, attempts: 5 });

    await replay.flushPendingSaves();

    expect(state.docs.get("s1")).toMatchObject({ projectId: "p1", parentId: null, text: "keep me" });
    expect(state.docs.get("s1")?.title).toMatch(/^Conflict \(.+\) Draft$/);
    expect(await saves()).toMatchObject([{ documentId: doc, settled: "orphaned" }]);
    expect(events()).toContainEqual([
      "parked",
      expect.objectContaining({ documentId: doc, orphaned: "no chapter is waiting for it", copyId: "s1" }),
    ]);
  });

  test("a copy the service already holds is dropped, not sent against its old time as a conflict", async () => {
    const { store, replay, saves } = await fresh();
    state.docs.set("d1", {
      projectId: "p1",
      parentId: null,
      title: "One",
      text: "kept",
      json: JSON.stringify(tree("kept")),
      updatedAt: "2026-02-02T00:00:00.000Z",
    });
    await store.mirrorProject(mirrored([{ id: "d1", title: "One" }]));
    await store.queuePendingSave({
      documentId: "d1",
      contentJson: tree("kept"),
      contentText: "kept",
      expectedUpdatedAt: "2026-01-01T00:00:00.000Z",
    });
    expect(await replay.flushPendingSaves()).toBe(0);
    expect(state.sent.filter(([name]) => name !== "fetchDocumentContents")).toEqual([]);
    expect(await saves()).toEqual([]);
  });

  test("a parked save whose creation is still queued waits for it", async () => {
    const { store, queue, replay, offline, saves } = await fresh();
    const doc = await offline(() => queue.createDocumentOrQueue({ projectId: "p1", parentId: null, title: "Draft" }));
    await store.queuePendingSave({ documentId: doc, contentJson: tree("wait"), contentText: "wait", expectedUpdatedAt: null });
    expect(await replay.flushPendingSaves()).toBe(0);
    expect(state.sent).toEqual([]);
    expect(await saves()).toMatchObject([{ documentId: doc, contentText: "wait" }]);
  });

  test("a refused save is retried twice, then kept as a new document", async () => {
    const { store, replay, saves, events } = await fresh();
    await store.mirrorProject(mirrored([{ id: "d1", title: "Gone" }]));
    await store.queuePendingSave({ documentId: "d1", contentJson: tree("mine"), contentText: "mine", expectedUpdatedAt: null });
    await replay.flushPendingSaves();
    await replay.flushPendingSaves();
    expect(await saves()).toMatchObject([{ documentId: "d1", attempts: 2 }]);
    expect(events()).toContainEqual(["parked", { documentId: "d1", retrying: "2/3", reason: "Not found" }]);
    await replay.flushPendingSaves();
    expect(await saves()).toMatchObject([{ documentId: "d1", settled: "orphaned" }]);
    expect(state.docs.get("s1")).toMatchObject({ parentId: null, text: "mine" });
  });

  test("a lost connection stops the saves without counting an attempt", async () => {
    const { store, replay, saves } = await fresh();
    await store.queuePendingSave({ documentId: "d1", contentJson: tree("x"), contentText: "x", expectedUpdatedAt: null });
    state.reachable = false;
    expect(await replay.flushPendingSaves()).toBe(0);
    expect(await saves()).toMatchObject([{ documentId: "d1" }]);
    expect((await saves())[0].attempts).toBeUndefined();
  });
});

describe("owners", () => {
  test("another account's outbox is neither sent nor counted until its owner signs in again", async () => {
    const { store, queue, replay, offline } = await fresh();
    state.docs.set("d1", { projectId: "p1", parentId: null, title: "", text: "", updatedAt: "" });
    await offline(() => queue.renameDocumentOrQueue("d1", "A's title"));
    await store.queuePendingSave({ documentId: "d1", contentJson: tree("A's text"), contentText: "A's text", expectedUpdatedAt: null });

    store.setOfflineOwner("B");
    expect(await store.countPendingOfflineChanges()).toBe(0);
    expect(await replay.flushTreeOps()).toMatchObject({ sent: 0 });
    expect(await replay.flushPendingSaves()).toBe(0);
    expect(await store.readPendingSave("d1")).toEqual({ ok: true, value: undefined });
    expect(state.sent).toEqual([]);

    store.setOfflineOwner("A");
    expect(await store.countPendingOfflineChanges()).toBe(2);
    expect(await replay.flushTreeOps()).toMatchObject({ sent: 1 });
    expect(await replay.flushPendingSaves()).toBe(1);
    expect(state.docs.get("d1")).toMatchObject({ title: "A's title", text: "A's text" });
  });
});

describe("records of a wrong shape", () => {
  test("are skipped and journaled once, never thrown", async () => {
    const { store, replay, events } = await fresh();
    await store.runStoreRequest("treeOps", "readwrite", (objects) => objects.add({ kind: "rename", documentId: 7 }));
    await store.runStoreRequest("treeOps", "readwrite", (objects) => objects.add("nonsense"));
    await store.runStoreRequest("pendingSaves", "readwrite", (objects) => objects.put({ documentId: "d1", contentText: null }));
    expect(await store.countPendingOfflineChanges()).toBe(0);
    expect(await replay.flushTreeOps()).toMatchObject({ sent: 0, refused: 0 });
    expect(await replay.flushPendingSaves()).toBe(0);
    expect(await store.readPendingSave("d1")).toEqual({ ok: true, value: undefined });
    expect(state.sent).toEqual([]);
    expect(events().filter(([event]) => event === "skipped")).toHaveLength(3);
  });
});
