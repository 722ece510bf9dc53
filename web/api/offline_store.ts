// The page's device store for writing that could not reach the service: the IndexedDB database
// "quorvel-offline" and the small amount of module state the editor and the workspace share
// (the open document, the unsaved-typing probe, the local ids the service replaced).
//
// Every store operation swallows its failures and answers {ok: false} or false: a broken or
// missing IndexedDB must never throw into the editor while the user types.
import type { DateTime, Id, Project } from "@/api/model";

export const offlineDbName = "quorvel-offline";
/** The window event the workspace dispatches after a replay that sent something. */
export const offlineFlushedEvent = "quorvel:offline-flushed";
export const offlineJournalKey = "quorvel.offline.journal";

export const saveAttemptLimit = 3;
export const treeOpAttemptLimit = 5;
const journalLimit = 30;
const idMapLimit = 100;

type StoreName = "projects" | "pendingSaves" | "treeOps" | "epubCovers";

const storeKeys: Record<StoreName, IDBObjectStoreParameters> = {
  projects: { keyPath: "projectId" },
  pendingSaves: { keyPath: "documentId" },
  treeOps: { autoIncrement: true },
  epubCovers: { keyPath: "projectId" },
};
const storeNames = Object.keys(storeKeys) as StoreName[];

// The badge's count must not read every queued record, so each record of the two counted stores
// carries its own verdict, kept in step by every write and indexed: "live" for a change still to
// send that belongs to whoever is signed in (kept before owners were recorded), "live:" and the
// owner's id for one of that account, "kept" for one that stays stored but is not counted (given
// up, settled, or of a shape this code cannot use).
type CountedStore = "pendingSaves" | "treeOps";
const countedStores: CountedStore[] = ["treeOps", "pendingSaves"];
const tallyIndex = "tally";
type Tally = "kept" | "live" | `live:${string}`;

/** Unsent content of one document; the latest save of a document replaces the earlier one. */
export interface PendingSave {
  documentId: Id;
  /** The rich-text document itself, not its JSON text. */
  contentJson: unknown;
  contentText: string;
  expectedUpdatedAt: DateTime | null;
  queuedAt: string;
  attempts?: number;
  settled?: "conflict" | "orphaned";
  /** The account that parked it; absent on records kept before owners were recorded. */
  ownerId?: string;
}

export type PendingSaveInput = Pick<PendingSave, "documentId" | "contentJson" | "contentText" | "expectedUpdatedAt">;

export type StoreAnswer<T> = { ok: true; value: T } | { ok: false };

// ---------------------------------------------------------------------------------------------
// The connection

let connection: Promise<IDBDatabase | null> | null = null;
// Opens of a database wait behind a blocked upgrade until the tab holding the old version lets
// go, so while one is blocked nothing is asked of the store: every operation fails at once.
let upgradeBlocked = false;

function openAt(version: number | undefined): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
    let blocked = false;
    let request: IDBOpenDBRequest;
    try {
      request = version === undefined ? indexedDB.open(offlineDbName) : indexedDB.open(offlineDbName, version);
    } catch {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      for (const name of storeNames) {
        if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, storeKeys[name]);
      }
      for (const name of countedStores) {
        const objects = request.transaction!.objectStore(name);
        if (objects.indexNames.contains(tallyIndex)) continue;
        objects.createIndex(tallyIndex, tallyIndex);
        tallyExisting(name, objects);
      }
    };
    request.onsuccess = () => {
      if (!blocked) return resolve(request.result);
      // The upgrade went through after all; the next operation opens the database afresh.
      upgradeBlocked = false;
      request.result.close();
    };
    request.onerror = () => {
      if (blocked) upgradeBlocked = false;
      resolve(null);
    };
    request.onblocked = () => {
      blocked = upgradeBlocked = true;
      resolve(null);
    };
  });
}

/**
 * Gives every record already stored its verdict, once, when the index arrives. Records of a
 * wrong shape stay as they are but are never counted; a value that is not even an object cannot
 * carry a verdict and is left unmarked, which the count notices (see countPendingOfflineChanges).
 */
function tallyExisting(store: CountedStore, objects: IDBObjectStore): void {
  const cursor = objects.openCursor();
  cursor.onsuccess = () => {
    const at = cursor.result;
    if (!at) return;
    const value: unknown = at.value;
    if (isRecordObject(value)) {
      if (!(store === "treeOps" ? isTreeOp(value) : isPendingSave(value))) journalSkipped(store, at.primaryKey);
      try {
        at.update({ ...value, tally: tallyOf(store, value) });
      } catch {
        // Left unmarked; the count then reads the records instead of failing the upgrade.
      }
    }
    at.continue();
  };
}

function lacksSomething(db: IDBDatabase): boolean {
  if (storeNames.some((name) => !db.objectStoreNames.contains(name))) return true;
  try {
    const transaction = db.transaction(countedStores, "readonly");
    return countedStores.some((name) => !transaction.objectStore(name).indexNames.contains(tallyIndex));
  } catch {
    return true;
  }
}

async function connect(): Promise<IDBDatabase | null> {
  if (typeof indexedDB === "undefined") return null;
  let db = await openAt(undefined);
  if (db && lacksSomething(db)) {
    // An older database that needed no upgrade: reopen it one version up to add what it lacks.
    const version = Math.max(db.version, 3) + 1;
    db.close();
    db = await openAt(version);
    if (db && lacksSomething(db)) {
      db.close();
      db = null;
    }
  }
  if (db) {
    const forget = () => {
      connection = null;
    };
    db.onversionchange = () => {
      db?.close();
      forget();
    };
    db.onclose = forget;
  }
  return db;
}

/** The one connection of this page load, or null without a usable database. */
export function openOfflineDb(): Promise<IDBDatabase | null> {
  if (upgradeBlocked) return Promise.resolve(null);
  if (!connection) {
    const opening = connect();
    connection = opening;
    // A failed open is not kept, so the next call tries again.
    void opening.then((db) => {
      if (!db && connection === opening) connection = null;
    });
  }
  return connection;
}

// Bumped by every write of this page, so a count kept from an earlier read is known to be stale.
let writes = 0;

/** One request in its own short transaction; never throws. */
export async function runStoreRequest<T>(
  store: StoreName,
  mode: IDBTransactionMode,
  request: (objects: IDBObjectStore) => IDBRequest<T>,
): Promise<StoreAnswer<T>> {
  const db = await openOfflineDb();
  if (!db) return { ok: false };
  if (mode === "readwrite") writes += 1;
  try {
    return await new Promise<StoreAnswer<T>>((resolve) => {
      const transaction = db.transaction(store, mode);
      const pending = request(transaction.objectStore(store));
      let value: T;
      pending.onsuccess = () => {
        value = pending.result;
      };
      // The answer waits for the commit, so a write is on disk when the caller goes on.
      transaction.oncomplete = () => resolve({ ok: true, value });
      transaction.onerror = () => resolve({ ok: false });
      transaction.onabort = () => resolve({ ok: false });
    });
  } catch {
    connection = null;
    return { ok: false };
  }
}

// ---------------------------------------------------------------------------------------------
// Pending saves

/** Parks a document's content, replacing its earlier parked save; true once it is stored. */
export async function queuePendingSave(save: PendingSaveInput): Promise<boolean> {
  const record: PendingSave = {
    documentId: save.documentId,
    contentJson: save.contentJson,
    contentText: save.contentText,
    expectedUpdatedAt: save.expectedUpdatedAt ?? null,
    queuedAt: new Date().toISOString(),
    ...ownerField(),
  };
  return putPendingSave(record);
}

/** The parked save of a document, when it has a sound shape and belongs to the signed-in owner. */
export async function readPendingSave(documentId: Id): Promise<StoreAnswer<PendingSave | undefined>> {
  const read = await runStoreRequest<unknown>("pendingSaves", "readonly", (objects) => objects.get(documentId));
  if (!read.ok || read.value === undefined) return read as StoreAnswer<undefined>;
  if (!isPendingSave(read.value)) {
    journalSkipped("pendingSaves", documentId);
    return { ok: true, value: undefined };
  }
  return { ok: true, value: ownedByCurrent(read.value) ? withoutTally(read.value) : undefined };
}

export async function deletePendingSave(documentId: Id): Promise<boolean> {
  return (await runStoreRequest("pendingSaves", "readwrite", (objects) => objects.delete(documentId))).ok;
}

// ---------------------------------------------------------------------------------------------
// Tree changes waiting for the service, in the order they were made

export type TreeOp = (
  | { kind: "createDocument" | "createFolder"; localId: Id; projectId: Id; parentId: Id | null; title: string; at: string }
  | { kind: "rename"; documentId: Id; title: string }
  | { kind: "trash"; documentId: Id }
  | { kind: "moveToParent"; documentIds: Id[]; parentId: Id | null }
  | { kind: "reorder"; documentIds: Id[]; targetDocumentId: Id }
) & { attempts?: number; ownerId?: string };

/**
 * Adds a tree change to the end of the queue. Unlike the other store operations it rejects when
 * the change could not be kept, since the caller would otherwise report a change that is lost.
 */
export async function enqueueTreeOp(op: TreeOp): Promise<void> {
  const record = stored("treeOps", { ...op, ...ownerField() });
  const added = await runStoreRequest("treeOps", "readwrite", (objects) => objects.add(record));
  if (!added.ok) throw new Error("Could not keep this change on the device");
}

// ---------------------------------------------------------------------------------------------
// The journal: the last few things that happened offline, for diagnosis.

export interface OfflineJournalEntry {
  at: string;
  event: string;
  detail: unknown;
}

export function readOfflineJournal(): OfflineJournalEntry[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(offlineJournalKey) ?? "[]");
    return Array.isArray(value) ? (value as OfflineJournalEntry[]) : [];
  } catch {
    return [];
  }
}

export function appendOfflineJournal(event: string, detail: unknown): void {
  try {
    const entries = [...readOfflineJournal(), { at: new Date().toISOString(), event, detail }];
    localStorage.setItem(offlineJournalKey, JSON.stringify(entries.slice(-journalLimit)));
  } catch {
    // A full or missing local storage only loses diagnostics.
  }
}

// ---------------------------------------------------------------------------------------------
// Ids and shared state

const localPrefix = "local:";

export function newLocalId(): Id {
  return `${localPrefix}${crypto.randomUUID()}`;
}

export function isLocalId(id: Id | null | undefined): boolean {
  return typeof id === "string" && id.startsWith(localPrefix);
}

/**
 * True for a failure to reach the service: the browser says it is offline, or the request
 * rejected with a TypeError (a browser fetch's network failure, and what the host's HTTP client
 * raises for one), or an error named so.
 */
export function isNetworkError(error: unknown): boolean {
  if (typeof navigator !== "undefined" && navigator.onLine === false) return true;
  if (error instanceof TypeError) return true;
  const name = (error as { name?: unknown } | null)?.name;
  return name === "TypeError" || name === "NetworkError";
}

let openDocumentId: Id | null = null;
let unsavedTypingProbe: (() => boolean) | null = null;
const idMap = new Map<Id, Id>();

/** The document the editor shows; the outbox's own replay leaves its parked save to the editor. */
export function setOpenDocumentId(id: Id | null): void {
  openDocumentId = id;
}

export function getOpenDocumentId(): Id | null {
  return openDocumentId;
}

export function setUnsavedTypingProbe(probe: (() => boolean) | null): void {
  unsavedTypingProbe = probe;
}

/** Whether the editor holds typing that its autosave has not sent yet. */
export function hasUnsavedTyping(): boolean {
  try {
    return unsavedTypingProbe?.() ?? false;
  } catch {
    return false;
  }
}

/** Notes that the service gave a document made on the device its own id. */
export function recordLocalId(localId: Id, serviceId: Id): void {
  if (idMap.size > idMapLimit) idMap.clear();
  idMap.set(localId, serviceId);
}

/** The service id that replaced a local id in this page load, or null. */
export function resolveLocalId(id: Id): Id | null {
  return idMap.get(id) ?? null;
}

// ---------------------------------------------------------------------------------------------
// Owners: the outbox of one account is never sent or counted while another one is signed in.

let currentOwner: string | null = null;

/** The account now signed in; the workspace sets it at mount, before anything is queued. */
export function setOfflineOwner(ownerId: string | null): void {
  currentOwner = ownerId;
}

const ownerField = (): { ownerId?: string } => (currentOwner ? { ownerId: currentOwner } : {});

/** Records from before owners were kept belong to whoever is signed in. */
export function ownedByCurrent(record: { ownerId?: unknown }): boolean {
  return record.ownerId === undefined || record.ownerId === currentOwner;
}

// ---------------------------------------------------------------------------------------------
// Shapes: the database outlives this code and may hold anything, so every record is checked
// before it is used; a wrong one is skipped and noted once per page load.

const isText = (value: unknown): value is string => typeof value === "string";
const isIdList = (value: unknown): value is Id[] => Array.isArray(value) && value.every(isText);
const isParent = (value: unknown) => value === null || isText(value);

const isRecordObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isOwner = (value: unknown) => value === undefined || isText(value);

export function isPendingSave(value: unknown): value is PendingSave {
  if (!isRecordObject(value)) return false;
  const record = value as Partial<PendingSave>;
  return (
    isText(record.documentId) &&
    isText(record.contentText) &&
    typeof record.contentJson === "object" &&
    record.contentJson !== null &&
    (record.attempts === undefined || typeof record.attempts === "number") &&
    isOwner(record.ownerId)
  );
}

export function isTreeOp(value: unknown): value is TreeOp {
  if (!isRecordObject(value)) return false;
  const op = value;
  if (op.attempts !== undefined && typeof op.attempts !== "number") return false;
  if (!isOwner(op.ownerId)) return false;
  switch (op.kind) {
    case "createDocument":
    case "createFolder":
      return isText(op.localId) && isText(op.projectId) && isParent(op.parentId) && isText(op.title) && isText(op.at);
    case "rename":
      return isText(op.documentId) && isText(op.title);
    case "trash":
      return isText(op.documentId);
    case "moveToParent":
      return isIdList(op.documentIds) && isParent(op.parentId);
    case "reorder":
      return isIdList(op.documentIds) && isText(op.targetDocumentId);
    default:
      return false;
  }
}

const isLive = (op: TreeOp) => (op.attempts ?? 0) < treeOpAttemptLimit;

/** Whether a record counts as a change still to send, and for whom: the same test the full reads make. */
function tallyOf(store: CountedStore, value: unknown): Tally {
  const pending = store === "treeOps" ? isTreeOp(value) && isLive(value) : isPendingSave(value) && !value.settled;
  if (!pending) return "kept";
  const { ownerId } = value as { ownerId?: string };
  return ownerId === undefined ? "live" : `live:${ownerId}`;
}

/** A record as it is stored: with the verdict its contents earn now. */
function stored<T extends object>(store: CountedStore, record: T): T & { tally: Tally } {
  return { ...record, tally: tallyOf(store, record) };
}

/** The verdict is the store's business; callers see the record as it was written. */
function withoutTally<T extends object>(record: T): T {
  if (!("tally" in record)) return record;
  const copy: T & { tally?: unknown } = { ...record };
  delete copy.tally;
  return copy;
}

const skippedKeys = new Set<string>();

function journalSkipped(store: StoreName, key: IDBValidKey): void {
  const mark = `${store}\n${String(key)}`;
  if (skippedKeys.has(mark)) return;
  skippedKeys.add(mark);
  appendOfflineJournal("skipped", { store, key: String(key), reason: "a record of an unknown shape" });
}

// ---------------------------------------------------------------------------------------------
// Reading whole stores

/** Keys and values of a store, read together in one read-only transaction. */
async function readStore(store: StoreName): Promise<{ key: IDBValidKey; value: unknown }[] | null> {
  const db = await openOfflineDb();
  if (!db) return null;
  try {
    return await new Promise((resolve) => {
      const transaction = db.transaction(store, "readonly");
      const objects = transaction.objectStore(store);
      const keys = objects.getAllKeys();
      const values = objects.getAll();
      transaction.oncomplete = () => resolve(keys.result.map((key, index) => ({ key, value: values.result[index] })));
      transaction.onerror = () => resolve(null);
      transaction.onabort = () => resolve(null);
    });
  } catch {
    connection = null;
    return null;
  }
}

export interface QueuedTreeOp {
  key: IDBValidKey;
  op: TreeOp;
}

/** The signed-in owner's queued tree changes in queue order; null when the store cannot be read. */
export async function readTreeQueue(): Promise<QueuedTreeOp[] | null> {
  const entries = await readStore("treeOps");
  if (!entries) return null;
  const queue: QueuedTreeOp[] = [];
  for (const { key, value } of entries) {
    if (!isTreeOp(value)) journalSkipped("treeOps", key);
    else if (ownedByCurrent(value)) queue.push({ key, op: withoutTally(value) });
  }
  return queue;
}

/** The signed-in owner's parked saves in key order, settled ones included. */
export async function readPendingSaves(): Promise<PendingSave[] | null> {
  const entries = await readStore("pendingSaves");
  if (!entries) return null;
  const saves: PendingSave[] = [];
  for (const { key, value } of entries) {
    if (!isPendingSave(value)) journalSkipped("pendingSaves", key);
    else if (ownedByCurrent(value)) saves.push(withoutTally(value));
  }
  return saves;
}

export async function putTreeOp(key: IDBValidKey, op: TreeOp): Promise<boolean> {
  const record = stored("treeOps", op);
  return (await runStoreRequest("treeOps", "readwrite", (objects) => objects.put(record, key))).ok;
}

export async function deleteTreeOp(key: IDBValidKey): Promise<boolean> {
  return (await runStoreRequest("treeOps", "readwrite", (objects) => objects.delete(key))).ok;
}

/** Writes a parked save back as it is (attempts or settlement changed). */
export async function putPendingSave(save: PendingSave): Promise<boolean> {
  const record = stored("pendingSaves", save);
  return (await runStoreRequest("pendingSaves", "readwrite", (objects) => objects.put(record))).ok;
}

/**
 * Gives a parked save the id its document got from the service. What it expected and how it
 * fared so far belong to the local id, so they are dropped.
 */
export async function movePendingSave(fromId: Id, toId: Id): Promise<boolean> {
  const read = await readPendingSave(fromId);
  if (!read.ok || !read.value) return read.ok;
  const { contentJson, contentText, ownerId } = read.value;
  const moved: PendingSave = {
    documentId: toId,
    contentJson,
    contentText,
    expectedUpdatedAt: null,
    queuedAt: new Date().toISOString(),
    ...(ownerId ? { ownerId } : {}),
  };
  return (await putPendingSave(moved)) && (await deletePendingSave(fromId));
}

interface Glance {
  /** The stores' sizes and the queue's newest key, which change with any write. */
  mark: string;
  /** The count from the verdicts, or null when some record carries none. */
  tallied: number | null;
}

/** What the stores hold, read from their indexes without reading a record. */
async function glance(owner: string | null): Promise<Glance | null> {
  const db = await openOfflineDb();
  if (!db) return null;
  try {
    return await new Promise((resolve) => {
      const transaction = db.transaction(countedStores, "readonly");
      const counts = countedStores.map((name) => {
        const objects = transaction.objectStore(name);
        const verdicts = objects.index(tallyIndex);
        const live: Tally[] = owner === null ? ["live"] : ["live", `live:${owner}`];
        return { all: objects.count(), marked: verdicts.count(), live: live.map((tally) => verdicts.count(tally)) };
      });
      const newest = transaction.objectStore("treeOps").openKeyCursor(null, "prev");
      transaction.oncomplete = () => {
        const complete = counts.every(({ all, marked }) => all.result === marked.result);
        const tallied = counts.reduce((sum, { live }) => sum + live.reduce((part, request) => part + request.result, 0), 0);
        const sizes = counts.map(({ all }) => all.result);
        resolve({ mark: `${sizes[0]}:${String(newest.result?.key ?? "")}:${sizes[1]}`, tallied: complete ? tallied : null });
      };
      transaction.onerror = () => resolve(null);
      transaction.onabort = () => resolve(null);
    });
  } catch {
    connection = null;
    return null;
  }
}

let lastCount: { mark: string; value: number } | null = null;

/** Queued changes still to send plus unsettled parked saves, of the signed-in owner; null when unreadable. */
export async function countPendingOfflineChanges(): Promise<number | null> {
  const before = writes;
  const owner = currentOwner;
  const stores = await glance(owner);
  if (stores === null) return null;
  if (stores.tallied !== null) return stores.tallied;
  // Records this code did not write (another version of the app shares the database) carry no
  // verdict, so the records themselves are read; the badge asks every few seconds, so they are
  // read again only when something changed.
  const mark = `${owner ?? ""}\n${before}\n${stores.mark}`;
  if (lastCount?.mark === mark && writes === before) return lastCount.value;
  const [queue, saves] = await Promise.all([readTreeQueue(), readPendingSaves()]);
  if (!queue || !saves) return null;
  const value = queue.filter(({ op }) => isLive(op)).length + saves.filter((save) => !save.settled).length;
  lastCount = writes === before ? { mark, value } : null;
  return value;
}

export { isLive as isLiveTreeOp };

// ---------------------------------------------------------------------------------------------
// The mirror: the device's last copy of each loaded project.

export interface MirroredProject {
  projectId: Id;
  mirroredAt: string;
  project: Project;
}

export async function mirrorProject(project: Project, at: Date = new Date()): Promise<void> {
  const record: MirroredProject = { projectId: project.id, mirroredAt: at.toISOString(), project };
  await runStoreRequest("projects", "readwrite", (objects) => objects.put(record));
}

export interface MirroredDocumentPatch {
  id: Id;
  contentJson: string;
  contentText: string;
  title?: string;
  updatedAt?: string;
}

export async function patchMirroredDocument(projectId: Id, patch: MirroredDocumentPatch): Promise<void> {
  const read = await runStoreRequest<MirroredProject | undefined>("projects", "readonly", (objects) => objects.get(projectId));
  const mirrored = read.ok ? read.value : undefined;
  if (!mirrored?.project || !Array.isArray(mirrored.project.documents)) return;
  const documents = mirrored.project.documents.map((node) =>
    node.id === patch.id
      ? {
          ...node,
          contentJson: patch.contentJson,
          contentText: patch.contentText,
          ...(patch.title !== undefined && { title: patch.title }),
          ...(patch.updatedAt !== undefined && { updatedAt: patch.updatedAt }),
        }
      : node,
  );
  const record: MirroredProject = { ...mirrored, project: { ...mirrored.project, documents } };
  await runStoreRequest("projects", "readwrite", (objects) => objects.put(record));
}

/** Every mirrored project that has a usable shape; an empty list when the store cannot be read. */
export async function readMirroredProjects(): Promise<Project[]> {
  const entries = (await readStore("projects")) ?? [];
  return entries
    .map(({ value }) => (value as Partial<MirroredProject> | null)?.project)
    .filter((project): project is Project => typeof project?.id === "string" && Array.isArray(project.documents));
}

/** Lets a tester or a bug report read the journal from the page: window.quorvelOffline(). */
export function installOfflineJournalProbe(): void {
  (window as unknown as { quorvelOffline?: () => OfflineJournalEntry[] }).quorvelOffline = readOfflineJournal;
}
