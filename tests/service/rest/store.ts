// The one user's data behind every route, with the lookups and writes that several resources
// share: finding a project or a live node, making nodes and projects, writing content,
// trashing. The data may be kept in a file, read at start and written after every change.
import { documentOfText } from "../../support/content_trees";
import { emptyProjectLists } from "../../support/projects";
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { refuse } from "./request";
import { emptyState, type Ms, type RestState, type StoredNode, type StoredProject } from "./state";

export interface RestOptions {
  /** Whether a bearer token is good; by default any non-empty one is. */
  authorize?: (token: string) => boolean;
  /** Keep the data in this file: read at start, written after every change. */
  stateFile?: string;
  /** The clock, in milliseconds. */
  now?: () => number;
}

/** The documents a new project starts with, which exports and the first-document choice pass over. */
export const systemDocumentTitles = new Set(["Project Brief", "Story Sketch"]);

export type ListName = "annotations" | "checklistItems" | "writingGoals";

export class RestStore {
  /** Replaced whole by a reset, so read it through the store at each use. */
  state: RestState;
  readonly now: () => number;
  private readonly stateFile: string | undefined;
  // A strictly later time for every write, so two saves within one millisecond still differ.
  private lastStamp = 0;

  constructor(options: RestOptions) {
    this.now = options.now ?? Date.now;
    this.stateFile = options.stateFile;
    this.state = loadState(options.stateFile);
  }

  save(): void {
    if (!this.stateFile) return;
    mkdirSync(dirname(this.stateFile), { recursive: true });
    const temporary = `${this.stateFile}.${process.pid}.tmp`;
    writeFileSync(temporary, JSON.stringify(this.state));
    renameSync(temporary, this.stateFile);
  }

  newId(prefix: string): string {
    return `${prefix}_${(this.state.nextId++).toString(36).padStart(4, "0")}`;
  }

  stamp(): Ms {
    return (this.lastStamp = Math.max(this.now(), this.lastStamp + 1));
  }

  // Lookups

  liveProjects(): StoredProject[] {
    return this.state.projects.filter((p) => p.deletedAt === null).sort((a, b) => a.sortOrder - b.sortOrder);
  }

  project(id: string, { trashed = false } = {}): StoredProject {
    const found = this.state.projects.find((p) => p.id === id && (trashed || p.deletedAt === null));
    return found ?? refuse(404, "Project not found.");
  }

  findNode(id: string): { node: StoredNode; project: StoredProject } | null {
    for (const p of this.state.projects) {
      const node = p.documents.find((d) => d.id === id);
      if (node) return { node, project: p };
    }
    return null;
  }

  liveNode(id: string): { node: StoredNode; project: StoredProject } {
    const found = this.findNode(id);
    if (!found || found.node.deletedAt !== null || found.project.deletedAt !== null) refuse(404, "Document not found.");
    return found!;
  }

  children(p: StoredProject, parentId: string | null): StoredNode[] {
    return p.documents
      .filter((d) => d.parentId === parentId && d.deletedAt === null)
      .sort((a, b) => a.sortOrder - b.sortOrder || a.createdAt - b.createdAt);
  }

  descendants(p: StoredProject, id: string): StoredNode[] {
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

  findItem(listName: ListName, id: string) {
    for (const p of this.state.projects) {
      const list = p[listName];
      const item = list.find((c) => c.id === id);
      if (item) return { item, project: p, list };
    }
    return null;
  }

  touch(p: StoredProject): Ms {
    return (p.changedAt = this.stamp());
  }

  // Writes

  makeNode(p: StoredProject, fields: Partial<StoredNode> & { title: string }): StoredNode {
    const at = this.stamp();
    const parentId = fields.parentId ?? null;
    const siblings = this.children(p, parentId);
    const node: StoredNode = {
      id: this.newId("doc"),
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
    this.touch(p);
    return node;
  }

  checkParent(p: StoredProject, parentId: unknown, moving: StoredNode | null): string | null {
    if (parentId === null || parentId === undefined) return null;
    if (typeof parentId !== "string") refuse(422, "parentId must be an id or null.");
    const parent = p.documents.find((d) => d.id === parentId && d.deletedAt === null);
    if (!parent) refuse(422, "The parent is not a folder of this project.");
    if (parent!.nodeKind !== "folder") refuse(422, "Documents can only go inside folders.");
    if (moving && (parent!.id === moving.id || this.descendants(p, moving.id).includes(parent!))) {
      refuse(422, "A folder cannot go inside itself.");
    }
    return parent!.id;
  }

  writeContent(node: StoredNode, contentJson: string, contentText: string, writer: string | null): void {
    node.contentJson = contentJson;
    node.contentText = contentText;
    node.updatedAt = this.stamp();
    node.lastWriter = writer;
    if (contentText.trim() === "") node.scanState = "empty";
    else if (node.scanState === "fresh") node.scanState = "outdated";
    else if (node.scanState === "empty") node.scanState = "never_scanned";
  }

  trashNode(p: StoredProject, node: StoredNode): string[] {
    const at = this.stamp();
    const ids: string[] = [];
    for (const d of [node, ...this.descendants(p, node.id)]) {
      if (d.deletedAt !== null) continue;
      d.deletedAt = at;
      d.trashedWith = node.id;
      ids.push(d.id);
    }
    this.touch(p);
    return ids;
  }

  removeNodes(p: StoredProject, ids: Set<string>): void {
    p.documents = p.documents.filter((d) => !ids.has(d.id));
    this.state.versions = this.state.versions.filter((v) => !ids.has(v.documentId));
    p.annotations = p.annotations.filter((a) => !ids.has(String(a.documentId)));
  }

  makeProject(fields: Partial<StoredProject> & { name: string }): StoredProject {
    const at = this.stamp();
    const p: StoredProject = {
      id: this.newId("prj"),
      kind: "fiction",
      language: "auto",
      isSample: false,
      publishingJson: "{}",
      sortOrder: this.state.projects.reduce((m, q) => Math.min(m, q.sortOrder), 0) - 1,
      deletedAt: null,
      createdAt: at,
      changedAt: at,
      documents: [],
      ...emptyProjectLists(),
      ...fields,
    };
    this.state.projects.push(p);
    return p;
  }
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
