// The page's device store for writing that could not reach the service: the IndexedDB database
// "quorvel-offline" and the small amount of module state the editor and the workspace share
// (the open document, the unsaved-typing probe, the local ids the service replaced).
//
// Every store operation swallows its failures and answers {ok: false} or false: a broken or
// missing IndexedDB must never throw into the editor while the user types.
import type { DateTime, Id } from "@/api/model";

export const offlineDbName = "quorvel-offline";
/** The window event the workspace dispatches after a replay that sent something. */
export const offlineFlushedEvent = "quorvel:offline-flushed";
export const offlineJournalKey = "quorvel.offline.journal";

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
}

export type PendingSaveInput = Pick<PendingSave, "documentId" | "contentJson" | "contentText" | "expectedUpdatedAt">;

export type StoreAnswer<T> = { ok: true; value: T } | { ok: false };

// ---------------------------------------------------------------------------------------------
// The connection

let connection: Promise<IDBDatabase | null> | null = null;

function openAt(version: number | undefined): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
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
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}

const missingStores = (db: IDBDatabase) => storeNames.filter((name) => !db.objectStoreNames.contains(name));

async function connect(): Promise<IDBDatabase | null> {
  if (typeof indexedDB === "undefined") return null;
  let db = await openAt(undefined);
  if (db && missingStores(db).length > 0) {
    // An older database that needed no upgrade: reopen it one version up to add the stores.
    const version = Math.max(db.version, 3) + 1;
    db.close();
    db = await openAt(version);
    if (db && missingStores(db).length > 0) {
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

/** One request in its own short transaction; never throws. */
export async function runStoreRequest<T>(
  store: StoreName,
  mode: IDBTransactionMode,
  request: (objects: IDBObjectStore) => IDBRequest<T>,
): Promise<StoreAnswer<T>> {
  const db = await openOfflineDb();
  if (!db) return { ok: false };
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
  };
  return (await runStoreRequest("pendingSaves", "readwrite", (objects) => objects.put(record))).ok;
}

export async function readPendingSave(documentId: Id): Promise<StoreAnswer<PendingSave | undefined>> {
  return runStoreRequest<PendingSave | undefined>("pendingSaves", "readonly", (objects) => objects.get(documentId));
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
) & { attempts?: number };

/**
 * Adds a tree change to the end of the queue. Unlike the other store operations it rejects when
 * the change could not be kept, since the caller would otherwise report a change that is lost.
 */
export async function enqueueTreeOp(op: TreeOp): Promise<void> {
  const stored = await runStoreRequest("treeOps", "readwrite", (objects) => objects.add(op));
  if (!stored.ok) throw new Error("Could not keep this change on the device");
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
