import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentContent, DocumentPulse, Project } from "@/api/model";
import { moveDocumentsOptimistic } from "./document_tree";
import { initialSelection } from "./selection";
import {
  createActivityGate,
  createWorkspaceSync,
  loadWorkspaceData,
  passThroughOffline,
  type WorkspaceOffline,
  type WorkspaceRest,
  type WorkspaceSync,
} from "./sync";
import { documentContent, novel, project } from "../../tests/support/projects";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

function fakeRest(projects: () => Project[]): { [K in keyof WorkspaceRest]: ReturnType<typeof vi.fn> } & WorkspaceRest {
  return {
    fetchProject: vi.fn(async (id: string) => projects().find((p) => p.id === id) ?? null),
    fetchProjects: vi.fn(async () => projects()),
    fetchProjectPulse: vi.fn(async () => ({ projects: projects().length, rows: 10, revision: "2026-01-01T00:00:00Z" })),
    fetchDocumentPulse: vi.fn(async (id: string): Promise<DocumentPulse> => ({ documentId: id, updatedAt: "2026-01-01T00:00:00Z" })),
    reportFocusedDocument: vi.fn(async () => {}),
    fetchDocumentContents: vi.fn(async ({ documentIds }: { documentIds: string[] }): Promise<DocumentContent[]> =>
      documentIds.map((id) => documentContent(id, `text of ${id}`)),
    ),
    refreshSessionToken: vi.fn(async () => {}),
    requestAutoBackup: vi.fn(async () => {}),
  } as never;
}

let service: Project[];
let rest: ReturnType<typeof fakeRest>;
let env: { visible: boolean; focused: boolean };
let sync: WorkspaceSync;

function makeSync(initial: Project[] = service) {
  sync = createWorkspaceSync({
    initialProjects: initial,
    initialSelection: initialSelection(initial),
    rest,
    environment: { isVisible: () => env.visible, hasFocus: () => env.focused },
    log: () => {},
  });
  sync.start();
  return sync;
}

beforeEach(() => {
  vi.useFakeTimers({ now: Date.parse("2026-02-01T00:00:00Z") });
  service = [novel("p1"), novel("p2")];
  rest = fakeRest(() => service);
  env = { visible: true, focused: true };
});
afterEach(() => {
  sync?.stop();
  vi.useRealTimers();
});

describe("loadWorkspaceData", () => {
  const overlayOffline = (overlay: WorkspaceOffline["readOfflineOverlay"]): WorkspaceOffline => ({
    ...passThroughOffline,
    readOfflineOverlay: overlay,
    applyOfflineOps: (projects) => projects.map((p) => ({ ...p, name: `${p.name}+queued` })),
  });

  it.each([
    [
      "a listed project reloads alone, with the queue laid over it",
      "p2",
      false,
      { kind: "project", project: { id: "p2", name: "p2+queued" } },
    ],
    ["an unknown project reloads every project", "nope", false, { kind: "all", projects: [{ name: "p1+queued" }, { name: "p2+queued" }] }],
    ["no project reloads every project", null, false, { kind: "all" }],
    ["while the queue is being sent nothing is loaded", "p1", true, { kind: "keep" }],
  ])("%s", async (_name, id, flushing, expected) => {
    const offline = overlayOffline(async () => ({ ops: [1] }));
    const result = await loadWorkspaceData({ rest, offline }, id, service, flushing);
    expect(result).toMatchObject(expected);
    if (flushing) expect(rest.fetchProject).not.toHaveBeenCalled();
  });

  it("an unreadable queue keeps the list; a network failure shows the queue; other failures propagate", async () => {
    expect(await loadWorkspaceData({ rest, offline: overlayOffline(async () => null) }, "p1", service)).toEqual({ kind: "keep" });
    rest.fetchProject.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    const offline = overlayOffline(async () => ({ ops: ["op"] }));
    expect(await loadWorkspaceData({ rest, offline }, "p1", service)).toEqual({ kind: "offline", overlay: { ops: ["op"] } });
    rest.fetchProjects.mockRejectedValueOnce(new Error("500 — broken"));
    await expect(loadWorkspaceData({ rest, offline }, null, service)).rejects.toThrow("500 — broken");
  });
});

describe("answers overtaken by newer changes", () => {
  it("a refresh started before an optimistic move is dropped and the moved tree stays", async () => {
    makeSync();
    const late = deferred<Project | null>();
    rest.fetchProject.mockReturnValueOnce(late.promise);
    const refresh = sync.onChanged();
    sync.applyOptimistic((projects) => moveDocumentsOptimistic(projects, "p1", ["d1"], { parentId: "f1" }));
    late.resolve(novel("p1"));
    await refresh;
    expect(sync.getState().projects[0].documents.find((n) => n.id === "d1")?.parentId).toBe("f1");
  });

  it("an older refresh that answers after a newer one never overwrites it", async () => {
    makeSync();
    const older = deferred<Project | null>();
    const newer = deferred<Project | null>();
    rest.fetchProject.mockReturnValueOnce(older.promise).mockReturnValueOnce(newer.promise);
    const first = sync.quietRefresh();
    const second = sync.quietRefresh();
    newer.resolve({ ...novel("p1"), name: "renamed" });
    await second;
    older.resolve(novel("p1"));
    await first;
    expect(sync.getState().projects[0].name).toBe("renamed");
  });

  it("a resync supersedes loads under way and replaces the list as the service has it", async () => {
    makeSync();
    const late = deferred<Project | null>();
    rest.fetchProject.mockReturnValueOnce(late.promise);
    const refresh = sync.onChanged();
    service = [novel("p9")];
    await sync.resyncWorkspace();
    late.resolve(novel("p1"));
    await refresh;
    expect(sync.getState().projects.map((p) => p.id)).toEqual(["p9"]);
  });
});

describe("refreshing after a change", () => {
  it("keeps the current folder and document while they exist, else falls back to the first document", async () => {
    makeSync();
    sync.setSelection((s) => ({ ...s, folderId: "f1", documentId: "d3", selectedDocumentIds: ["d3", "d2"] }));
    await sync.onChanged();
    expect(sync.getState().selection).toMatchObject({ folderId: "f1", documentId: "d3", selectedDocumentIds: ["d3"] });
    service = [
      project(
        "p1",
        service[0].documents.filter((n) => n.id !== "d3"),
      ),
    ];
    await sync.onChanged();
    expect(sync.getState().selection).toMatchObject({ folderId: "f1", documentId: "d2" });
  });

  it("a given project that is gone leaves no project and closes the AI panel", async () => {
    makeSync();
    sync.setSelection((s) => ({ ...s, aiPanelOpen: true, draftPrompt: { key: 1, text: "x" } }));
    await sync.onChanged(undefined, "gone", null);
    expect(sync.getState().selection).toMatchObject({ projectId: null, documentId: null, aiPanelOpen: false, draftPrompt: null });
  });
});

describe("the project pulse on focus", () => {
  it("refreshes on the first focus, ignores a second within 5 s, and asks again after", async () => {
    makeSync();
    await sync.focusCheck();
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
    await sync.focusCheck();
    expect(rest.fetchProjectPulse).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5_000);
    await sync.focusCheck();
    expect(rest.fetchProjectPulse).toHaveBeenCalledTimes(2);
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
  });

  it("reloads every project when the pulse counts a different number of projects", async () => {
    makeSync();
    rest.fetchProjectPulse.mockResolvedValueOnce({ projects: 3, rows: 10, revision: null });
    await sync.focusCheck();
    expect(rest.fetchProjects).toHaveBeenCalledTimes(1);
  });

  it("refreshes without asking the pulse six hours after the last focus refresh; a hidden window is not checked", async () => {
    makeSync();
    await vi.advanceTimersByTimeAsync(21_600_000);
    await sync.focusCheck();
    expect(rest.fetchProjectPulse).not.toHaveBeenCalled();
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
    env.visible = false;
    await vi.advanceTimersByTimeAsync(10_000);
    await sync.focusCheck();
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
  });

  it("the document's own save does not count as a change from elsewhere", async () => {
    makeSync();
    await sync.focusCheck();
    rest.fetchProjectPulse.mockResolvedValue({ projects: 2, rows: 10, revision: "2026-02-01T00:00:03Z" });
    sync.onContentSaved({
      documentId: "d1",
      contentJson: { type: "doc" },
      contentText: "new",
      title: "d1",
      updatedAt: "2026-02-01T00:00:03Z",
    });
    await vi.advanceTimersByTimeAsync(5_000);
    await sync.focusCheck();
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
  });
});

describe("the document pulse", () => {
  it("asks at once and every 15 s while visible and focused, not while hidden", async () => {
    makeSync();
    await flush();
    expect(rest.fetchDocumentPulse).toHaveBeenCalledTimes(1);
    expect(rest.fetchDocumentPulse).toHaveBeenLastCalledWith("d1");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(rest.fetchDocumentPulse).toHaveBeenCalledTimes(2);
    env.focused = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(rest.fetchDocumentPulse).toHaveBeenCalledTimes(2);
  });

  it("stops after 300 s without input and asks again on the next key press", async () => {
    makeSync();
    await vi.advanceTimersByTimeAsync(299_999);
    const beforeIdle = rest.fetchDocumentPulse.mock.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(rest.fetchDocumentPulse.mock.calls.length).toBe(beforeIdle);
    await sync.noteActivity();
    expect(rest.fetchDocumentPulse.mock.calls.length).toBe(beforeIdle + 1);
    // Activity while not idle does not ask on its own.
    await sync.noteActivity();
    expect(rest.fetchDocumentPulse.mock.calls.length).toBe(beforeIdle + 1);
  });

  it("a pulse newer than the open document refreshes the project, whose newer content is then fetched", async () => {
    makeSync();
    await flush();
    expect(rest.fetchDocumentContents).toHaveBeenCalledTimes(1);
    const written = "2026-02-01T00:00:10Z";
    service = [
      project(
        "p1",
        service[0].documents.map((n) => (n.id === "d1" ? { ...n, updatedAt: written } : n)),
      ),
      service[1],
    ];
    rest.fetchDocumentPulse.mockResolvedValueOnce({ documentId: "d1", updatedAt: written });
    rest.fetchDocumentContents.mockResolvedValueOnce([documentContent("d1", "from the other device", { updatedAt: written })]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(rest.fetchProject).toHaveBeenCalledTimes(1);
    expect(rest.fetchDocumentContents).toHaveBeenCalledTimes(2);
    expect(sync.getState().contents.get("d1")?.contentText).toBe("from the other device");
  });
});

describe("createActivityGate", () => {
  it("takes at most once per minimum gap and never once idle", () => {
    let now = 0;
    const gate = createActivityGate({ idleMs: 100, minGapMs: 10, now: () => now });
    expect(gate.take({ visible: true, focused: true })).toBe(true);
    now = 5;
    expect(gate.take({ visible: true, focused: true })).toBe(false);
    now = 20;
    expect(gate.take({ visible: false, focused: true })).toBe(false);
    expect(gate.take({ visible: true, focused: true })).toBe(true);
    now = 120;
    expect(gate.take({ visible: true, focused: true })).toBe(false);
    expect(gate.noteActivity()).toBe(true);
    expect(gate.noteActivity()).toBe(false);
    expect(gate.take({ visible: true, focused: true })).toBe(true);
  });
});

describe("document contents", () => {
  it("fetches the open and selected documents once, and drops an answer overtaken by a new selection", async () => {
    makeSync();
    await flush();
    expect(rest.fetchDocumentContents).toHaveBeenLastCalledWith({ projectId: "p1", documentIds: ["d1"] });
    const late = deferred<DocumentContent[]>();
    rest.fetchDocumentContents.mockReturnValueOnce(late.promise);
    sync.setSelection((s) => ({ ...s, documentId: "d2", selectedDocumentIds: ["d2"] }));
    sync.setSelection((s) => ({ ...s, documentId: "d3", selectedDocumentIds: ["d3"] }));
    late.resolve([documentContent("d2", "late")]);
    await flush();
    expect(sync.getState().contents.has("d2")).toBe(false);
    expect(sync.getState().contents.get("d3")?.contentText).toBe("text of d3");
  });

  it("a document the answer leaves out is not asked for again and again", async () => {
    rest.fetchDocumentContents.mockResolvedValue([]);
    makeSync();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(rest.fetchDocumentContents).toHaveBeenCalledTimes(1);
  });

  it("a failed fetch is kept for the editor's place, not retried at every change, and asked again on request", async () => {
    rest.fetchDocumentContents.mockRejectedValueOnce(new Error("503 — Service Unavailable"));
    makeSync();
    await flush();
    expect(sync.getState().contentFailures.get("d1")).toBe("503 — Service Unavailable");
    sync.setSelection((s) => ({ ...s, aiPanelOpen: !s.aiPanelOpen }));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(rest.fetchDocumentContents).toHaveBeenCalledTimes(1);
    sync.retryContents();
    await flush();
    expect(rest.fetchDocumentContents).toHaveBeenCalledTimes(2);
    expect(sync.getState().contentFailures.size).toBe(0);
    expect(sync.getState().contents.get("d1")?.contentText).toBe("text of d1");
  });

  it("the editor waits while the cached content is older than the node", async () => {
    makeSync();
    await flush();
    const node = sync.getState().projects[0].documents.find((n) => n.id === "d1")!;
    expect(sync.documentWithContent(node)?.contentText).toBe("text of d1");
    expect(sync.documentWithContent({ ...node, updatedAt: "2026-03-01T00:00:00Z" })).toBeNull();
  });

  it("a written document replaces an older cached entry only", async () => {
    makeSync();
    await flush();
    const written = { id: "d1", contentJson: "{}", contentText: "newer" };
    sync.onDocumentWritten({ ...written, updatedAt: "2025-12-01T00:00:00Z" });
    expect(sync.getState().contents.get("d1")?.contentText).toBe("text of d1");
    sync.onDocumentWritten({ ...written, updatedAt: new Date("2026-01-02T00:00:00Z") });
    expect(sync.getState().contents.get("d1")).toMatchObject({ contentText: "newer", updatedAt: Date.parse("2026-01-02T00:00:00Z") });
    sync.onDocumentWritten({ ...written, id: "unknown", updatedAt: "2026-01-02T00:00:00Z" });
    expect(sync.getState().contents.has("unknown")).toBe(false);
  });

  it("a saved document takes its new text and summary in the list", () => {
    makeSync();
    sync.onContentSaved({ documentId: "d2", contentJson: { type: "doc" }, contentText: "Two words.", title: "Renamed" });
    const node = sync.getState().projects[0].documents.find((n) => n.id === "d2")!;
    expect(node).toMatchObject({ title: "Renamed", contentText: "Two words.", preview: "Two words.", contentJson: '{"type":"doc"}' });
    expect(node.metrics.words).toBe(2);
  });
});

describe("focus report and automatic backup", () => {
  it("reports the open document 1.5 s after it changes, only the last of quick changes", async () => {
    makeSync();
    await vi.advanceTimersByTimeAsync(1_000);
    sync.setSelection((s) => ({ ...s, documentId: "d2", selectedDocumentIds: ["d2"] }));
    await vi.advanceTimersByTimeAsync(1_499);
    expect(rest.reportFocusedDocument).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(rest.reportFocusedDocument).toHaveBeenCalledExactlyOnceWith("d2");
  });

  it("asks for a backup only of a project that stayed current 4 s, and never twice", async () => {
    makeSync();
    await vi.advanceTimersByTimeAsync(3_000);
    sync.setSelection((s) => ({ ...s, projectId: "p2" }));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(rest.requestAutoBackup.mock.calls).toEqual([["p2"]]);
    sync.setSelection((s) => ({ ...s, projectId: "p1" }));
    await vi.advanceTimersByTimeAsync(4_000);
    sync.setSelection((s) => ({ ...s, projectId: "p2" }));
    await vi.advanceTimersByTimeAsync(4_000);
    sync.setSelection((s) => ({ ...s, projectId: "p1" }));
    await vi.advanceTimersByTimeAsync(4_000);
    expect(rest.requestAutoBackup.mock.calls).toEqual([["p2"], ["p1"]]);
  });
});

it("nothing runs after stop", async () => {
  makeSync();
  sync.stop();
  await vi.advanceTimersByTimeAsync(60_000);
  expect(rest.fetchDocumentPulse).not.toHaveBeenCalled();
  expect(rest.requestAutoBackup).not.toHaveBeenCalled();
});

describe("sending the device's queue", () => {
  const result = (sent: number, more: Partial<Awaited<ReturnType<WorkspaceOffline["flushTreeOps"]>>> = {}) => ({
    sent,
    refused: 0,
    givenUp: 0,
    idMap: new Map<string, string>(),
    interrupted: false,
    ...more,
  });

  function offlineWith(pending: number | null, overrides: Partial<WorkspaceOffline> = {}) {
    const offline = {
      ...passThroughOffline,
      countPendingOfflineChanges: vi.fn(async () => pending),
      flushTreeOps: vi.fn(async () => result(1)),
      flushPendingSaves: vi.fn(async () => 0),
      appendOfflineJournal: vi.fn(),
      ...overrides,
    };
    return offline;
  }

  function start(offline: WorkspaceOffline, environment: Partial<Parameters<typeof createWorkspaceSync>[0]["environment"]> = {}) {
    const announceFlushed = vi.fn();
    sync = createWorkspaceSync({
      initialProjects: service,
      initialSelection: initialSelection(service),
      rest,
      offline,
      environment: { isVisible: () => true, hasFocus: () => true, announceFlushed, ...environment },
      log: () => {},
    });
    sync.start();
    return { announceFlushed };
  }

  it("replays at mount, once even when asked again meanwhile, then resyncs and tells the page", async () => {
    const trees = deferred<ReturnType<typeof result>>();
    const offline = offlineWith(2, { flushTreeOps: vi.fn(() => trees.promise) });
    const { announceFlushed } = start(offline);
    await flush();
    void sync.flushOfflineChanges();
    void sync.flushOfflineChanges();
    await flush();
    expect(offline.flushTreeOps).toHaveBeenCalledTimes(1);
    rest.fetchProjects.mockClear();
    trees.resolve(result(1));
    await flush();
    expect(offline.flushPendingSaves).toHaveBeenCalledTimes(1);
    expect(rest.fetchProjects).toHaveBeenCalledTimes(1);
    expect(announceFlushed).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["nothing pending", 0, {}, false],
    ["the browser offline", 3, { isOnline: () => false }, false],
  ])("does not replay with %s", async (_name, pending, environment, replays) => {
    const offline = offlineWith(pending);
    start(offline, environment);
    await flush();
    expect(offline.flushTreeOps).toHaveBeenCalledTimes(replays ? 1 : 0);
  });

  it("a replay that sent nothing tells nobody, and one that stopped early is retried after 15 s", async () => {
    const offline = offlineWith(1, { flushTreeOps: vi.fn(async () => result(0, { interrupted: true })) });
    const { announceFlushed } = start(offline);
    await flush();
    expect(announceFlushed).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(offline.flushTreeOps).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(offline.flushTreeOps).toHaveBeenCalledTimes(2);
  });

  it("waits while the writer types, for two minutes at most", async () => {
    const offline = offlineWith(1, { hasUnsavedTyping: () => true });
    start(offline);
    await vi.advanceTimersByTimeAsync(118_000);
    expect(offline.flushTreeOps).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(offline.flushTreeOps).toHaveBeenCalledTimes(1);
  });

  it("follows documents made offline to their service ids in the selection", async () => {
    const offline = offlineWith(1, { flushTreeOps: vi.fn(async () => result(1, { idMap: new Map([["local:x", "d-new"]]) })) });
    start(offline);
    sync.setSelection((s) => ({ ...s, documentId: "local:x", selectedDocumentIds: ["local:x"], anchorId: "local:x" }));
    await flush();
    expect(sync.getState().selection).toMatchObject({ documentId: "d-new", selectedDocumentIds: ["d-new"], anchorId: "d-new" });
  });

  it("a resync keeps changes still queued in view", async () => {
    const draft = { ...service[0].documents[0], id: "local:d", title: "Made offline" };
    const offline = offlineWith(0, {
      readOfflineOverlay: async () => ({ ops: [1] }),
      applyOfflineOps: (projects) => projects.map((p, index) => (index === 0 ? { ...p, documents: [...p.documents, draft] } : p)),
    });
    start(offline);
    await sync.resyncWorkspace();
    expect(sync.getState().projects[0].documents.map((node) => node.id)).toContain("local:d");
  });
});
