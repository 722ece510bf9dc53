// The test controls: the live data, the recorded calls, a reset, seeding, planned faults and
// writes made as another device would make them, as a TypeScript API and over HTTP under
// "/__standin/" (a path the page never uses).
import { documentOfText } from "../../support/content_trees";
import { json, type Handler, type Router, type ServiceRequest } from "../server";
import { instantOf } from "./request";
import { chatStreamLog, type ChatStreamRecord } from "./chat";
import type { FaultRule, RecordedCall, RouteTable } from "./route";
import { emptyState, iso, type AiThread, type Card, type Ms, type RestState, type StoredProject } from "./state";
import type { RestStore } from "./store";
import { seedUsageEvent, type SeedUsageEvent } from "./usage";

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
  /** Scan results, the latest first. */
  intakes?: unknown[];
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
  annotations?: Partial<Card>[];
  writingGoals?: Partial<Card>[];
}

export interface SeedSpec {
  ownerId?: string;
  projects?: SeedProject[];
  settings?: unknown;
  announcements?: Partial<RestState["announcements"][number]>[];
  dropbox?: Partial<RestState["dropbox"]>;
  aiThreads?: AiThread[];
  researchResults?: unknown[] | null;
  /** AI calls counted for a project, each naming its project's id. */
  usageEvents?: SeedUsageEvent[];
  providerBalances?: Record<string, unknown>;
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
  /** The chat streams served, oldest first, each saying whether the client hung up early. */
  readonly chatStreams: ChatStreamRecord[];
  reset(): void;
  /** Adds projects (documents nested by children) and the rest; answers the ids made, by title. */
  seed(spec: SeedSpec): Record<string, string>;
  fault(rule: FaultRule): void;
  clearFaults(): void;
  /** Changes a document as another device or an assistant would; answers its new update time. */
  writeAsAnotherDevice(documentId: string, write: OtherDeviceWrite): string;
  /** Reads a document as an outside assistant does through the connector; answers the read time. */
  readAsConnector(documentId: string, client: string | null, at?: string): string;
  /** Writes the data file now (it is also written after every change). */
  save(): void;
}

export function makeControls(store: RestStore, table: RouteTable): RestControls {
  function seedNodes(p: StoredProject, nodes: SeedNode[], parentId: string | null, ids: Record<string, string>) {
    for (const seedNode of nodes) {
      const contentText = seedNode.contentText ?? "";
      const node = store.makeNode(p, {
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
      if (seedNode.intakes) node.intakes = structuredClone(seedNode.intakes);
      const at = instantOf(seedNode.updatedAt);
      if (at !== null) node.updatedAt = node.createdAt = at;
      ids[seedNode.title] = node.id;
      seedNodes(p, seedNode.children ?? [], node.id, ids);
    }
  }

  return {
    get state() {
      return store.state;
    },
    calls: table.calls,
    callsTo: (method, pathPrefix) => table.calls.filter((c) => c.method === method && c.path.startsWith(pathPrefix)),
    get chatStreams() {
      return chatStreamLog(store);
    },
    reset() {
      chatStreamLog(store).length = 0;
      store.state = emptyState();
      table.faults = [];
      table.calls.length = 0;
      store.save();
    },
    seed(spec) {
      const ids: Record<string, string> = {};
      if (spec.ownerId) store.state.ownerId = spec.ownerId;
      if (spec.settings !== undefined) store.state.settings = spec.settings;
      if (spec.dropbox) Object.assign(store.state.dropbox, spec.dropbox);
      if (spec.aiThreads) store.state.aiThreads.push(...structuredClone(spec.aiThreads));
      if (spec.researchResults !== undefined) store.state.researchResults = spec.researchResults;
      if (spec.providerBalances) Object.assign(store.state.providerBalances, spec.providerBalances);
      for (const a of spec.announcements ?? []) {
        const id = a.id ?? store.newId("ann");
        store.state.announcements.push({
          title: "",
          body: "",
          severity: "info",
          startsAt: iso(store.now())!,
          active: true,
          read: false,
          dismissed: false,
          hidden: false,
          ...a,
          id,
        });
      }
      for (const seedProject of spec.projects ?? []) {
        const { documents = [], id, ...fields } = seedProject;
        const lists = [
          "characters",
          "locations",
          "periods",
          "charterItems",
          "bibliographyItems",
          "checklistItems",
          "readerThreads",
          "annotations",
          "writingGoals",
        ] as const;
        const plain = Object.fromEntries(Object.entries(fields).filter(([key]) => !(lists as readonly string[]).includes(key)));
        const p = store.makeProject({ ...(plain as { name: string }), sortOrder: store.liveProjects().length });
        if (id) p.id = id;
        ids[p.name] = p.id;
        seedNodes(p, documents, null, ids);
        for (const listName of lists) {
          for (const entry of seedProject[listName] ?? []) p[listName].push({ id: store.newId("card"), ...structuredClone(entry) } as Card);
        }
      }
      for (const event of spec.usageEvents ?? []) seedUsageEvent(store, event);
      store.save();
      return ids;
    },
    fault(rule) {
      table.faults.push({ ...rule, left: rule.times ?? 1 });
    },
    clearFaults() {
      table.faults = [];
    },
    writeAsAnotherDevice(documentId, write) {
      const found = store.findNode(documentId);
      if (!found) throw new Error(`no document ${documentId}`);
      const { node, project: p } = found;
      const contentText = write.contentText ?? node.contentText;
      const contentJson =
        write.contentJson !== undefined
          ? JSON.stringify(write.contentJson)
          : write.contentText !== undefined
            ? JSON.stringify(documentOfText(contentText))
            : node.contentJson;
      if (write.title !== undefined) node.title = write.title;
      store.writeContent(node, contentJson, contentText, write.writtenBy ?? null);
      if (write.writtenBy) {
        node.connectorActivity = {
          client: write.writtenBy,
          lastReadAt: node.connectorActivity?.lastReadAt ?? null,
          lastWriteAt: node.updatedAt,
        };
      }
      store.touch(p);
      store.save();
      return iso(node.updatedAt)!;
    },
    readAsConnector(documentId, client, at) {
      const found = store.findNode(documentId);
      if (!found) throw new Error(`no document ${documentId}`);
      const { node } = found;
      const readAt = at ? Date.parse(at) : store.now();
      if (Number.isNaN(readAt)) throw new Error(`not a time: ${at}`);
      node.connectorActivity = { client, lastReadAt: readAt, lastWriteAt: node.connectorActivity?.lastWriteAt ?? null };
      store.save();
      return iso(readAt)!;
    },
    save: () => store.save(),
  };
}

/** The HTTP face of the controls, under a path the page never uses. */
export function addControlRoutes(router: Router, controls: RestControls): void {
  const body = (request: ServiceRequest) => (request.body.length ? JSON.parse(request.body.toString("utf8")) : {});
  const guard =
    (answer: (request: ServiceRequest) => unknown): Handler =>
    (request) => {
      try {
        return json(200, answer(request) ?? { ok: true });
      } catch (error) {
        return json(400, { error: error instanceof Error ? error.message : String(error) });
      }
    };
  router.add(
    "GET",
    "/__standin/state",
    guard(() => controls.state),
  );
  router.add(
    "GET",
    "/__standin/calls",
    guard(() => controls.calls),
  );
  router.add(
    "POST",
    "/__standin/reset",
    guard(() => controls.reset()),
  );
  router.add(
    "POST",
    "/__standin/seed",
    guard((request) => ({ ids: controls.seed(body(request)) })),
  );
  router.add(
    "POST",
    "/__standin/faults",
    guard((request) => controls.fault(body(request))),
  );
  router.add(
    "DELETE",
    "/__standin/faults",
    guard(() => controls.clearFaults()),
  );
  router.add(
    "POST",
    "/__standin/documents/:id/write",
    guard((request) => ({ updatedAt: controls.writeAsAnotherDevice(request.params.id, body(request)) })),
  );
  router.add(
    "POST",
    "/__standin/documents/:id/connector-read",
    guard((request) => {
      const { client = null, at } = body(request) as { client?: string | null; at?: string };
      return { readAt: controls.readAsConnector(request.params.id, client, at) };
    }),
  );
}
