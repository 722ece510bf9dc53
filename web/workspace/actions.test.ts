import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Project } from "@/api/model";
import { useSaveStatusStore } from "@/editor/saving/save_status";
import { createWorkspaceActions, type WorkspaceApi } from "./actions";
import type { WorkspaceTree } from "./rest_facade";
import { initialSelection } from "./selection";
import { createWorkspaceSync, type WorkspaceRest } from "./sync";
import { docNode, novel, project } from "../../tests/support/projects";

let service: Project[];
const rest = {
  fetchProject: vi.fn(async (id: string) => service.find((p) => p.id === id) ?? null),
  fetchProjects: vi.fn(async () => service),
  fetchProjectPulse: vi.fn(),
  fetchDocumentPulse: vi.fn(async () => null),
  reportFocusedDocument: vi.fn(async () => {}),
  fetchDocumentContents: vi.fn(async () => []),
  refreshSessionToken: vi.fn(async () => {}),
  requestAutoBackup: vi.fn(async () => {}),
} satisfies WorkspaceRest;

function setup(projects: Project[]) {
  service = projects;
  const sync = createWorkspaceSync({
    initialProjects: projects,
    initialSelection: initialSelection(projects),
    rest,
    environment: { isVisible: () => false, hasFocus: () => false },
    log: () => {},
  });
  sync.start();
  const tree = {
    createDocumentOrQueue: vi.fn(async () => "new-doc"),
    createFolderOrQueue: vi.fn(async () => "new-folder"),
    renameDocumentOrQueue: vi.fn(async () => null),
    trashDocumentOrQueue: vi.fn(async (id: string) => [id]),
    moveDocumentsOrQueue: vi.fn(async () => null),
    reorderDocumentsOrQueue: vi.fn(async () => null),
    parkContentOfLocalDocument: vi.fn(async () => {}),
  } satisfies Record<keyof WorkspaceTree, unknown>;
  const api = {
    createProject: vi.fn(async () => "p-new"),
    createSampleProject: vi.fn(async () => ({ projectId: "sample" })),
    duplicateDocument: vi.fn(async () => "copy"),
    renameProject: vi.fn(async () => ({})),
    trashProject: vi.fn(async (id: string) => id),
    deleteProjectForever: vi.fn(async (id: string) => id),
    restoreTrashedProject: vi.fn(async (id: string) => id),
    restoreTrashedDocument: vi.fn(async (id: string) => id),
    saveDocumentContent: vi.fn(async () => ({ ok: true as const, updatedAt: new Date() })),
    reorderProjects: vi.fn(async () => {}),
  };
  const onTrashed = vi.fn();
  const confirm = vi.fn(async () => true);
  const actions = createWorkspaceActions({
    sync,
    tree: tree as unknown as WorkspaceTree,
    api: api as unknown as WorkspaceApi,
    t: ({ id, values }) => `${id}${values ? JSON.stringify(values) : ""}`,
    confirm,
    onTrashed,
    onTrashChanged: vi.fn(),
    log: () => {},
  });
  return { sync, tree, api, actions, onTrashed, confirm };
}

const status = () => useSaveStatusStore.getState();

beforeEach(() => vi.clearAllMocks());

describe("keeping a conflicting version", () => {
  it("creates the copy beside the open document and saves the local text into it", async () => {
    const { sync, tree, api, actions } = setup([novel()]);
    sync.setSelection((s) => ({ ...s, folderId: "f1", documentId: "d2", selectedDocumentIds: ["d2"] }));
    service = [project("p1", [...novel().documents, docNode("new-doc", "f1", 9)])];
    const content = { type: "doc", content: [] };
    await actions.keepConflictCopy({ title: "Conflict 2026-02-01 d2", contentJson: content, contentText: "mine" });
    expect(tree.createDocumentOrQueue).toHaveBeenCalledWith({ projectId: "p1", parentId: "f1", title: "Conflict 2026-02-01 d2" });
    expect(api.saveDocumentContent).toHaveBeenCalledWith({ documentId: "new-doc", contentJson: content, contentText: "mine" });
    expect(sync.getState().selection.documentId).toBe("new-doc");
    expect(status()).toMatchObject({ status: "saved", message: "Kept your version as a new document" });
  });

  it("reports a copy whose content could not be saved as an error, not as kept", async () => {
    const { api, actions } = setup([novel()]);
    api.saveDocumentContent.mockRejectedValueOnce(new Error("offline"));
    await actions.keepConflictCopy({ title: "Conflict", contentJson: {}, contentText: "mine" });
    expect(status()).toMatchObject({ status: "error", message: "Could not keep your version" });
  });
});

describe("creating", () => {
  it.each([
    ["a document in a system folder", "document" as const, "Create profile documents from cards"],
    ["a folder in a system folder", "folder" as const, "System folders are managed from cards"],
  ])("refuses %s and changes nothing", async (_name, kind, message) => {
    const { tree, actions } = setup([novel()]);
    await (kind === "document" ? actions.createDocument("characters") : actions.createFolder("characters"));
    expect(tree.createDocumentOrQueue).not.toHaveBeenCalled();
    expect(tree.createFolderOrQueue).not.toHaveBeenCalled();
    expect(status()).toMatchObject({ status: "error", message });
  });

  it("a new project opens on its brief in the project view", async () => {
    const { sync, actions } = setup([novel()]);
    service = [novel(), project("p-new", [docNode("b", null, 0, { title: "Project Brief" })])];
    await actions.createProject({ name: "New", kind: "fiction", brief: "" });
    expect(sync.getState().selection).toMatchObject({
      projectId: "p-new",
      selectionMode: "project",
      projectTab: "brief",
      documentId: null,
    });
    expect(status()).toMatchObject({ status: "saved", message: "Created project" });
  });
});

describe("moving to the Trash", () => {
  it("removes the open folder's subtree at once, opens what remains and offers an undo", async () => {
    const { sync, tree, api, actions, onTrashed } = setup([novel()]);
    sync.setSelection((s) => ({ ...s, folderId: "f2", documentId: "d4", selectedDocumentIds: ["d4"] }));
    const trashed = deferredIds();
    tree.trashDocumentOrQueue.mockReturnValueOnce(trashed.promise);
    const running = actions.trash("f2");
    expect(sync.getState().projects[0].documents.map((n) => n.id)).not.toContain("d4");
    expect(sync.getState().selection).toMatchObject({ folderId: null, documentId: "d1" });
    service = [
      project(
        "p1",
        novel().documents.filter((n) => n.id !== "f2" && n.id !== "d4"),
      ),
    ];
    trashed.resolve(["f2", "d4"]);
    await running;
    expect(onTrashed).toHaveBeenCalledWith('sKV4S-{"0":"f2"}', expect.any(Function));
    service = [novel()];
    await onTrashed.mock.calls[0][1]();
    expect(api.restoreTrashedDocument).toHaveBeenCalledWith("f2");
    expect(sync.getState().selection.folderId).toBe("f2");
    // "Trash updated", no longer "Moved to Trash".
    expect(status()).toMatchObject({ status: "saved", message: "ybgnnD" });
  });

  it("a refused undo says so and resyncs", async () => {
    const { api, actions, onTrashed } = setup([novel()]);
    await actions.trash("d5");
    api.restoreTrashedDocument.mockRejectedValueOnce(new Error("500"));
    rest.fetchProjects.mockClear();
    await onTrashed.mock.calls[0][1]();
    expect(status()).toMatchObject({ status: "error", message: "5nnwgm" });
    expect(rest.fetchProjects).toHaveBeenCalled();
  });

  it("a refused trash resyncs from the service", async () => {
    const { sync, tree, actions } = setup([novel()]);
    tree.trashDocumentOrQueue.mockRejectedValueOnce(new Error("500"));
    await actions.trash("d5");
    expect(rest.fetchProjects).toHaveBeenCalled();
    expect(sync.getState().projects[0].documents.some((n) => n.id === "d5")).toBe(true);
    expect(status()).toMatchObject({ status: "error", message: "5Z4DEp" });
  });

  it("a sample project is removed for good after one confirmation; a no changes nothing", async () => {
    const sample = project("s", [docNode("x", null, 0)], { isSample: true });
    const { sync, api, actions, confirm } = setup([sample, novel()]);
    confirm.mockResolvedValueOnce(false);
    await actions.removeProjectWithConfirm("s");
    expect(sync.getState().projects).toHaveLength(2);
    service = [novel()];
    await actions.removeProjectWithConfirm("s");
    expect(api.deleteProjectForever).toHaveBeenCalledWith("s");
    expect(api.trashProject).not.toHaveBeenCalled();
    expect(sync.getState().selection.projectId).toBe("p1");
  });
});

it("renaming with an empty or unchanged name sends nothing", async () => {
  const { api, tree, actions } = setup([novel()]);
  await actions.rename({ kind: "project" }, "  ", "p1");
  await actions.rename({ kind: "folder", id: "f1" }, " f1 ", "f1");
  expect(api.renameProject).not.toHaveBeenCalled();
  expect(tree.renameDocumentOrQueue).not.toHaveBeenCalled();
});

function deferredIds() {
  let resolve!: (ids: string[]) => void;
  const promise = new Promise<string[]>((yes) => (resolve = yes));
  return { promise, resolve };
}
