import { describe, expect, it } from "vitest";
import {
  goHome,
  initialSelection,
  openDocument,
  readingOrderRange,
  restoreWorkspaceSelection,
  selectDocument,
  selectFolder,
  type SelectionState,
} from "./selection";
import { docNode, novel, project } from "../../tests/support/projects";

const projects = [novel("p1"), novel("p2")];
const base = (over: Partial<SelectionState> = {}): SelectionState => ({ ...initialSelection(projects), ...over });

describe("restoring the remembered selection", () => {
  it.each([
    [
      "everything still there",
      { projectId: "p2", folderId: "f1", documentId: "d3", selectionMode: "document", projectTab: "periods" },
      { projectId: "p2", folderId: "f1", documentId: "d3", selectionMode: "document", projectTab: "periods" },
    ],
    [
      "a deleted document falls back to the first under the folder",
      { projectId: "p1", folderId: "f1", documentId: "gone" },
      { projectId: "p1", folderId: "f1", documentId: "d2", selectionMode: "document" },
    ],
    [
      "a deleted folder falls back to the root",
      { projectId: "p1", folderId: "gone", documentId: "gone" },
      { folderId: null, documentId: "d1" },
    ],
    ["a document id that names a folder is not a document", { projectId: "p1", documentId: "f1" }, { documentId: "d1" }],
    ["the brief is not a document to open", { projectId: "p1", documentId: "brief" }, { documentId: "d1" }],
    ["a deleted project falls back to the first", { projectId: "gone", documentId: "gone" }, { projectId: "p1", documentId: "d1" }],
    [
      "an unknown tab reopens the brief",
      { projectTab: "nope", selectionMode: "project" },
      { projectTab: "brief", selectionMode: "project" },
    ],
    ["the charter tab is kept", { projectTab: "story-bible" }, { projectTab: "story-bible" }],
    ["not an object counts as nothing saved", [1, 2], { projectId: "p1", documentId: "d1", selectionMode: "document" }],
  ])("%s", (_name, stored, expected) => {
    expect(restoreWorkspaceSelection(projects, stored)).toMatchObject(expected);
  });

  it("without any document the project view opens; without projects nothing is chosen", () => {
    const empty = project("e", [docNode("b", null, 0, { title: "Project Brief" })]);
    expect(restoreWorkspaceSelection([empty], null)).toMatchObject({ projectId: "e", documentId: null, selectionMode: "project" });
    expect(restoreWorkspaceSelection([], null)).toMatchObject({ projectId: null, selectionMode: "project", selectedDocumentIds: [] });
  });
});

describe("selection gestures", () => {
  it("a plain click opens one document and makes it the anchor", () => {
    expect(selectDocument(projects, base(), "d3")).toMatchObject({ documentId: "d3", selectedDocumentIds: ["d3"], anchorId: "d3" });
  });

  it("Ctrl toggles; toggling off the open document opens the first remaining one", () => {
    const two = selectDocument(projects, base({ documentId: "d1", selectedDocumentIds: ["d1"], anchorId: "d1" }), "d5", { additive: true });
    expect(two).toMatchObject({ selectedDocumentIds: ["d1", "d5"], documentId: "d5", anchorId: "d5" });
    expect(selectDocument(projects, two, "d5", { additive: true })).toMatchObject({ selectedDocumentIds: ["d1"], documentId: "d1" });
  });

  it("Shift selects in reading order from the anchor, either way round, and keeps the anchor", () => {
    const atRoot = base({ anchorId: "d4", documentId: "d4" });
    expect(selectDocument(projects, atRoot, "d2", { range: true })).toMatchObject({
      selectedDocumentIds: ["d4", "d3", "d2"],
      anchorId: "d4",
      documentId: "d2",
    });
    expect(readingOrderRange(projects[0], null, "d1", "d4")).toEqual(["d1", "d5", "d2", "d3", "d4"]);
    // The anchor lies outside the folder's reading order: only the clicked document.
    expect(selectDocument(projects, base({ folderId: "f2", anchorId: "d1" }), "d4", { range: true }).selectedDocumentIds).toEqual(["d4"]);
  });

  it("Shift on a folder adds all its documents, and removes them when all were selected", () => {
    const added = selectFolder(projects, base({ selectedDocumentIds: ["d1"] }), "f1", true);
    expect(added).toMatchObject({ kind: "selection", selection: { selectedDocumentIds: ["d1", "d2", "d3", "d4"], documentId: "d1" } });
    if (added.kind !== "selection") throw new Error("expected a selection");
    expect(selectFolder(projects, added.selection, "f1", true)).toMatchObject({ selection: { selectedDocumentIds: ["d1"] } });
  });

  it("a system folder opens its card tab; a plain folder opens its first document", () => {
    expect(selectFolder(projects, base(), "characters")).toEqual({ kind: "tab", tab: "characters" });
    expect(selectFolder(projects, base(), "f2")).toMatchObject({ selection: { folderId: "f2", documentId: "d4" } });
  });

  it.each([
    ["a tab opened from a document goes back to it", { documentId: "d3", folderId: null }, "d3"],
    ["a tab opened with nothing kept opens the folder's first document", { documentId: null, folderId: "f2" }, "d4"],
    ["a document deleted meanwhile gives the folder's first", { documentId: "gone", folderId: "f1" }, "d2"],
    ["the brief is not where writing goes back to", { documentId: "brief", folderId: null }, "d1"],
  ])("home from a project tab: %s", (_name, over, documentId) => {
    const onTab = base({
      ...over,
      selectionMode: "project",
      projectTab: "characters",
      selectedText: "x",
      goalRequest: { key: 1, scope: "project" },
    });
    expect(goHome(projects, onTab)).toMatchObject({
      selectionMode: "document",
      documentId,
      selectedDocumentIds: [documentId],
      anchorId: documentId,
      selectedText: "",
      goalRequest: null,
    });
  });

  it("the open document in project mode is the brief", () => {
    expect(openDocument(projects, base({ selectionMode: "project" }))?.id).toBe("brief");
    expect(openDocument(projects, base({ documentId: "gone", folderId: "f2" }))?.id).toBe("d4");
  });
});
