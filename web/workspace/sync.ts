// The data side of the workspace: it holds the project list beside the selection, reloads
// after every change, drops answers that a newer change has overtaken, watches the project and
// the open document for changes made elsewhere, fetches document contents on demand and asks
// for the automatic Dropbox backup. DOM-free: the clock, the service, the device queue and the
// window's visibility and focus are handed in, and the component forwards window events.

import {
  isLaterThan,
  toInstant,
  type DocumentContent,
  type DocumentNode,
  type DocumentPulse,
  type Id,
  type Project,
  type ProjectPulse,
  type ScanStateValue,
  type WrittenDocument,
} from "@/api/model";
import { isLocalId } from "@/api/offline_store";
import { summarizeText } from "@/editor/document/text_metrics";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { createGenerationCounter, type GenerationCounter } from "./document_tree";
import { briefDocument, currentProject, firstDocumentUnder, isVisibleDocument, openDocument, type SelectionState } from "./selection";

export const focusCheckGapMs = 5_000;
export const refreshWithoutPulseAfterMs = 21_600_000;
export const documentPulsePeriodMs = 15_000;
export const activityIdleMs = 300_000;
export const activityMinGapMs = 2_000;
export const focusReportDelayMs = 1_500;
export const autoBackupDelayMs = 4_000;
export const offlineFlushRetryMs = 15_000;
export const typingWaitStepMs = 2_000;
export const typingWaitLimitMs = 120_000;

export interface Clock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const systemClock: Clock = {
  now: () => Date.now(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (run, ms) => globalThis.setInterval(run, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

/** The service calls the workspace makes. */
export interface WorkspaceRest {
  fetchProject(projectId: Id): Promise<Project | null>;
  fetchProjects(): Promise<Project[]>;
  fetchProjectPulse(projectId: Id): Promise<ProjectPulse>;
  fetchDocumentPulse(documentId: Id): Promise<DocumentPulse | null>;
  reportFocusedDocument(documentId: Id | null): Promise<void>;
  fetchDocumentContents(input: { projectId: Id; documentIds: Id[] }): Promise<DocumentContent[]>;
  refreshSessionToken(): Promise<void>;
  requestAutoBackup(projectId: Id): Promise<unknown>;
}

/** Queued offline tree changes, opaque to the workspace. */
export interface OfflineOverlay {
  ops: readonly unknown[];
}

export interface MirroredDocumentPatch {
  id: Id;
  contentJson: string;
  contentText: string;
  title: string;
  updatedAt: string;
}

/** What one replay of the device's queue did; local ids map to the ids the service gave. */
export interface OfflineFlushResult {
  sent: number;
  refused: number;
  givenUp: number;
  idMap: ReadonlyMap<Id, Id>;
  interrupted: boolean;
}

/** The device side: the mirror of loaded projects, the queue of unsent changes and its replay. */
export interface WorkspaceOffline {
  mirrorProject(project: Project): Promise<void>;
  patchMirroredDocument(projectId: Id, patch: MirroredDocumentPatch): Promise<void>;
  /** Null when the device's queue cannot be read. */
  readOfflineOverlay(): Promise<OfflineOverlay | null>;
  applyOfflineOps(projects: readonly Project[], overlay: OfflineOverlay): Project[];
  isNetworkError(error: unknown): boolean;
  /** Null when the device store cannot be read. */
  countPendingOfflineChanges(): Promise<number | null>;
  hasUnsavedTyping(): boolean;
  waitForSession(): Promise<void>;
  flushTreeOps(): Promise<OfflineFlushResult>;
  flushPendingSaves(): Promise<number>;
  appendOfflineJournal(event: string, detail: unknown): void;
}

/** Until the device queue exists: nothing mirrored, nothing queued, network failures told apart. */
export const passThroughOffline: WorkspaceOffline = {
  mirrorProject: async () => {},
  patchMirroredDocument: async () => {},
  readOfflineOverlay: async () => ({ ops: [] }),
  applyOfflineOps: (projects) => [...projects],
  countPendingOfflineChanges: async () => 0,
  hasUnsavedTyping: () => false,
  waitForSession: async () => {},
  flushTreeOps: async () => ({ sent: 0, refused: 0, givenUp: 0, idMap: new Map(), interrupted: false }),
  flushPendingSaves: async () => 0,
  appendOfflineJournal: () => {},
  isNetworkError: (error) =>
    error instanceof TypeError ||
    (typeof error === "string" && error.startsWith("network error")) ||
    (error instanceof Error && /network error|failed to fetch/i.test(error.message)),
};

export type LoadResult =
  | { kind: "keep" }
  | { kind: "project"; project: Project }
  | { kind: "all"; projects: Project[] }
  | { kind: "offline"; overlay: OfflineOverlay };

const keep: LoadResult = { kind: "keep" };

/** One project (when it is listed) or every project, with the offline queue laid over it. */
export async function loadWorkspaceData(
  deps: { rest: WorkspaceRest; offline: WorkspaceOffline },
  projectId: Id | null | undefined,
  current: readonly Project[],
  flushing = false,
): Promise<LoadResult> {
  // A half-sent queue is never shown; the flush ends with a full resync.
  if (flushing) return keep;
  const { rest, offline } = deps;
  try {
    if (projectId && current.some((project) => project.id === projectId)) {
      const project = await rest.fetchProject(projectId);
      if (project) {
        await offline.mirrorProject(project);
        const overlay = await offline.readOfflineOverlay();
        return overlay ? { kind: "project", project: offline.applyOfflineOps([project], overlay)[0] } : keep;
      }
    }
    const projects = await rest.fetchProjects();
    const mirrored = projects.find((project) => project.id === projectId) ?? projects[0];
    if (mirrored) await offline.mirrorProject(mirrored);
    const overlay = await offline.readOfflineOverlay();
    return overlay ? { kind: "all", projects: offline.applyOfflineOps(projects, overlay) } : keep;
  } catch (error) {
    if (!offline.isNetworkError(error)) throw error;
    const overlay = await offline.readOfflineOverlay();
    return overlay ? { kind: "offline", overlay } : keep;
  }
}

export interface ActivityGate {
  /** True when the user had been idle; records the activity. */
  noteActivity(): boolean;
  noteReturn(): void;
  take(conditions: { visible: boolean; focused: boolean }): boolean;
}

export function createActivityGate({
  idleMs,
  minGapMs,
  now = () => Date.now(),
}: {
  idleMs: number;
  minGapMs: number;
  now?: () => number;
}): ActivityGate {
  let lastActivity = now();
  let lastTake: number | null = null;
  return {
    noteActivity() {
      const wasIdle = now() - lastActivity >= idleMs;
      lastActivity = now();
      return wasIdle;
    },
    noteReturn() {
      lastActivity = now();
    },
    take({ visible, focused }) {
      const at = now();
      if (!visible || !focused || at - lastActivity >= idleMs) return false;
      if (lastTake !== null && at - lastTake < minGapMs) return false;
      lastTake = at;
      return true;
    },
  };
}

export interface ContentEntry {
  contentJson: string;
  contentText: string;
  intakes: DocumentNode["intakes"];
  synopsis: string | null;
  /** Milliseconds since the epoch. */
  updatedAt: number;
  scanState: ScanStateValue;
}

export type DocumentContentCache = ReadonlyMap<Id, ContentEntry>;

export interface WorkspaceState {
  projects: Project[];
  selection: SelectionState;
  contents: DocumentContentCache;
  /** Documents whose content the last fetch could not bring, with what went wrong. */
  contentFailures: ReadonlyMap<Id, string>;
  documentPulse: DocumentPulse | null;
}

/** The window as the workspace sees it. */
export interface WorkspaceEnvironment {
  isVisible(): boolean;
  hasFocus(): boolean;
  /** False when the browser knows it is offline; absent means unknown. */
  isOnline?(): boolean;
  /** Tells the page that a replay sent something (the editor resends its own parked text). */
  announceFlushed?(): void;
}

export interface ContentSaved {
  documentId: Id;
  contentJson: unknown;
  contentText: string;
  title: string;
  updatedAt?: string | Date;
  scanState?: ScanStateValue;
}

export interface ContentParked {
  documentId: Id;
  contentJson: unknown;
  contentText: string;
}

/** Left out: keep the current choice while it still exists; null: none; an id: that one. */
export type Choice = Id | null | undefined;

export interface WorkspaceSyncOptions {
  initialProjects: Project[];
  initialSelection: SelectionState;
  rest: WorkspaceRest;
  offline?: WorkspaceOffline;
  clock?: Clock;
  environment: WorkspaceEnvironment;
  /** Diagnostics only. */
  log?: (text: string, detail?: unknown) => void;
}

export interface WorkspaceSync {
  getState(): WorkspaceState;
  subscribe(listener: () => void): () => void;
  readonly generation: GenerationCounter;
  /** An optimistic edit of the list: answers already under way are dropped. */
  applyOptimistic(edit: (projects: readonly Project[]) => Project[]): void;
  /** A list edit that leaves answers under way alone (reordering projects). */
  setProjects(edit: (projects: readonly Project[]) => Project[]): void;
  setSelection(edit: (selection: SelectionState) => SelectionState): void;
  onChanged(document?: Choice, project?: Choice, folder?: Choice): Promise<void>;
  refreshProjectView(): Promise<void>;
  quietRefresh(options?: { everyProject?: boolean }): Promise<void>;
  resyncWorkspace(): Promise<void>;
  focusCheck(): Promise<void>;
  noteActivity(): Promise<void>;
  noteReturn(): Promise<void>;
  onDocumentWritten(written: WrittenDocument): void;
  onContentSaved(saved: ContentSaved): void;
  onContentParked(parked: ContentParked): void;
  /** Sends the device's queue when the service may be reachable again; one replay at a time. */
  flushOfflineChanges(): Promise<void>;
  setSynopsis(documentId: Id, synopsis: string | null): void;
  /** The open document with its fetched content, or null while the content is missing. */
  documentWithContent(node: DocumentNode | null): DocumentNode | null;
  /** Asks again for the contents the last fetch could not bring. */
  retryContents(): void;
  start(): void;
  stop(): void;
}

interface PulseRecord {
  projectId: Id;
  rows: number;
  revisionMs: number;
}

const contentText = (value: unknown): string => (typeof value === "string" ? value : JSON.stringify(value));

export function createWorkspaceSync(options: WorkspaceSyncOptions): WorkspaceSync {
  const { rest, environment } = options;
  const offline = options.offline ?? passThroughOffline;
  const clock = options.clock ?? systemClock;
  const log = options.log ?? ((text: string, detail?: unknown) => console.warn(text, detail));
  const generation = createGenerationCounter();

  let state: WorkspaceState = {
    projects: options.initialProjects,
    selection: options.initialSelection,
    contents: new Map(),
    contentFailures: new Map(),
    documentPulse: null,
  };
  const listeners = new Set<() => void>();
  let running = false;
  // Loads answer keep while the queue is half sent; the routine flag keeps replays one at a time.
  let flushing = false;
  let flushRoutine = false;
  let flushTimer: unknown = null;
  let typingWaitSince = 0;

  // Refreshes do not bump the generation, so two of them may both apply; the sequence number
  // makes sure an older refresh answering late never overwrites what a newer one applied.
  let loadSequence = 0;
  let appliedSequence = 0;

  let lastFocusCheck: number | null = null;
  let lastRefreshByFocus = clock.now();
  let pulseRecord: PulseRecord | null = null;

  let pulseKeyId: Id | null | undefined;
  let pulseTimer: unknown = null;
  let gate = createActivityGate({ idleMs: activityIdleMs, minGapMs: activityMinGapMs, now: clock.now });
  let focusReportTimer: unknown = null;
  let backupProjectId: Id | null | undefined;
  let backupTimer: unknown = null;
  const backedUp = new Set<Id>();
  let contentKey = "";

  const notify = () => {
    for (const listener of [...listeners]) listener();
  };

  function set(next: Partial<WorkspaceState>) {
    state = { ...state, ...next };
    if (running) react();
    notify();
  }

  const project = () => currentProject(state.projects, state.selection.projectId);
  const openDoc = () => openDocument(state.projects, state.selection);

  // ---- Loads

  async function load(projectId: Id | null | undefined) {
    const started = generation.current;
    const sequence = ++loadSequence;
    const result = await loadWorkspaceData({ rest, offline }, projectId, state.projects, flushing);
    const current = generation.isCurrent(started) && sequence > appliedSequence && running;
    if (current && result.kind !== "keep") appliedSequence = sequence;
    return current ? result : null;
  }

  function listWith(result: Extract<LoadResult, { kind: "project" | "all" }>): Project[] {
    if (result.kind === "all") return result.projects;
    const found = state.projects.some((candidate) => candidate.id === result.project.id);
    return found
      ? state.projects.map((candidate) => (candidate.id === result.project.id ? result.project : candidate))
      : [...state.projects, result.project];
  }

  function applyOverlay(overlay: OfflineOverlay) {
    set({ projects: offline.applyOfflineOps(state.projects, overlay) });
  }

  async function onChanged(document?: Choice, projectChoice?: Choice, folder?: Choice) {
    const result = await load(projectChoice ?? project()?.id ?? null);
    if (!result || result.kind === "keep") return;
    const selection = state.selection;
    if (result.kind === "offline") {
      applyOverlay(result.overlay);
      const next = { ...state.selection };
      if (projectChoice !== undefined) next.projectId = projectChoice;
      if (folder !== undefined) next.folderId = folder;
      if (document) {
        Object.assign(next, {
          documentId: document,
          selectedDocumentIds: [document],
          anchorId: document,
          selectedText: "",
          selectionMode: "document",
        });
      }
      set({ selection: next });
      return;
    }
    const projects = listWith(result);
    const chosen =
      result.kind === "project"
        ? result.project
        : projectChoice
          ? (projects.find((candidate) => candidate.id === projectChoice) ?? null)
          : (projects.find((candidate) => candidate.id === selection.projectId) ?? projects[0] ?? null);
    const has = (id: Id | null) => id !== null && (chosen?.documents.some((node) => node.id === id) ?? false);
    const folderId = !chosen ? null : folder !== undefined ? folder : has(selection.folderId) ? selection.folderId : null;
    const visible = (id: Id | null) => {
      const node = chosen?.documents.find((candidate) => candidate.id === id);
      return node && isVisibleDocument(node) ? node : null;
    };
    const documentNode =
      document === null
        ? null
        : document !== undefined
          ? visible(document)
          : (visible(selection.documentId) ?? firstDocumentUnder(chosen, folderId));
    const documentId = documentNode?.id ?? null;
    set({
      projects,
      selection: {
        ...selection,
        projectId: chosen?.id ?? null,
        folderId,
        documentId,
        selectedDocumentIds: documentId ? [documentId] : [],
        anchorId: documentId,
        selectedText: "",
        selectionMode: "document",
        revealRequest: null,
        ...(!chosen && { aiPanelOpen: false, draftPrompt: null, goalRequest: null }),
      },
    });
  }

  async function refreshProjectView() {
    const result = await load(project()?.id ?? null);
    if (!result || result.kind === "keep") return;
    if (result.kind === "offline") return applyOverlay(result.overlay);
    const selection = state.selection;
    const projects = listWith(result);
    const chosen = result.kind === "project" ? result.project : (projects.find((p) => p.id === selection.projectId) ?? projects[0] ?? null);
    const exists = (id: Id | null) => id !== null && (chosen?.documents.some((node) => node.id === id) ?? false);
    const kept = chosen?.documents.find((node) => node.id === selection.documentId);
    const documentId = kept && isVisibleDocument(kept) ? kept.id : null;
    set({
      projects,
      selection: {
        ...selection,
        projectId: chosen?.id ?? null,
        folderId: exists(selection.folderId) ? selection.folderId : null,
        documentId,
        selectedDocumentIds: documentId ? [documentId] : [],
        anchorId: documentId,
        selectedText: "",
        revealRequest: null,
        selectionMode: "project",
      },
    });
  }

  async function quietRefresh({ everyProject = false }: { everyProject?: boolean } = {}) {
    const result = await load(everyProject ? null : (project()?.id ?? null));
    if (!result || result.kind === "keep") return;
    if (result.kind === "offline") return applyOverlay(result.overlay);
    set({ projects: listWith(result) });
  }

  async function resyncWorkspace() {
    const started = generation.bump();
    const sequence = ++loadSequence;
    try {
      const projects = await rest.fetchProjects();
      // Changes still queued (a replay that stopped half way) stay in view.
      const overlay = await offline.readOfflineOverlay();
      if (!generation.isCurrent(started) || sequence < appliedSequence || !running) return;
      appliedSequence = sequence;
      set({ projects: overlay ? offline.applyOfflineOps(projects, overlay) : projects });
    } catch (error) {
      log("Could not resync workspace", error);
    }
  }

  // ---- Sending the device's queue

  function scheduleFlush(ms: number) {
    if (flushTimer !== null) clock.clearTimeout(flushTimer);
    flushTimer = clock.setTimeout(() => {
      flushTimer = null;
      void flushOfflineChanges();
    }, ms);
  }

  function withServiceIds(selection: SelectionState, idMap: ReadonlyMap<Id, Id>): SelectionState {
    const swap = (id: Id | null) => (id !== null ? (idMap.get(id) ?? id) : null);
    return {
      ...selection,
      documentId: swap(selection.documentId),
      folderId: swap(selection.folderId),
      anchorId: swap(selection.anchorId),
      selectedDocumentIds: selection.selectedDocumentIds.map((id) => idMap.get(id) ?? id),
    };
  }

  async function flushOfflineChanges() {
    if (flushRoutine || !running || environment.isOnline?.() === false) return;
    flushRoutine = true;
    try {
      await flushWhenReady();
    } finally {
      flushRoutine = false;
    }
  }

  async function flushWhenReady() {
    const pending = await offline.countPendingOfflineChanges();
    if (!running) return;
    if (pending === null) return scheduleFlush(offlineFlushRetryMs);
    if (pending === 0) return;
    if (offline.hasUnsavedTyping()) {
      const now = clock.now();
      if (typingWaitSince === 0) typingWaitSince = now;
      if (now - typingWaitSince < typingWaitLimitMs) return scheduleFlush(typingWaitStepMs);
    }
    typingWaitSince = 0;
    try {
      await offline.waitForSession();
    } catch {
      scheduleFlush(offlineFlushRetryMs);
      offline.appendOfflineJournal("error", { reason: "waiting for the session" });
      return;
    }
    if (!running) return;
    flushing = true;
    try {
      const result = await offline.flushTreeOps();
      const saves = await offline.flushPendingSaves();
      log("Offline changes flushed", result);
      if (result.givenUp > 0) reportSaveStatus("error", "project", "Some changes made offline could not be sent");
      if (result.interrupted || result.refused > 0) scheduleFlush(offlineFlushRetryMs);
      if (!running || (result.sent === 0 && saves === 0)) return;
      if (result.idMap.size > 0) set({ selection: withServiceIds(state.selection, result.idMap) });
      flushing = false;
      await resyncWorkspace();
      if (running) environment.announceFlushed?.();
    } catch (error) {
      log("Could not send offline changes", error);
      offline.appendOfflineJournal("error", { reason: error instanceof Error ? error.message : String(error) });
      scheduleFlush(offlineFlushRetryMs);
    } finally {
      flushing = false;
    }
  }

  // ---- Watching for changes made elsewhere

  async function focusCheck() {
    if (!environment.isVisible()) return;
    const startedAt = clock.now();
    if (lastFocusCheck !== null && startedAt - lastFocusCheck < focusCheckGapMs) return;
    lastFocusCheck = startedAt;
    await rest.refreshSessionToken().catch(() => undefined);
    let everyProject = false;
    const current = project();
    if (current && startedAt - lastRefreshByFocus < refreshWithoutPulseAfterMs) {
      try {
        const pulse = await rest.fetchProjectPulse(current.id);
        everyProject = pulse.projects !== state.projects.length;
        const revisionMs = toInstant(pulse.revision) ?? 0;
        const record = pulseRecord;
        const unchanged =
          !everyProject && record?.projectId === current.id && record.rows === pulse.rows && record.revisionMs >= revisionMs;
        if (unchanged) return;
        pulseRecord = { projectId: current.id, rows: pulse.rows, revisionMs };
      } catch {
        // A pulse that cannot be asked just means the refresh goes ahead.
      }
    }
    lastRefreshByFocus = startedAt;
    await quietRefresh({ everyProject });
  }

  /** The document the pulse watches: the brief in project mode. */
  function pulseDocumentId(): Id | null {
    const node = state.selection.selectionMode === "project" ? briefDocument(project()) : openDoc();
    // A document made offline is not on the service yet: nothing to watch or to report.
    return node && !isLocalId(node.id) ? node.id : null;
  }

  async function tick() {
    const documentId = pulseKeyId;
    if (!documentId || !gate.take({ visible: environment.isVisible(), focused: environment.hasFocus() })) return;
    let pulse: DocumentPulse | null;
    try {
      pulse = await rest.fetchDocumentPulse(documentId);
    } catch {
      return;
    }
    if (!running || pulseKeyId !== documentId) return;
    set({ documentPulse: pulse });
    const node = project()?.documents.find((candidate) => candidate.id === documentId);
    if (pulse && pulse.documentId === documentId && node && isLaterThan(pulse.updatedAt, node.updatedAt)) {
      await quietRefresh();
    }
  }

  function restartDocumentPulse(documentId: Id | null) {
    if (pulseTimer !== null) clock.clearInterval(pulseTimer);
    pulseTimer = null;
    pulseKeyId = documentId;
    state = { ...state, documentPulse: null };
    gate = createActivityGate({ idleMs: activityIdleMs, minGapMs: activityMinGapMs, now: clock.now });
    if (!documentId) return;
    clock.setTimeout(() => void tick(), 0);
    pulseTimer = clock.setInterval(() => void tick(), documentPulsePeriodMs);
  }

  async function noteActivity() {
    if (!gate.noteActivity()) return;
    await rest.refreshSessionToken().catch(() => undefined);
    await tick();
  }

  async function noteReturn() {
    gate.noteReturn();
    await rest.refreshSessionToken().catch(() => undefined);
    await tick();
  }

  function scheduleFocusReport(documentId: Id | null) {
    if (focusReportTimer !== null) clock.clearTimeout(focusReportTimer);
    focusReportTimer = clock.setTimeout(() => {
      focusReportTimer = null;
      rest.reportFocusedDocument(documentId).catch(() => undefined);
    }, focusReportDelayMs);
  }

  function scheduleBackup(projectId: Id | null) {
    if (backupTimer !== null) clock.clearTimeout(backupTimer);
    backupTimer = null;
    if (!projectId || backedUp.has(projectId)) return;
    backupTimer = clock.setTimeout(() => {
      backupTimer = null;
      if (backedUp.has(projectId)) return;
      backedUp.add(projectId);
      rest.requestAutoBackup(projectId).catch(() => undefined);
    }, autoBackupDelayMs);
  }

  // ---- Document contents

  function wantedIds(): Id[] {
    const ids: Id[] = [];
    const open = openDoc();
    if (open && open.nodeKind === "document") ids.push(open.id);
    if (state.selection.selectionMode === "document") {
      for (const id of state.selection.selectedDocumentIds) if (!ids.includes(id)) ids.push(id);
    }
    return ids;
  }

  function isStale(entry: ContentEntry | undefined, node: DocumentNode): boolean {
    if (!entry) return true;
    const nodeMs = toInstant(node.updatedAt);
    if (nodeMs !== null && entry.updatedAt < nodeMs) return true;
    return entry.scanState !== "fresh" && node.scanState === "fresh";
  }

  function staleIds(): Id[] {
    const current = project();
    if (!current) return [];
    return wantedIds().filter((id) => {
      if (isLocalId(id)) return false;
      const node = current.documents.find((candidate) => candidate.id === id);
      return node !== undefined && isStale(state.contents.get(id), node);
    });
  }

  function fetchContents() {
    const current = project();
    const ids = staleIds();
    const key = current && ids.length > 0 ? `${current.id}\n${ids.join("\n")}` : "";
    if (key === contentKey) return;
    contentKey = key;
    if (!current || key === "") return;
    rest.fetchDocumentContents({ projectId: current.id, documentIds: ids }).then(
      (documents) => {
        if (!running || contentKey !== key) return;
        const contents = new Map(state.contents);
        for (const content of documents) {
          const node = current.documents.find((candidate) => candidate.id === content.id);
          contents.set(content.id, {
            contentJson: content.contentJson,
            contentText: content.contentText,
            intakes: content.intakes ?? [],
            synopsis: content.synopsis ?? null,
            updatedAt: toInstant(content.updatedAt) ?? 0,
            scanState: node?.scanState ?? "never_scanned",
          });
        }
        // The key stays: a document the answer left out (gone meanwhile) is not asked for again
        // until the project or the list changes.
        set({ contents, contentFailures: withoutFailures(ids) });
      },
      (error: unknown) => {
        log("Could not load the document", error);
        if (!running || contentKey !== key) return;
        // The key stays, so the failure is not asked again at every change of state: the
        // editor's place says what happened and asks again through `retryContents`.
        const message = error instanceof Error ? error.message : String(error);
        const contentFailures = new Map(state.contentFailures);
        for (const id of ids) contentFailures.set(id, message);
        set({ contentFailures });
      },
    );
  }

  function withoutFailures(ids: Id[]): ReadonlyMap<Id, string> {
    if (!ids.some((id) => state.contentFailures.has(id))) return state.contentFailures;
    const contentFailures = new Map(state.contentFailures);
    for (const id of ids) contentFailures.delete(id);
    return contentFailures;
  }

  function retryContents() {
    contentKey = "";
    set({ contentFailures: new Map() });
  }

  function documentWithContent(node: DocumentNode | null): DocumentNode | null {
    if (!node) return null;
    const entry = state.contents.get(node.id);
    // A draft made offline carries its own content: the service has none to fetch.
    if (!entry) return isLocalId(node.id) && node.contentJson !== undefined ? node : null;
    const nodeMs = toInstant(node.updatedAt);
    if (nodeMs !== null && entry.updatedAt < nodeMs) return null;
    return { ...node, contentJson: entry.contentJson, contentText: entry.contentText, intakes: entry.intakes };
  }

  function onDocumentWritten(written: WrittenDocument) {
    const entry = state.contents.get(written.id);
    const writtenMs = toInstant(written.updatedAt);
    if (!entry || writtenMs === null || entry.updatedAt >= writtenMs) return;
    const contents = new Map(state.contents);
    contents.set(written.id, { ...entry, contentJson: written.contentJson, contentText: written.contentText, updatedAt: writtenMs });
    set({ contents });
  }

  function withDocument(edit: (node: DocumentNode) => DocumentNode, id: Id): Project[] {
    return state.projects.map((candidate) =>
      candidate.documents.some((node) => node.id === id)
        ? { ...candidate, documents: candidate.documents.map((node) => (node.id === id ? edit(node) : node)) }
        : candidate,
    );
  }

  function onContentSaved(saved: ContentSaved) {
    const updatedAt = saved.updatedAt ? new Date(saved.updatedAt) : new Date(clock.now());
    const json = contentText(saved.contentJson);
    const current = project();
    let contents = state.contents;
    if (current) {
      offline
        .patchMirroredDocument(current.id, {
          id: saved.documentId,
          contentJson: json,
          contentText: saved.contentText,
          title: saved.title,
          updatedAt: updatedAt.toISOString(),
        })
        .catch(() => undefined);
      const old = state.contents.get(saved.documentId);
      contents = new Map(state.contents);
      (contents as Map<Id, ContentEntry>).set(saved.documentId, {
        contentJson: json,
        contentText: saved.contentText,
        intakes: old?.intakes ?? [],
        synopsis: old?.synopsis ?? null,
        updatedAt: updatedAt.getTime(),
        scanState: old?.scanState ?? "never_scanned",
      });
      // The document's own save moves the project's revision; it is not a change from elsewhere.
      if (pulseRecord?.projectId === current.id) {
        pulseRecord = { ...pulseRecord, revisionMs: Math.max(pulseRecord.revisionMs, updatedAt.getTime()) };
      }
    }
    const projects = withDocument(
      (node) => ({
        ...node,
        ...summarizeText(saved.contentText),
        title: saved.title,
        contentJson: json,
        contentText: saved.contentText,
        updatedAt,
        scanState: saved.scanState ?? node.scanState,
      }),
      saved.documentId,
    );
    set({ projects, contents });
  }

  function onContentParked(parked: ContentParked) {
    set({
      projects: withDocument(
        (node) => ({
          ...node,
          ...summarizeText(parked.contentText),
          contentJson: contentText(parked.contentJson),
          contentText: parked.contentText,
        }),
        parked.documentId,
      ),
    });
  }

  function setSynopsis(documentId: Id, synopsis: string | null) {
    const entry = state.contents.get(documentId);
    if (!entry) return;
    const contents = new Map(state.contents);
    contents.set(documentId, { ...entry, synopsis });
    set({ contents });
  }

  // ---- What follows every change of the state

  function react() {
    const documentId = pulseDocumentId();
    if (documentId !== pulseKeyId) {
      restartDocumentPulse(documentId);
      scheduleFocusReport(documentId);
    }
    const projectId = project()?.id ?? null;
    if (projectId !== backupProjectId) {
      backupProjectId = projectId;
      scheduleBackup(projectId);
    }
    fetchContents();
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    generation,
    applyOptimistic(edit) {
      generation.bump();
      set({ projects: edit(state.projects) });
    },
    setProjects(edit) {
      set({ projects: edit(state.projects) });
    },
    setSelection(edit) {
      set({ selection: edit(state.selection) });
    },
    onChanged,
    refreshProjectView,
    quietRefresh,
    resyncWorkspace,
    focusCheck,
    noteActivity,
    noteReturn,
    onDocumentWritten,
    onContentSaved,
    onContentParked,
    flushOfflineChanges,
    setSynopsis,
    documentWithContent,
    retryContents,
    start() {
      if (running) return;
      running = true;
      pulseKeyId = undefined;
      backupProjectId = undefined;
      lastFocusCheck = null;
      lastRefreshByFocus = clock.now();
      react();
      void offline.readOfflineOverlay().then((overlay) => {
        if (running && overlay && overlay.ops.length > 0) set({ projects: offline.applyOfflineOps(state.projects, overlay) });
      });
      scheduleFlush(0);
    },
    stop() {
      running = false;
      if (pulseTimer !== null) clock.clearInterval(pulseTimer);
      if (focusReportTimer !== null) clock.clearTimeout(focusReportTimer);
      if (backupTimer !== null) clock.clearTimeout(backupTimer);
      if (flushTimer !== null) clock.clearTimeout(flushTimer);
      pulseTimer = focusReportTimer = backupTimer = flushTimer = null;
      pulseKeyId = undefined;
      contentKey = "";
    },
  };
}
