// The REST half of the stand-in service: every "/api/v1/" route the page calls, answered from
// one user's data in memory (optionally kept in a file), plus test controls under "/__standin/"
// (a path the page never uses) and the same controls as a TypeScript API.
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { exportFile, importArchive, manuscriptOf } from "./rest_files";
import {
  documentOfText,
  emptyState,
  iso,
  summarize,
  treeOrder,
  type AiThread,
  type Card,
  type Ms,
  type RestState,
  type StoredNode,
  type StoredProject,
} from "./rest_state";
import { json, type Handler, type Router, type ServiceReply, type ServiceRequest } from "./server";

export interface RestOptions {
  /** Whether a bearer token is good; by default any non-empty one is. */
  authorize?: (token: string) => boolean;
  /** Keep the data in this file: read at start, written after every change. */
  stateFile?: string;
  /** The clock, in milliseconds. */
  now?: () => number;
}

/** A planned misbehaviour of one route. */
export interface FaultRule {
  /** Any method when absent. */
  method?: string;
  /** A route pattern ("/api/v1/documents/:id/content") or an exact path. */
  path: string;
  /** Answer this status instead of the real answer. */
  status?: number;
  /** The body of that answer: a text is sent as it is, anything else as JSON. */
  body?: unknown;
  /** Wait this long first. With neither status nor reset the real answer follows. */
  delayMs?: number;
  /** Drop the connection without an answer. */
  reset?: boolean;
  /** How many requests it applies to; 1 unless told, 0 for every request. */
  times?: number;
}

export interface RecordedCall {
  method: string;
  /** Path and query as sent. */
  path: string;
  authorization: string | undefined;
  /** The JSON body, the text when it is not JSON, or undefined without one. */
  body: unknown;
}

export interface SeedNode {
  id?: string;
  title: string;
  nodeKind?: "document" | "folder";
  status?: string;
  systemRole?: string | null;
  contentText?: string;
  contentJson?: unknown;
  scanState?: string;
  synopsis?: string | null;
  updatedAt?: string | Ms;
  children?: SeedNode[];
}

export interface SeedProject {
  id?: string;
  name: string;
  kind?: string;
  language?: string;
  isSample?: boolean;
  publishingJson?: string;
  documents?: SeedNode[];
  characters?: Partial<Card>[];
  locations?: Partial<Card>[];
  periods?: Partial<Card>[];
  charterItems?: Partial<Card>[];
  bibliographyItems?: Partial<Card>[];
  checklistItems?: Partial<Card>[];
  readerThreads?: Partial<Card>[];
}

export interface SeedSpec {
  ownerId?: string;
  projects?: SeedProject[];
  settings?: unknown;
  announcements?: Partial<RestState["announcements"][number]>[];
  dropbox?: Partial<RestState["dropbox"]>;
  aiThreads?: AiThread[];
  researchResults?: unknown[] | null;
}

export interface OtherDeviceWrite {
  contentText?: string;
  /** The rich-text document; made from contentText when absent. */
  contentJson?: unknown;
  title?: string;
  /** The outside assistant that writes; null or absent for the user's other device. */
  writtenBy?: string | null;
}

export interface RestControls {
  /** The live data; tests may read it, changes through it are not saved to the file. */
  readonly state: RestState;
  /** Every "/api/v1/" request as it arrived, oldest first. */
  readonly calls: RecordedCall[];
  callsTo(method: string, pathPrefix: string): RecordedCall[];
  reset(): void;
  /** Adds projects (documents nested by children) and the rest; answers the ids made, by title. */
  seed(spec: SeedSpec): Record<string, string>;
  fault(rule: FaultRule): void;
  clearFaults(): void;
  /** Changes a document as another device or an assistant would; answers its new update time. */
  writeAsAnotherDevice(documentId: string, write: OtherDeviceWrite): string;
  /** Writes the data file now (it is also written after every change). */
  save(): void;
}

const v1 = "/api/v1";
const systemDocumentTitles = new Set(["Project Brief", "Story Sketch"]);

// The card kinds: path segment -> the project's list, its system folder and its card kind.
const cardKinds = {
  characters: { list: "characters", role: "characters", kind: "character" },
  locations: { list: "locations", role: "locations", kind: "location" },
  periods: { list: "periods", role: "periods", kind: "period" },
  charter: { list: "charterItems", role: "charter", kind: "charter" },
  bibliography: { list: "bibliographyItems", role: "sources", kind: "source" },
} as const;
type CardSegment = keyof typeof cardKinds;
type CardList = (typeof cardKinds)[CardSegment]["list"];

class Refusal extends Error {
  constructor(
    readonly status: number,
    readonly answer: unknown,
  ) {
    super(typeof answer === "object" && answer && "error" in answer ? String(answer.error) : `status ${status}`);
  }
}

const refuse = (status: number, error: string, more: Record<string, unknown> = {}): never => {
  throw new Refusal(status, { error, ...more });
};

function parseBody(request: ServiceRequest): Record<string, unknown> {
  if (request.body.length === 0) return {};
  try {
    const value: unknown = JSON.parse(request.body.toString("utf8"));
    if (value && typeof value === "object" && !Array.isArray(value)) return value as Record<string, unknown>;
  } catch {
    // fall through
  }
  return refuse(400, "The body is not a JSON object.");
}

function recordedBody(request: ServiceRequest): unknown {
  if (request.body.length === 0) return undefined;
  const text = request.body.toString("utf8");
  const type = String(request.headers["content-type"] ?? "");
  if (type.startsWith("multipart/")) return { multipart: true, bytes: request.body.length };
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const instantOf = (value: unknown): number | null => {
  const ms = typeof value === "number" ? value : typeof value === "string" ? Date.parse(value) : Number.NaN;
  return Number.isFinite(ms) ? ms : null;
};

export function addRestRoutes(router: Router, options: RestOptions = {}): RestControls {
  const now = options.now ?? Date.now;
  const authorize = options.authorize ?? ((token: string) => token !== "");
  let state = loadState(options.stateFile);
  let faults: (FaultRule & { left: number })[] = [];
  const calls: RecordedCall[] = [];

  function save(): void {
    if (!options.stateFile) return;
    mkdirSync(dirname(options.stateFile), { recursive: true });
    const temporary = `${options.stateFile}.${process.pid}.tmp`;
    writeFileSync(temporary, JSON.stringify(state));
    renameSync(temporary, options.stateFile);
  }

  const newId = (prefix: string) => `${prefix}_${(state.nextId++).toString(36).padStart(4, "0")}`;

  // A strictly later time for every write, so two saves within one millisecond still differ.
  let lastStamp = 0;
  const stamp = (): Ms => (lastStamp = Math.max(now(), lastStamp + 1));

  // -------------------------------------------------------------------------------------------
  // Lookups

  const liveProjects = () =>
    state.projects.filter((p) => p.deletedAt === null).sort((a, b) => a.sortOrder - b.sortOrder);

  function project(id: string, { trashed = false } = {}): StoredProject {
    const found = state.projects.find((p) => p.id === id && (trashed || p.deletedAt === null));
    return found ?? refuse(404, "Project not found.");
  }

  function findNode(id: string): { node: StoredNode; project: StoredProject } | null {
    for (const p of state.projects) {
      const node = p.documents.find((d) => d.id === id);
      if (node) return { node, project: p };
    }
    return null;
  }

  function liveNode(id: string): { node: StoredNode; project: StoredProject } {
    const found = findNode(id);
    if (!found || found.node.deletedAt !== null || found.project.deletedAt !== null) refuse(404, "Document not found.");
    return found!;
  }

  const children = (p: StoredProject, parentId: string | null) =>
    p.documents
      .filter((d) => d.parentId === parentId && d.deletedAt === null)
      .sort((a, b) => a.sortOrder - b.sortOrder || a.createdAt - b.createdAt);

  function descendants(p: StoredProject, id: string): StoredNode[] {
    const out: StoredNode[] = [];
    const walk = (parentId: string) => {
      for (const d of p.documents.filter((n) => n.parentId === parentId)) {
        out.push(d);
        walk(d.id);
      }
    };
    walk(id);
    return out;
  }

  function findCard(segment: CardSegment, id: string): { card: Card; project: StoredProject; list: Card[] } {
    const listName = cardKinds[segment].list;
    for (const p of state.projects) {
      const list = p[listName];
      const card = list.find((c) => c.id === id);
      if (card) return { card, project: p, list };
    }
    return refuse(404, "Card not found.");
  }

  function findItem(listName: "annotations" | "checklistItems" | "writingGoals", id: string) {
    for (const p of state.projects) {
      const list = p[listName];
      const item = list.find((c) => c.id === id);
      if (item) return { item, project: p, list };
    }
    return null;
  }

  const touch = (p: StoredProject) => (p.changedAt = stamp());

  // -------------------------------------------------------------------------------------------
  // What answers show

  const linked = (p: StoredProject, documentId: unknown) => {
    const d = typeof documentId === "string" ? p.documents.find((n) => n.id === documentId) : undefined;
    return d ? { id: d.id, title: d.title } : null;
  };

  function nodeView(node: StoredNode, p: StoredProject, withContent: boolean) {
    return {
      ...node.extra,
      id: node.id,
      projectId: node.projectId,
      parentId: node.parentId,
      nodeKind: node.nodeKind,
      systemRole: node.systemRole,
      title: node.title,
      status: node.status,
      ...(withContent ? { contentJson: node.contentJson, contentText: node.contentText } : {}),
      sortOrder: node.sortOrder,
      deletedAt: iso(node.deletedAt),
      createdAt: iso(node.createdAt),
      updatedAt: iso(node.updatedAt),
      versionCount: state.versions.filter((v) => v.documentId === node.id).length,
      intakes: node.intakes,
      writingGoals: p.writingGoals.filter((g) => g.documentId === node.id),
      scanState: node.scanState,
      connectorActivity: node.connectorActivity && {
        client: node.connectorActivity.client,
        lastReadAt: iso(node.connectorActivity.lastReadAt),
        lastWriteAt: iso(node.connectorActivity.lastWriteAt),
      },
      synopsis: node.synopsis,
      ...summarize(node.contentText),
    };
  }

  function projectView(p: StoredProject, withContent: boolean) {
    return {
      id: p.id,
      name: p.name,
      kind: p.kind,
      language: p.language,
      isSample: p.isSample,
      publishingJson: p.publishingJson,
      documents: treeOrder(p).map((d) => nodeView(d, p, withContent)),
      annotations: p.annotations,
      writingGoals: p.writingGoals,
      checklistItems: p.checklistItems.map((item) => ({ ...item, document: linked(p, item.documentId) })),
      readerThreads: p.readerThreads,
      characters: p.characters,
      locations: p.locations,
      periods: p.periods,
      charterItems: p.charterItems.map((item) => ({ ...item, document: linked(p, item.documentId) })),
      bibliographyItems: p.bibliographyItems,
    };
  }

  const announcementView = ({ hidden: _hidden, ...a }: RestState["announcements"][number]) => a;

  // -------------------------------------------------------------------------------------------
  // Writes

  function makeNode(p: StoredProject, fields: Partial<StoredNode> & { title: string }): StoredNode {
    const at = stamp();
    const parentId = fields.parentId ?? null;
    const siblings = children(p, parentId);
    const node: StoredNode = {
      id: newId("doc"),
      projectId: p.id,
      parentId,
      nodeKind: "document",
      systemRole: null,
      status: "draft",
      contentJson: JSON.stringify(documentOfText(fields.contentText ?? "")),
      contentText: "",
      sortOrder: siblings.length ? siblings[siblings.length - 1].sortOrder + 1 : 0,
      deletedAt: null,
      trashedWith: null,
      createdAt: at,
      updatedAt: at,
      scanState: "never_scanned",
      synopsis: null,
      intakes: [],
      connectorActivity: null,
      lastWriter: null,
      extra: {},
      ...fields,
    };
    if (node.nodeKind === "document" && node.contentText.trim() === "") node.scanState = "empty";
    p.documents.push(node);
    touch(p);
    return node;
  }

  function checkParent(p: StoredProject, parentId: unknown, moving: StoredNode | null): string | null {
    if (parentId === null || parentId === undefined) return null;
    if (typeof parentId !== "string") refuse(422, "parentId must be an id or null.");
    const parent = p.documents.find((d) => d.id === parentId && d.deletedAt === null);
    if (!parent) refuse(422, "The parent is not a folder of this project.");
    if (parent!.nodeKind !== "folder") refuse(422, "Documents can only go inside folders.");
    if (moving && (parent!.id === moving.id || descendants(p, moving.id).includes(parent!))) {
      refuse(422, "A folder cannot go inside itself.");
    }
    return parent!.id;
  }

  function writeContent(node: StoredNode, contentJson: string, contentText: string, writer: string | null): void {
    node.contentJson = contentJson;
    node.contentText = contentText;
    node.updatedAt = stamp();
    node.lastWriter = writer;
    if (contentText.trim() === "") node.scanState = "empty";
    else if (node.scanState === "fresh") node.scanState = "outdated";
    else if (node.scanState === "empty") node.scanState = "never_scanned";
  }

  function addVersion(node: StoredNode, kind: string, summary: string | null) {
    const version = {
      id: newId("ver"),
      documentId: node.id,
      kind,
      summary,
      createdAt: stamp(),
      wordCount: summarize(node.contentText).metrics.words,
      contentJson: node.contentJson,
      contentText: node.contentText,
    };
    state.versions.push(version);
    return version;
  }

  const versionEntry = ({ contentJson: _j, contentText: _t, documentId: _d, ...entry }: RestState["versions"][number]) => ({
    ...entry,
    createdAt: iso(entry.createdAt),
  });

  // An automatic version keeps the text as it was before a save, at most every ten minutes.
  const autoVersionGapMs = 10 * 60 * 1000;
  function autoVersionBeforeSave(node: StoredNode): boolean {
    if (node.contentText.trim() === "") return false;
    const latest = state.versions.filter((v) => v.documentId === node.id).reduce((m, v) => Math.max(m, v.createdAt), 0);
    if (now() - latest < autoVersionGapMs) return false;
    addVersion(node, "auto", null);
    return true;
  }

  function trashNode(p: StoredProject, node: StoredNode): string[] {
    const at = stamp();
    const ids: string[] = [];
    for (const d of [node, ...descendants(p, node.id)]) {
      if (d.deletedAt !== null) continue;
      d.deletedAt = at;
      d.trashedWith = node.id;
      ids.push(d.id);
    }
    touch(p);
    return ids;
  }

  function removeNodes(p: StoredProject, ids: Set<string>): void {
    p.documents = p.documents.filter((d) => !ids.has(d.id));
    state.versions = state.versions.filter((v) => !ids.has(v.documentId));
    p.annotations = p.annotations.filter((a) => !ids.has(String(a.documentId)));
  }

  function metricValue(p: StoredProject, documentId: unknown, metric: unknown): number {
    const nodes = typeof documentId === "string" ? p.documents.filter((d) => d.id === documentId) : treeOrder(p);
    const name = text(metric, "words") as keyof ReturnType<typeof summarize>["metrics"];
    return nodes
      .filter((d) => d.nodeKind === "document" && d.deletedAt === null)
      .reduce((sum, d) => sum + (summarize(d.contentText).metrics[name] ?? 0), 0);
  }

  function newCard(segment: CardSegment, p: StoredProject, fields: Record<string, unknown>): Card {
    const id = newId(cardKinds[segment].kind);
    const common = { id, sortOrder: p[cardKinds[segment].list].length };
    const evidence = { evidenceJson: "[]", sourceDocumentsJson: "[]" };
    const defaults: Record<CardSegment, Record<string, unknown>> = {
      characters: { name: "", aliasesJson: "[]", summary: "", characteristics: "", role: "unknown", pov: "unknown", status: "to_verify", confidence: null, ...evidence, profileDocument: null },
      locations: { name: "", aliasesJson: "[]", summary: "", status: "to_verify", ...evidence, profileDocument: null },
      periods: { name: "", summary: "", status: "to_verify", notes: "", ...evidence },
      charter: { title: "", content: "", evidence: "", state: "open", category: "watchlist", updatedAt: iso(now()), profileDocument: null, documentId: null },
      bibliography: { documentId: null, title: "", type: "other", author: "", year: "", url: "", publisher: "", summary: "", relevance: "", reliability: "medium", quote: "", createdBy: "user", profileDocument: null },
    };
    const card: Card = { ...defaults[segment], ...fields, ...common };
    p[cardKinds[segment].list].push(card);
    touch(p);
    return card;
  }

  function updateCard(segment: CardSegment, card: Card, fields: Record<string, unknown>): void {
    const { aliases, id: _id, ...rest } = fields;
    Object.assign(card, rest);
    if (Array.isArray(aliases) && (segment === "characters" || segment === "locations")) {
      card.aliasesJson = JSON.stringify(aliases);
    }
    if (segment === "charter") card.updatedAt = iso(now());
  }

  type Evidence = Record<string, unknown> & { id: string };
  const readEvidence = (card: Card): Evidence[] => {
    let list: unknown;
    try {
      list = JSON.parse(text(card.evidenceJson, "[]"));
    } catch {
      list = [];
    }
    return (Array.isArray(list) ? list : []).map((entry) =>
      typeof entry === "string" ? { id: `legacy:${entry}`, excerpt: entry, source: "legacy" } : (entry as Evidence),
    );
  };

  function profileDocument(segment: CardSegment, card: Card, p: StoredProject) {
    const existing = card.profileDocument as { id: string } | null;
    if (existing && p.documents.some((d) => d.id === existing.id && d.deletedAt === null)) return existing;
    const role = cardKinds[segment].role;
    const folder =
      p.documents.find((d) => d.systemRole === role && d.deletedAt === null) ??
      makeNode(p, { title: role[0].toUpperCase() + role.slice(1), nodeKind: "folder", systemRole: role });
    const title = text(card.name) || text(card.title) || "Untitled";
    const doc = makeNode(p, { title, parentId: folder.id, status: "material" });
    card.profileDocument = { id: doc.id, parentId: folder.id };
    return card.profileDocument;
  }

  function makeProject(fields: Partial<StoredProject> & { name: string }): StoredProject {
    const at = stamp();
    const p: StoredProject = {
      id: newId("prj"),
      kind: "fiction",
      language: "auto",
      isSample: false,
      publishingJson: "{}",
      sortOrder: state.projects.reduce((m, q) => Math.min(m, q.sortOrder), 0) - 1,
      deletedAt: null,
      createdAt: at,
      changedAt: at,
      documents: [],
      annotations: [],
      writingGoals: [],
      checklistItems: [],
      readerThreads: [],
      characters: [],
      locations: [],
      periods: [],
      charterItems: [],
      bibliographyItems: [],
      ...fields,
    };
    state.projects.push(p);
    return p;
  }

  function dropboxBackup(projectId: string, automatic: boolean) {
    const p = project(projectId);
    if (!state.dropbox.connected) return { ok: false, error: "Dropbox is not connected." };
    const at = new Date(now()).toISOString();
    const path = `/Apps/Quorvel/${p.name}/${at.replace(/[:.]/g, "-")}.zip`;
    state.dropbox.backups.push({ projectId, path, at, automatic });
    state.dropbox.backups = state.dropbox.backups.slice(-state.dropbox.backupRetentionLimit);
    state.dropbox.lastBackupAt = at;
    return { ok: true, path };
  }

  const dropboxStatus = () => {
    const { backups: _b, ...status } = state.dropbox;
    return status;
  };

  // -------------------------------------------------------------------------------------------
  // Routes

  type Answer = (request: ServiceRequest, body: Record<string, unknown>) => unknown | Promise<unknown>;

  function route(method: string, pattern: string, answer: Answer, { open = false } = {}): void {
    const handler: Handler = async (request) => {
      calls.push({
        method: request.method,
        path: request.url.pathname + request.url.search,
        authorization: request.headers.authorization,
        body: recordedBody(request),
      });
      const fault = faults.find(
        (f) => (!f.method || f.method === method) && (f.path === pattern || f.path === request.url.pathname),
      );
      if (fault) {
        if (fault.times !== 0 && --fault.left <= 0) faults = faults.filter((f) => f !== fault);
        if (fault.delayMs) await new Promise((done) => setTimeout(done, fault.delayMs));
        if (fault.reset) return { status: 0, reset: true };
        if (fault.status !== undefined) {
          return typeof fault.body === "string"
            ? { status: fault.status, headers: { "content-type": "text/html" }, body: fault.body }
            : json(fault.status, fault.body ?? { error: "injected fault" });
        }
      }
      if (!open) {
        const bearer = /^Bearer (.+)$/.exec(String(request.headers.authorization ?? ""))?.[1] ?? "";
        if (!authorize(bearer)) return json(401, { error: "invalid_token" });
      }
      try {
        // A fetch with a JSON text and no content type says text/plain; only forms are read apart.
        const isForm = /^(multipart\/|application\/x-www-form-urlencoded)/.test(String(request.headers["content-type"] ?? ""));
        const result = await answer(request, isForm || method === "GET" ? {} : parseBody(request));
        if (method !== "GET") save();
        return isReply(result) ? result : json(200, result ?? { ok: true });
      } catch (error) {
        if (error instanceof Refusal) return json(error.status, error.answer);
        throw error;
      }
    };
    router.add(method, pattern, handler);
  }

  const isReply = (value: unknown): value is ServiceReply =>
    typeof value === "object" && value !== null && "status" in value && "__reply" in value;
  const reply = (r: ServiceReply): ServiceReply => Object.assign(r, { __reply: true });

  // Documents and their content

  route("PUT", `${v1}/documents/:id/content`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    if ("updatedAt" in body && instantOf(body.updatedAt) !== node.updatedAt) {
      refuse(409, "This document was changed elsewhere.", { writtenBy: node.lastWriter, updatedAt: iso(node.updatedAt) });
    }
    if (typeof body.contentText !== "string" || body.contentJson === undefined) {
      refuse(400, "contentJson and contentText are required.");
    }
    const autoVersionCreated = autoVersionBeforeSave(node);
    writeContent(node, JSON.stringify(body.contentJson), body.contentText as string, null);
    touch(p);
    return { ok: true, updatedAt: iso(node.updatedAt), title: node.title, scanState: node.scanState, autoVersionCreated };
  });

  route("POST", `${v1}/documents/:id/versions`, (request, body) => {
    const { node } = liveNode(request.params.id);
    const version = addVersion(node, "manual", body.summary === undefined ? null : (body.summary as string | null));
    return { version: versionEntry(version), versionCount: state.versions.filter((v) => v.documentId === node.id).length };
  });

  route("GET", `${v1}/documents/:id/versions-list`, (request) => {
    const { node } = liveNode(request.params.id);
    const versions = state.versions.filter((v) => v.documentId === node.id).sort((a, b) => b.createdAt - a.createdAt);
    return { versions: versions.map(versionEntry), versionCount: versions.length };
  });

  route("GET", `${v1}/document-versions/:id`, (request) => {
    const version = state.versions.find((v) => v.id === request.params.id) ?? refuse(404, "Version not found.");
    return { version: { ...versionEntry(version), contentJson: version.contentJson, contentText: version.contentText } };
  });

  route("POST", `${v1}/document-versions/:id/restore`, (request) => {
    const version = state.versions.find((v) => v.id === request.params.id) ?? refuse(404, "Version not found.");
    const { node, project: p } = liveNode(version.documentId);
    addVersion(node, "auto", "Before restoring a version");
    writeContent(node, version.contentJson, version.contentText, null);
    touch(p);
    return { ok: true, updatedAt: iso(node.updatedAt), document: nodeView(node, p, true) };
  });

  route("POST", `${v1}/projects/:id/documents`, (request, body) => {
    const p = project(request.params.id);
    const nodeKind = body.nodeKind === "folder" ? "folder" : "document";
    const node = makeNode(p, { title: text(body.title, "Untitled"), nodeKind, parentId: checkParent(p, body.parentId, null) });
    return { document: nodeView(node, p, true) };
  });

  route("POST", `${v1}/documents/:id/move`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    const parentId = checkParent(p, body.parentId, node);
    const siblings = children(p, parentId).filter((d) => d.id !== node.id);
    node.parentId = parentId;
    node.sortOrder = siblings.length ? siblings[siblings.length - 1].sortOrder + 1 : 0;
    touch(p);
    return { ok: true, document: { id: node.id, parentId, sortOrder: node.sortOrder } };
  });

  route("PATCH", `${v1}/documents/:id`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    const { title, status, synopsis, contentJson: _j, contentText: _t, id: _id, ...other } = body;
    if (title !== undefined) node.title = text(title, node.title);
    if (status !== undefined) node.status = text(status, node.status);
    if (synopsis !== undefined) node.synopsis = synopsis as string | null;
    Object.assign(node.extra, other);
    node.updatedAt = stamp();
    touch(p);
    return { ok: true, document: nodeView(node, p, true) };
  });

  route("POST", `${v1}/documents/reorder`, (_request, body) => {
    const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : refuse(400, "documentIds is required.");
    if (ids.length === 0) return { movedDocumentId: null };
    const moving = ids.map((id) => liveNode(id));
    const p = moving[0].project;
    if (moving.some((m) => m.project !== p)) refuse(422, "The documents belong to different projects.");
    const target = typeof body.targetDocumentId === "string" ? liveNode(body.targetDocumentId).node : null;
    if (target && ids.includes(target.id)) refuse(422, "A document cannot go before itself.");
    const parentId = target ? target.parentId : moving[0].node.parentId;
    for (const { node } of moving) checkParent(p, parentId, node);
    const others = children(p, parentId).filter((d) => !ids.includes(d.id));
    const at = target ? others.indexOf(target) : others.length;
    const ordered = [...others.slice(0, at), ...moving.map((m) => m.node), ...others.slice(at)];
    ordered.forEach((d, i) => {
      d.parentId = parentId;
      d.sortOrder = i;
    });
    touch(p);
    return { movedDocumentId: ids[0] };
  });

  route("DELETE", `${v1}/documents/:id`, (request) => {
    const { node, project: p } = liveNode(request.params.id);
    return { trashedIds: trashNode(p, node) };
  });

  route("POST", `${v1}/documents/:id/duplicate`, (request) => {
    const { node, project: p } = liveNode(request.params.id);
    const copyOf = (source: StoredNode, parentId: string | null, title: string): StoredNode => {
      const { id: _id, sortOrder: _s, createdAt: _c, updatedAt: _u, ...fields } = source;
      const copy = makeNode(p, { ...structuredClone(fields), parentId, title, lastWriter: null });
      for (const child of children(p, source.id)) if (child.id !== copy.id) copyOf(child, copy.id, child.title);
      return copy;
    };
    const copy = copyOf(node, node.parentId, `${node.title} (copy)`);
    // Right after the original, not at the end of the folder.
    const siblings = children(p, node.parentId).filter((d) => d.id !== copy.id);
    siblings.splice(siblings.indexOf(node) + 1, 0, copy);
    siblings.forEach((d, i) => (d.sortOrder = i));
    return { document: nodeView(copy, p, true) };
  });

  route("POST", `${v1}/documents/:id/split`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    const expected = body.expectedUpdatedAt;
    if (expected !== undefined && expected !== null && expected !== "" && instantOf(expected) !== node.updatedAt) {
      refuse(409, "This document was changed elsewhere.", { writtenBy: node.lastWriter });
    }
    const parts = Array.isArray(body.parts) ? (body.parts as Record<string, unknown>[]) : [];
    const valid =
      parts.length >= 2 &&
      parts.every((part, i) => {
        const ok = part && typeof part === "object" && part.contentJson && typeof part.contentText === "string";
        return ok && typeof part.startPosition === "number" && (i === 0 ? part.startPosition === 0 : part.startPosition > 0);
      });
    if (!valid) refuse(422, "A split needs two or more parts, the first at position 0.");
    writeContent(node, JSON.stringify(parts[0].contentJson), parts[0].contentText as string, null);
    const made: StoredNode[] = [];
    parts.slice(1).forEach((part, i) => {
      const doc = makeNode(p, {
        title: `${node.title} (${i + 2})`,
        parentId: node.parentId,
        status: node.status,
        contentText: part.contentText as string,
        contentJson: JSON.stringify(part.contentJson),
      });
      made.push(doc);
    });
    const siblings = children(p, node.parentId).filter((d) => !made.includes(d));
    siblings.splice(siblings.indexOf(node) + 1, 0, ...made);
    siblings.forEach((d, i) => (d.sortOrder = i));
    touch(p);
    return { title: node.title, scanState: node.scanState, updatedAt: iso(node.updatedAt), documentIds: made.map((d) => d.id) };
  });

  function documentsOf(body: Record<string, unknown>): { p: StoredProject; nodes: StoredNode[] } {
    const p = project(text(body.projectId));
    const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : null;
    const nodes = treeOrder(p).filter((d) => d.nodeKind === "document" && (!ids || ids.includes(d.id)));
    return { p, nodes };
  }

  function matcher(body: Record<string, unknown>): RegExp {
    const query = text(body.query);
    if (query === "") refuse(400, "The query is empty.");
    return new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), body.caseSensitive ? "g" : "gi");
  }

  route("POST", `${v1}/documents/find`, (_request, body) => {
    const { nodes } = documentsOf(body);
    const pattern = matcher(body);
    const results = nodes
      .map((d) => {
        const occurrences = [...d.contentText.matchAll(pattern)].map((m, i) => ({
          id: `${d.id}:${i}`,
          previewBefore: d.contentText.slice(Math.max(0, m.index - 40), m.index),
          previewMatch: m[0],
          previewAfter: d.contentText.slice(m.index + m[0].length, m.index + m[0].length + 40),
        }));
        return { documentId: d.id, total: occurrences.length, occurrences };
      })
      .filter((r) => r.total > 0);
    return { results };
  });

  route("POST", `${v1}/documents/replace`, (_request, body) => {
    const { p, nodes } = documentsOf(body);
    const pattern = matcher(body);
    const replacement = text(body.replacement);
    const replaceIn = (value: unknown): unknown => {
      if (Array.isArray(value)) return value.map(replaceIn);
      if (value && typeof value === "object") {
        const out: Record<string, unknown> = {};
        for (const [k, v] of Object.entries(value)) out[k] = k === "text" && typeof v === "string" ? v.replace(pattern, () => replacement) : replaceIn(v);
        return out;
      }
      return value;
    };
    let replacedMatches = 0;
    const updatedDocuments = [];
    for (const d of nodes) {
      const count = [...d.contentText.matchAll(pattern)].length;
      if (count === 0) continue;
      replacedMatches += count;
      let tree: unknown;
      try {
        tree = JSON.parse(d.contentJson);
      } catch {
        tree = documentOfText(d.contentText);
      }
      writeContent(d, JSON.stringify(replaceIn(tree)), d.contentText.replace(pattern, () => replacement), null);
      updatedDocuments.push({ id: d.id, title: d.title, updatedAt: iso(d.updatedAt), contentJson: d.contentJson, contentText: d.contentText });
    }
    if (replacedMatches) touch(p);
    return { updatedDocuments, replacedMatches };
  });

  route("POST", `${v1}/documents/content`, (_request, body) => {
    const { nodes } = documentsOf(body);
    return {
      documents: nodes.map((d) => ({
        id: d.id,
        contentJson: d.contentJson,
        contentText: d.contentText,
        intakes: d.intakes,
        synopsis: d.synopsis,
        updatedAt: iso(d.updatedAt),
      })),
    };
  });

  route("POST", `${v1}/documents/:id/synopsis`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    node.synopsis = typeof body.synopsis === "string" ? body.synopsis : null;
    touch(p);
    return { synopsis: node.synopsis };
  });

  route("POST", `${v1}/documents/status`, (_request, body) => {
    const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : refuse(400, "documentIds is required.");
    const status = text(body.status) || refuse(400, "status is required.");
    const written = ids.map((id) => {
      const { node, project: p } = liveNode(id);
      node.status = status;
      node.updatedAt = stamp();
      touch(p);
      return { id: node.id, updatedAt: iso(node.updatedAt), status };
    });
    return { updated: written.length, documents: written };
  });

  route("GET", `${v1}/documents/:id/pulse`, (request) => {
    const { node } = liveNode(request.params.id);
    const view = nodeView(node, findNode(node.id)!.project, false);
    return {
      pulse: {
        documentId: node.id,
        updatedAt: view.updatedAt,
        title: node.title,
        scanState: node.scanState,
        connectorActivity: view.connectorActivity,
      },
    };
  });

  route("POST", `${v1}/documents/:id/annotations`, (request, body) => {
    const { node, project: p } = liveNode(request.params.id);
    const { rangeFrom, rangeTo, quote, body: note } = body;
    if (typeof rangeFrom !== "number" || typeof rangeTo !== "number") refuse(400, "rangeFrom and rangeTo are required.");
    const id = newId("ann");
    p.annotations.push({ id, documentId: node.id, rangeFrom, rangeTo, quote: text(quote), body: text(note), state: "open" });
    touch(p);
    return { id };
  });

  // Annotations

  route("PATCH", `${v1}/annotations/:id`, (request, body) => {
    const found = findItem("annotations", request.params.id) ?? refuse(404, "Annotation not found.");
    if (body.body !== undefined) found.item.body = text(body.body);
    if (body.state !== undefined) {
      if (!["open", "resolved", "ignored"].includes(String(body.state))) refuse(400, "Unknown annotation state.");
      found.item.state = body.state;
    }
    touch(found.project);
    return { ok: true, annotation: found.item };
  });

  route("DELETE", `${v1}/annotations/:id`, (request) => {
    const found = findItem("annotations", request.params.id) ?? refuse(404, "Annotation not found.");
    found.project.annotations = found.list.filter((a) => a !== found.item);
    touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });

  // Workspace and projects

  route("GET", `${v1}/workspace`, (request) => {
    const lean = request.url.searchParams.get("lean") === "1";
    const only = request.url.searchParams.get("projectId");
    const projects = liveProjects().filter((p) => only === null || p.id === only);
    return {
      projects: projects.map((p) => projectView(p, !lean)),
      userSettings: state.settings,
      announcements: state.announcements.filter((a) => !a.hidden).map(announcementView),
      ownerId: state.ownerId,
    };
  });

  route("POST", `${v1}/projects`, (_request, body) => {
    const name = text(body.name).trim() || refuse(400, "The project needs a name.");
    const p = makeProject({ name, kind: text(body.kind, "fiction") });
    const brief = text(body.brief);
    makeNode(p, { title: "Project Brief", contentText: brief, contentJson: JSON.stringify(documentOfText(brief)) });
    return reply(json(200, p.id));
  });

  route("POST", `${v1}/projects/sample`, () => {
    const p = makeProject({ name: "Sample: The Lighthouse", isSample: true });
    const brief = "A keeper, a storm and a letter that should not exist.";
    makeNode(p, { title: "Project Brief", contentText: brief, contentJson: JSON.stringify(documentOfText(brief)) });
    const part = makeNode(p, { title: "Part One", nodeKind: "folder" });
    const chapter = "The lamp had not failed in forty years.\n\nThat night it did.";
    makeNode(p, { title: "Chapter 1", parentId: part.id, contentText: chapter, contentJson: JSON.stringify(documentOfText(chapter)) });
    return { projectId: p.id };
  });

  route("PATCH", `${v1}/projects/:id`, (request, body) => {
    const p = project(request.params.id);
    if (body.name !== undefined) p.name = text(body.name).trim() || refuse(400, "The project needs a name.");
    if (body.language !== undefined) p.language = text(body.language, p.language);
    if (body.kind !== undefined) p.kind = text(body.kind, p.kind);
    touch(p);
    return { id: p.id, name: p.name, kind: p.kind, language: p.language };
  });

  route("PATCH", `${v1}/projects/:id/publishing`, (request, body) => {
    const p = project(request.params.id);
    p.publishingJson = JSON.stringify(body);
    touch(p);
    return { publishing: body };
  });

  route("POST", `${v1}/projects/reorder`, (_request, body) => {
    const ids = Array.isArray(body.projectIds) ? (body.projectIds as string[]) : refuse(400, "projectIds is required.");
    const ordered = [...ids.map((id) => project(id)), ...liveProjects().filter((p) => !ids.includes(p.id))];
    ordered.forEach((p, i) => (p.sortOrder = i));
    return { ok: true };
  });

  route("POST", `${v1}/projects/:id/brief`, (request) => {
    const p = project(request.params.id);
    const existing = children(p, null).find((d) => systemDocumentTitles.has(d.title));
    return { documentId: (existing ?? makeNode(p, { title: "Project Brief" })).id };
  });

  route("GET", `${v1}/projects/:id/pulse`, (request) => {
    const p = project(request.params.id);
    return {
      pulse: {
        projects: liveProjects().length,
        rows: p.documents.filter((d) => d.deletedAt === null).length,
        revision: iso(p.changedAt),
      },
    };
  });

  route("DELETE", `${v1}/projects/:id`, (request) => {
    const p = project(request.params.id, { trashed: true });
    if (p.isSample || p.deletedAt !== null) {
      const ids = new Set(p.documents.map((d) => d.id));
      state.versions = state.versions.filter((v) => !ids.has(v.documentId));
      state.projects = state.projects.filter((q) => q !== p);
      return { deletedProjectId: p.id };
    }
    p.deletedAt = stamp();
    return { trashedProjectId: p.id };
  });

  route("GET", `${v1}/projects/:id/usage`, (request) => {
    project(request.params.id);
    return {
      totals: { requests: 0, totalTokens: 0, inputTokens: 0, outputTokens: 0, estimatedCostUsd: 0 },
      byProvider: {},
      recentEvents: [],
    };
  });

  // Story cards

  for (const segment of Object.keys(cardKinds) as CardSegment[]) {
    route("POST", `${v1}/projects/:id/${segment}`, (request, body) => {
      const fields = segment === "charter" ? { category: text(body.category, "watchlist") } : {};
      return { createdId: newCard(segment, project(request.params.id), fields).id };
    });
    route("PATCH", `${v1}/${segment}/:id`, (request, body) => {
      const { card, project: p } = findCard(segment, request.params.id);
      updateCard(segment, card, body);
      touch(p);
      return { ok: true, item: card };
    });
    route("POST", `${v1}/${segment}/:id/profile`, (request) => {
      if (segment === "periods") refuse(404, "Periods have no profile document.");
      const { card, project: p } = findCard(segment, request.params.id);
      return { profileDocument: profileDocument(segment, card, p) };
    });
    if (segment !== "periods") {
      route("DELETE", `${v1}/${segment}/:id`, (request) => {
        const { card, project: p, list } = findCard(segment, request.params.id);
        list.splice(list.indexOf(card), 1);
        touch(p);
        return { ok: true, deletedId: card.id };
      });
    }
    if (segment !== "bibliography") {
      route("POST", `${v1}/${segment}/delete`, (_request, body) => {
        const ids = new Set(Array.isArray(body.ids) ? (body.ids as string[]) : []);
        let deleted = 0;
        for (const p of state.projects) {
          const list = p[cardKinds[segment].list as CardList];
          const kept = list.filter((c) => !ids.has(c.id));
          deleted += list.length - kept.length;
          if (kept.length !== list.length) {
            p[cardKinds[segment].list as CardList] = kept;
            touch(p);
          }
        }
        return { deleted };
      });
    }
  }

  for (const segment of ["characters", "locations"] as const) {
    route("POST", `${v1}/${segment}/merge`, (_request, body) => {
      const target = findCard(segment, text(body.targetId));
      const duplicate = findCard(segment, text(body.duplicateId));
      if (target.card === duplicate.card) refuse(422, "A card cannot be merged with itself.");
      if (target.project !== duplicate.project) refuse(422, "The cards belong to different projects.");
      const aliases = new Set<string>(JSON.parse(text(target.card.aliasesJson, "[]")));
      for (const alias of [text(duplicate.card.name), ...JSON.parse(text(duplicate.card.aliasesJson, "[]"))]) {
        if (alias && alias !== target.card.name) aliases.add(alias);
      }
      target.card.aliasesJson = JSON.stringify([...aliases]);
      target.card.evidenceJson = JSON.stringify([...readEvidence(target.card), ...readEvidence(duplicate.card)]);
      duplicate.list.splice(duplicate.list.indexOf(duplicate.card), 1);
      touch(target.project);
      return { ok: true, targetId: target.card.id, item: target.card };
    });

    const evidenceRoute = (method: string, change: (list: Evidence[], at: number, body: Record<string, unknown>) => void) =>
      route(method, `${v1}/${segment}/:id/evidence/:evidenceId`, (request, body) => {
        const { card, project: p } = findCard(segment, request.params.id);
        const list = readEvidence(card);
        const at = list.findIndex((e) => e.id === request.params.evidenceId);
        if (at < 0) refuse(404, "Evidence not found.");
        change(list, at, body);
        card.evidenceJson = JSON.stringify(list);
        touch(p);
        return { ok: true, item: card };
      });
    evidenceRoute("DELETE", (list, at) => list.splice(at, 1));
    evidenceRoute("PATCH", (list, at, body) => {
      if (!["verified", "missing", "needs_check"].includes(String(body.status))) refuse(400, "Unknown evidence status.");
      list[at] = { ...list[at], status: body.status, verifiedAt: body.status === "verified" ? iso(now()) : null };
    });
  }

  route("POST", `${v1}/cards/reorder`, (_request, body) => {
    const segment = (Object.keys(cardKinds) as CardSegment[]).find((s) => cardKinds[s].kind === body.kind);
    if (!segment) refuse(400, "Unknown card kind.");
    const ids = Array.isArray(body.ids) ? (body.ids as string[]) : [];
    if (ids.length === 0) return { ok: true };
    const { project: p } = findCard(segment!, ids[0]);
    const listName = cardKinds[segment!].list as CardList;
    const list = p[listName];
    const ordered = [...ids.map((id) => list.find((c) => c.id === id) ?? refuse(404, "Card not found.")), ...list.filter((c) => !ids.includes(c.id))];
    ordered.forEach((c, i) => (c.sortOrder = i));
    p[listName] = ordered;
    touch(p);
    return { ok: true };
  });

  // Checklist and goals

  route("POST", `${v1}/projects/:id/checklist`, (request, body) => {
    const p = project(request.params.id);
    const item: Card = {
      id: newId("chk"),
      documentId: typeof body.documentId === "string" ? body.documentId : null,
      title: text(body.title),
      description: text(body.description),
      category: text(body.category, "structure"),
      state: "open",
      createdAt: iso(now()),
    };
    p.checklistItems.push(item);
    touch(p);
    return { ok: true, item: { ...item, document: linked(p, item.documentId) } };
  });

  route("PATCH", `${v1}/checklist/:id`, (request, body) => {
    const found = findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    const { id: _id, ...fields } = body;
    Object.assign(found.item, fields);
    touch(found.project);
    return { ok: true, item: found.item };
  });

  route("DELETE", `${v1}/checklist/:id`, (request) => {
    const found = findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    found.project.checklistItems = found.list.filter((c) => c !== found.item);
    touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });

  route("POST", `${v1}/projects/:id/goals`, (request, body) => {
    const p = project(request.params.id);
    const { goalId, resetBaseline, projectId: _p, ...fields } = body;
    let goal = typeof goalId === "string" ? p.writingGoals.find((g) => g.id === goalId) : undefined;
    if (typeof goalId === "string" && !goal) refuse(404, "Goal not found.");
    if (!goal) {
      goal = { id: newId("goal"), state: "active", baselineValue: 0, periodStartedAt: null };
      p.writingGoals.push(goal);
    }
    Object.assign(goal, fields);
    if (resetBaseline || goal.periodStartedAt === null) {
      goal.baselineValue = metricValue(p, goal.documentId, goal.metric);
      goal.periodStartedAt = iso(now());
    }
    touch(p);
    return { ok: true, goal };
  });

  route("DELETE", `${v1}/goals/:id`, (request) => {
    const found = findItem("writingGoals", request.params.id) ?? refuse(404, "Goal not found.");
    found.project.writingGoals = found.list.filter((g) => g !== found.item);
    touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });

  // Trash

  function trashListing() {
    const documents = [];
    for (const p of liveProjects()) {
      for (const d of p.documents) {
        if (d.deletedAt === null || d.trashedWith !== d.id) continue;
        documents.push({
          id: d.id,
          title: d.title,
          nodeKind: d.nodeKind,
          projectName: p.name,
          itemsInside: p.documents.filter((n) => n.trashedWith === d.id && n !== d).length,
          deletedAt: iso(d.deletedAt),
        });
      }
    }
    const projects = state.projects
      .filter((p) => p.deletedAt !== null)
      .map((p) => ({ id: p.id, name: p.name, deletedAt: iso(p.deletedAt) }));
    return { documents, projects };
  }

  route("GET", `${v1}/trash`, () => trashListing());

  route("POST", `${v1}/trash`, (_request, body) => {
    const id = text(body.id);
    if (body.kind === "project") {
      if (body.action !== "restore") refuse(400, "Projects are deleted for good with DELETE /projects/{id}.");
      const p = project(id, { trashed: true });
      if (p.deletedAt === null) refuse(404, "The project is not in the trash.");
      p.deletedAt = null;
      touch(p);
      return { restoredId: p.id };
    }
    const found = findNode(id);
    if (!found || found.node.deletedAt === null || found.node.trashedWith !== found.node.id) {
      refuse(404, "The document is not in the trash.");
    }
    const { node, project: p } = found!;
    const batch = p.documents.filter((d) => d.trashedWith === node.id);
    if (body.action === "delete") {
      removeNodes(p, new Set(batch.map((d) => d.id)));
      touch(p);
      return { deletedId: node.id };
    }
    if (body.action !== "restore") refuse(400, "Unknown trash action.");
    for (const d of batch) {
      d.deletedAt = null;
      d.trashedWith = null;
    }
    // A parent that went away meanwhile: the document comes back at the root.
    const parent = node.parentId ? p.documents.find((d) => d.id === node.parentId) : null;
    if (node.parentId && (!parent || parent.deletedAt !== null)) node.parentId = null;
    touch(p);
    return { restoredId: node.id };
  });

  route("DELETE", `${v1}/trash`, () => {
    const listing = trashListing();
    for (const p of state.projects) {
      const gone = new Set(p.documents.filter((d) => d.deletedAt !== null).map((d) => d.id));
      if (gone.size) removeNodes(p, gone);
    }
    const trashedProjects = new Set(listing.projects.map((p) => p.id));
    state.projects = state.projects.filter((p) => !trashedProjects.has(p.id));
    return { removed: listing.documents.length + listing.projects.length };
  });

  // Settings, focus and announcements

  route("PUT", `${v1}/settings`, (_request, body) => {
    if (!body.settings || typeof body.settings !== "object") refuse(400, "settings must be an object.");
    state.settings = body.settings;
    return { settings: state.settings };
  });

  route("PUT", `${v1}/focus`, (_request, body) => {
    state.focus = { documentId: typeof body.documentId === "string" ? body.documentId : null, at: now() };
    return { ok: true };
  });

  route("GET", `${v1}/announcements`, () => ({
    announcements: state.announcements.filter((a) => !a.hidden).map(announcementView),
  }));

  route("POST", `${v1}/announcements`, (_request, body) => {
    const ids = body.action === "read" ? (Array.isArray(body.ids) ? body.ids : []) : [body.id];
    const flag = ({ read: "read", dismiss: "dismissed", hide: "hidden" } as const)[String(body.action) as "read"];
    if (!flag) refuse(400, "Unknown announcement action.");
    for (const a of state.announcements) if (ids.includes(a.id)) a[flag] = true;
    return { ok: true };
  });

  // AI assistant: the threads and the suggestion routes (the chat streams are not served here).

  const thread = (id: string) => state.aiThreads.find((t) => t.id === id) ?? refuse(404, "Thread not found.");

  route("DELETE", `${v1}/ai/threads/:id`, (request) => {
    const t = thread(request.params.id);
    state.aiThreads = state.aiThreads.filter((x) => x !== t);
    return { ok: true, deletedId: t.id };
  });

  route("PATCH", `${v1}/ai/threads/:id`, (request, body) => {
    const t = thread(request.params.id);
    t.title = text(body.title, t.title);
    return { ok: true, thread: { id: t.id, title: t.title } };
  });

  route("POST", `${v1}/ai/threads/branch`, (_request, body) => {
    const t = thread(text(body.threadId));
    const upto = t.messages.findIndex((m) => m.id === body.uptoMessageId);
    if (upto < 0) refuse(404, "Message not found.");
    const branch: AiThread = {
      id: newId("thr"),
      projectId: t.projectId,
      title: `${t.title} (branch)`,
      messages: structuredClone(t.messages.slice(0, upto + 1)),
    };
    state.aiThreads.push(branch);
    return { threadId: branch.id, title: branch.title };
  });

  route("POST", `${v1}/projects/:id/research`, (request) => {
    project(request.params.id);
    if (!state.researchResults) return { ok: false, error: { message: "The stand-in service cannot search the web." } };
    return { ok: true, results: state.researchResults };
  });

  route("DELETE", `${v1}/reader-messages/:id/suggestion`, (request) => {
    const member = ({ checklist: "checklistSuggestion", charter: "charterSuggestion", research: "researchRequest" } as const)[
      String(request.url.searchParams.get("kind")) as "checklist"
    ];
    if (!member) refuse(400, "Unknown suggestion kind.");
    for (const p of state.projects) {
      for (const t of p.readerThreads) {
        const message = (t.messages as Card[] | undefined)?.find((m) => m.id === request.params.id);
        if (message) {
          message[member] = null;
          touch(p);
          return { ok: true };
        }
      }
    }
    return refuse(404, "Message not found.");
  });

  route("POST", `${v1}/projects/:id/suggestions`, (request, body) => {
    const p = project(request.params.id);
    const { kind, ...fields } = body;
    switch (kind) {
      case "document": {
        const markdown = text(fields.markdown);
        const node = makeNode(p, {
          title: text(fields.title, "Untitled"),
          nodeKind: fields.nodeKind === "folder" ? "folder" : "document",
          parentId: checkParent(p, fields.parentId, null),
          contentText: markdown,
          contentJson: JSON.stringify(documentOfText(markdown)),
        });
        return { created: { id: node.id, parentId: node.parentId, nodeKind: node.nodeKind, title: node.title } };
      }
      case "checklist": {
        const item: Card = { id: newId("chk"), documentId: fields.documentId ?? null, title: text(fields.title), description: text(fields.description), category: text(fields.category, "structure"), state: "open", createdAt: iso(now()) };
        p.checklistItems.push(item);
        touch(p);
        return { ok: true, item };
      }
      case "charter":
        return { ok: true, item: newCard("charter", p, { ...fields, state: "accepted" }) };
      case "source": {
        const result = (fields.result ?? {}) as Record<string, unknown>;
        const item = newCard("bibliography", p, {
          documentId: fields.documentId ?? null,
          title: text(result.title),
          url: text(result.url),
          author: text(result.author),
          summary: text(result.summary ?? result.snippet),
          type: "web",
          createdBy: "ai",
        });
        return { ok: true, item };
      }
      default:
        return refuse(400, "Unknown suggestion kind.");
    }
  });

  // Routes other parts of the page reach through the fetch proxy

  route("POST", `${v1}/feedback`, (_request, body) => {
    if (!["bug", "idea", "confusing", "other"].includes(String(body.type))) refuse(400, "Unknown feedback type.");
    if (text(body.message).trim() === "") refuse(400, "The message is empty.");
    state.feedback.push(body);
    return { ok: true, delivered: true };
  });

  route("POST", `${v1}/import/archive`, async (request) => {
    const form = await new Response(new Uint8Array(request.body), {
      headers: { "content-type": String(request.headers["content-type"] ?? "") },
    })
      .formData()
      .catch(() => refuse(400, "The upload is not a multipart form."));
    const file = form.get("file");
    if (!file || typeof file === "string") refuse(400, "The form has no file.");
    const archive = importArchive(new Uint8Array(await (file as Blob).arrayBuffer()));
    if ("error" in archive) refuse(422, archive.error);
    const imported = (archive as Exclude<typeof archive, { error: string }>).project;
    const p = makeProject({ name: imported.name, kind: imported.kind, language: imported.language, publishingJson: imported.publishingJson });
    const ids = new Map<string, string>();
    for (const d of imported.documents) {
      const node = makeNode(p, {
        title: d.title,
        nodeKind: d.nodeKind,
        systemRole: d.systemRole,
        status: d.status,
        parentId: d.parentId ? (ids.get(d.parentId) ?? null) : null,
        contentJson: d.contentJson || JSON.stringify(documentOfText(d.contentText)),
        contentText: d.contentText,
        synopsis: d.synopsis,
      });
      ids.set(d.id, node.id);
    }
    const first = treeOrder(p).find((d) => d.nodeKind === "document" && !(d.parentId === null && systemDocumentTitles.has(d.title)));
    return { projectId: p.id, firstDocumentId: first?.id ?? null };
  });

  function exportSelection(p: StoredProject, documentIds: unknown, includeChildren: boolean): StoredNode[] {
    const ids =
      typeof documentIds === "string" ? documentIds.split(",").filter(Boolean) : Array.isArray(documentIds) ? (documentIds as string[]) : [];
    const wanted = new Set(ids);
    if (includeChildren) for (const id of ids) for (const d of descendants(p, id)) wanted.add(d.id);
    return treeOrder(p).filter((d) => {
      if (d.nodeKind !== "document" || d.status === "material") return false;
      if (d.parentId === null && systemDocumentTitles.has(d.title)) return false;
      return ids.length === 0 || wanted.has(d.id);
    });
  }

  route("POST", `${v1}/projects/:id/export`, async (request) => {
    const p = project(request.params.id);
    const type = String(request.headers["content-type"] ?? "");
    if (type.includes("json")) {
      const body = parseBody(request);
      const includeChildren = body.includeChildren === true || body.includeChildren === "true";
      const answer = manuscriptOf(p, exportSelection(p, body.documentIds, includeChildren), text(body.format, "pdf"));
      if (request.headers["if-none-match"] === answer.etag) return reply({ status: 304, headers: { etag: answer.etag } });
      return reply(json(200, answer.body, { etag: answer.etag }));
    }
    const form = await new Response(new Uint8Array(request.body), { headers: { "content-type": type } })
      .formData()
      .catch(() => refuse(400, "The export request is neither JSON nor a form."));
    const field = (name: string) => (typeof form.get(name) === "string" ? (form.get(name) as string) : "");
    const cover = form.get("cover") ?? form.get("coverImage");
    const file = exportFile(p, exportSelection(p, field("documentIds"), field("includeChildren") === "true"), field("format") || "epub", {
      title: field("title"),
      author: field("author"),
      cover: cover && typeof cover !== "string" ? { type: (cover as Blob).type, bytes: new Uint8Array(await (cover as Blob).arrayBuffer()) } : null,
      whole: field("documentIds") === "",
    });
    if ("error" in file) return refuse(400, file.error);
    return reply(fileReply(file));
  });

  route("GET", `${v1}/projects/:id/export`, (request) => {
    const p = project(request.params.id);
    const query = request.url.searchParams;
    const selection = exportSelection(p, query.get("documentIds") ?? "", query.get("includeChildren") === "true");
    const file = exportFile(p, selection, query.get("format") ?? "", {
      title: query.get("title") ?? "",
      author: query.get("author") ?? "",
      cover: null,
      whole: !query.get("documentIds"),
    });
    if ("error" in file) return refuse(400, file.error);
    return reply(fileReply(file));
  });

  function fileReply(file: { name: string; type: string; bytes: Uint8Array }): ServiceReply {
    const ascii = file.name.replace(/[^\x20-\x7e]/g, "_").replace(/"/g, "'");
    return {
      status: 200,
      headers: {
        "content-type": file.type,
        "content-disposition": `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(file.name)}`,
      },
      body: Buffer.from(file.bytes),
    };
  }

  route("GET", `${v1}/dropbox/status`, () => dropboxStatus());
  route("POST", `${v1}/dropbox/backup`, (_request, body) => dropboxBackup(text(body.projectId), false));
  route("POST", `${v1}/dropbox/auto-backup`, (_request, body) => {
    if (!state.dropbox.connected || !state.dropbox.autoBackupEnabled) return { ok: true, skipped: true };
    return dropboxBackup(text(body.projectId), true);
  });
  route("POST", `${v1}/dropbox/settings`, (_request, body) => {
    if (typeof body.autoBackupEnabled === "boolean") state.dropbox.autoBackupEnabled = body.autoBackupEnabled;
    if (typeof body.backupRetentionLimit === "number") state.dropbox.backupRetentionLimit = body.backupRetentionLimit;
    return dropboxStatus();
  });
  route("POST", `${v1}/dropbox/disconnect`, () => {
    state.dropbox.connected = false;
    delete state.dropbox.accountEmail;
    return { ok: true };
  });
  // Opened in the system browser, so it carries no bearer token: it connects at once.
  route(
    "GET",
    "/api/dropbox/connect",
    () => {
      state.dropbox.connected = true;
      state.dropbox.accountEmail = "writer@example.test";
      return reply({
        status: 200,
        headers: { "content-type": "text/html; charset=utf-8" },
        body: "<!doctype html><title>Dropbox connected</title><p>Dropbox is connected. You can go back to Quorvel.</p>",
      });
    },
    { open: true },
  );

  // -------------------------------------------------------------------------------------------
  // Test controls

  function seedNodes(p: StoredProject, nodes: SeedNode[], parentId: string | null, ids: Record<string, string>) {
    for (const seedNode of nodes) {
      const contentText = seedNode.contentText ?? "";
      const node = makeNode(p, {
        title: seedNode.title,
        parentId,
        nodeKind: seedNode.nodeKind ?? (seedNode.children ? "folder" : "document"),
        status: seedNode.status ?? "draft",
        systemRole: seedNode.systemRole ?? null,
        contentText,
        contentJson: JSON.stringify(seedNode.contentJson ?? documentOfText(contentText)),
        synopsis: seedNode.synopsis ?? null,
      });
      if (seedNode.id) node.id = seedNode.id;
      if (seedNode.scanState) node.scanState = seedNode.scanState;
      const at = instantOf(seedNode.updatedAt);
      if (at !== null) node.updatedAt = node.createdAt = at;
      ids[seedNode.title] = node.id;
      seedNodes(p, seedNode.children ?? [], node.id, ids);
    }
  }

  const controls: RestControls = {
    get state() {
      return state;
    },
    calls,
    callsTo: (method, pathPrefix) => calls.filter((c) => c.method === method && c.path.startsWith(pathPrefix)),
    reset() {
      state = emptyState();
      faults = [];
      calls.length = 0;
      save();
    },
    seed(spec) {
      const ids: Record<string, string> = {};
      if (spec.ownerId) state.ownerId = spec.ownerId;
      if (spec.settings !== undefined) state.settings = spec.settings;
      if (spec.dropbox) Object.assign(state.dropbox, spec.dropbox);
      if (spec.aiThreads) state.aiThreads.push(...structuredClone(spec.aiThreads));
      if (spec.researchResults !== undefined) state.researchResults = spec.researchResults;
      for (const a of spec.announcements ?? []) {
        const id = a.id ?? newId("ann");
        state.announcements.push({ title: "", body: "", severity: "info", startsAt: iso(now())!, active: true, read: false, dismissed: false, hidden: false, ...a, id });
      }
      for (const seedProject of spec.projects ?? []) {
        const { documents = [], id, ...fields } = seedProject;
        const lists = ["characters", "locations", "periods", "charterItems", "bibliographyItems", "checklistItems", "readerThreads"] as const;
        const plain = Object.fromEntries(Object.entries(fields).filter(([key]) => !(lists as readonly string[]).includes(key)));
        const p = makeProject({ ...(plain as { name: string }), sortOrder: liveProjects().length });
        if (id) p.id = id;
        ids[p.name] = p.id;
        seedNodes(p, documents, null, ids);
        for (const listName of lists) {
          for (const entry of seedProject[listName] ?? []) p[listName].push({ id: newId("card"), ...structuredClone(entry) } as Card);
        }
      }
      save();
      return ids;
    },
    fault(rule) {
      faults.push({ ...rule, left: rule.times ?? 1 });
    },
    clearFaults() {
      faults = [];
    },
    writeAsAnotherDevice(documentId, write) {
      const found = findNode(documentId);
      if (!found) throw new Error(`no document ${documentId}`);
      const { node, project: p } = found;
      const contentText = write.contentText ?? node.contentText;
      const contentJson = write.contentJson !== undefined ? JSON.stringify(write.contentJson) : write.contentText !== undefined ? JSON.stringify(documentOfText(contentText)) : node.contentJson;
      if (write.title !== undefined) node.title = write.title;
      writeContent(node, contentJson, contentText, write.writtenBy ?? null);
      if (write.writtenBy) {
        node.connectorActivity = { client: write.writtenBy, lastReadAt: node.connectorActivity?.lastReadAt ?? null, lastWriteAt: node.updatedAt };
      }
      touch(p);
      save();
      return iso(node.updatedAt)!;
    },
    save,
  };

  addControlRoutes(router, controls);
  return controls;
}

function loadState(file: string | undefined): RestState {
  if (!file || !existsSync(file)) return emptyState();
  try {
    return { ...emptyState(), ...(JSON.parse(readFileSync(file, "utf8")) as RestState) };
  } catch (error) {
    // Starting empty would overwrite what the user wrote; stop instead.
    throw new Error(`the stand-in's data file ${file} cannot be read (${String(error)}); move it away to start afresh`);
  }
}

/** The HTTP face of the controls, under a path the page never uses. */
function addControlRoutes(router: Router, controls: RestControls): void {
  const body = (request: ServiceRequest) => (request.body.length ? JSON.parse(request.body.toString("utf8")) : {});
  const guard = (answer: (request: ServiceRequest) => unknown): Handler => (request) => {
    try {
      return json(200, answer(request) ?? { ok: true });
    } catch (error) {
      return json(400, { error: error instanceof Error ? error.message : String(error) });
    }
  };
  router.add("GET", "/__standin/state", guard(() => controls.state));
  router.add("GET", "/__standin/calls", guard(() => controls.calls));
  router.add("POST", "/__standin/reset", guard(() => controls.reset()));
  router.add("POST", "/__standin/seed", guard((request) => ({ ids: controls.seed(body(request)) })));
  router.add("POST", "/__standin/faults", guard((request) => controls.fault(body(request))));
  router.add("DELETE", "/__standin/faults", guard(() => controls.clearFaults()));
  router.add(
    "POST",
    "/__standin/documents/:id/write",
    guard((request) => ({ updatedAt: controls.writeAsAnotherDevice(request.params.id, body(request)) })),
  );
}
