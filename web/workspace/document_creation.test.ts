import { describe, expect, test } from "vitest";
import { flattenTree } from "./document_tree";
import { creationParent, isNewDocumentKey, showsPendingRow } from "./document_creation";
import { docNode } from "../../tests/support/projects";

// root: d1, f1 { d2, f2 { d3 } }, a system folder s1 { s2 }
const nodes = [
  docNode("d1", null, 1),
  docNode("f1", null, 2, { nodeKind: "folder" }),
  docNode("d2", "f1", 1),
  docNode("f2", "f1", 2, { nodeKind: "folder" }),
  docNode("d3", "f2", 1),
  docNode("s1", null, 3, { nodeKind: "folder", systemRole: "characters" }),
  docNode("s2", "s1", 1),
];

describe("the creation parent", () => {
  test.each<[string, string | null, string | null, string | null]>([
    ["the open document's folder while it is listed", "d3", "f1", "f2"],
    ["the open document at the root while the root is listed", "d1", null, null],
    ["the selected folder when the open document is elsewhere", "d1", "f1", "f1"],
    ["the selected folder without an open document", null, "f2", "f2"],
    ["the root without either", null, null, null],
  ])("%s", (_name, open, folder, parent) => {
    expect(creationParent(flattenTree(nodes, folder), open, folder)).toBe(parent);
  });
});

describe("the pending row", () => {
  test.each<[string, string | null, string | null, boolean]>([
    ["in the selected folder", "f1", "f1", true],
    ["at the root shown as the list", null, null, true],
    ["in a section nested in the listed root", "f2", null, true],
    ["in a section of the selected folder", "f2", "f1", true],
    ["in a folder outside the pane", "f1", "f2", false],
    ["in a system folder, even when selected", "s1", "s1", false],
  ])("%s", (_name, parent, folder, shown) => {
    expect(showsPendingRow(parent, folder, flattenTree(nodes, folder), nodes)).toBe(shown);
  });
});

test.each<[string, Partial<KeyboardEvent>, boolean]>([
  ["Ctrl+N", { key: "n", ctrlKey: true }, true],
  ["Cmd+N (upper case)", { key: "N", metaKey: true }, true],
  ["Ctrl+Shift+N", { key: "n", ctrlKey: true, shiftKey: true }, false],
  ["Ctrl+Alt+N", { key: "n", ctrlKey: true, altKey: true }, false],
  ["a plain n", { key: "n" }, false],
])("%s is the New Document key: %s", (_name, press, expected) => {
  expect(isNewDocumentKey({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, key: "", ...press })).toBe(expected);
});
