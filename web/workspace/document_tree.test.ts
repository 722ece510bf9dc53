import { describe, expect, it } from "vitest";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";
import type { Project } from "@/api/model";
import { measureAllMetrics } from "@/editor/document/text_metrics";
import {
  applyOptimistic,
  cardKindTable,
  childNodes,
  compareTreeOrder,
  createGenerationCounter,
  flattenTree,
  folderMetrics,
  isBriefTitle,
  isSystemDocument,
  isSystemFolder,
  moveDocumentsOptimistic,
  nodeAndDescendants,
  removeCardsOptimistic,
  removeDocumentsOptimistic,
  removeProjectOptimistic,
  reorderCardsOptimistic,
  systemFolderInfo,
  systemFolderRank,
  type MoveTarget,
  type TreeNode,
} from "./document_tree";

type Node = TreeNode & { text?: string };

const node = (id: string, parentId: string | null, sortOrder: number, extra: Partial<Node> = {}): Node => ({
  id,
  parentId,
  nodeKind: "document",
  systemRole: null,
  title: id,
  sortOrder,
  createdAt: "2026-01-01T00:00:00Z",
  ...extra,
});
const folder = (id: string, parentId: string | null, sortOrder: number, extra: Partial<Node> = {}) =>
  node(id, parentId, sortOrder, { nodeKind: "folder", ...extra });
const withText = (n: Node, text: string): Node => ({ ...n, metrics: measureAllMetrics(text) });

// root: brief, d1, f1 {d2, d3, f2 {d4}, hidden sketch}, characters {c1}, d5
const tree: Node[] = [
  node("brief", null, 0, { title: "Project Brief" }),
  withText(node("d1", null, 1), "one two"),
  folder("f1", null, 2),
  withText(node("d2", "f1", 0), "three words here"),
  withText(node("d3", "f1", 1), "four"),
  folder("f2", "f1", 2),
  withText(node("d4", "f2", 0), "five six"),
  withText(node("sketch", "f1", 3, { title: "Story Sketch" }), "hidden words"),
  folder("characters", null, 3, { systemRole: "characters" }),
  node("c1", "characters", 0),
  node("d5", null, 4),
];

describe("order and predicates", () => {
  it.each([
    ["lower sortOrder first", node("a", null, 0), node("b", null, 1), -1],
    ["ties by createdAt text", node("a", null, 1, { createdAt: "2026-02-01T00:00:00Z" }), node("b", null, 1), 1],
    [
      "a date and a text compare as instants",
      node("a", null, 1, { createdAt: new Date("2025-12-31T23:00:00Z") }),
      node("b", null, 1, { createdAt: "2026-01-01T00:00:00+01:00" }),
      0,
    ],
    ["an unreadable time is a tie", node("a", null, 1, { createdAt: "soon" }), node("b", null, 1), 0],
  ])("compareTreeOrder: %s", (_name, a, b, sign) => {
    expect(Math.sign(compareTreeOrder(a, b))).toBe(sign);
  });

  it.each([
    ["a root brief", node("x", null, 0, { title: "Project Brief" }), true, true],
    ["a root sketch", node("x", null, 0, { title: "Story Sketch" }), true, true],
    ["a brief inside a folder", node("x", "f1", 0, { title: "Project Brief" }), false, true],
    ["a near miss", node("x", null, 0, { title: "Project brief" }), false, false],
  ])("%s: system document %s, brief title %s", (_name, n, system, brief) => {
    expect(isSystemDocument(n)).toBe(system);
    expect(isBriefTitle(n)).toBe(brief);
  });

  it("a system folder is a folder with a role", () => {
    expect(tree.filter(isSystemFolder).map((n) => n.id)).toEqual(["characters"]);
    expect(isSystemFolder(node("doc", null, 0, { systemRole: "charter" }))).toBe(false);
  });
});

describe("reading the tree", () => {
  it("childNodes hides brief titles at any depth and keeps list order", () => {
    expect(childNodes(tree, null).map((n) => n.id)).toEqual(["d1", "f1", "characters", "d5"]);
    expect(childNodes(tree, "f1").map((n) => n.id)).toEqual(["d2", "d3", "f2"]);
  });

  it("flattenTree lists documents, then each folder's section and its entries, without system folders", () => {
    const entries = flattenTree(tree, null).map((entry) =>
      entry.kind === "document" ? `${entry.depth}:${entry.node.id}` : `${entry.depth}:[${entry.folder.id} ${entry.count}]`,
    );
    expect(entries).toEqual(["0:d1", "0:d5", "0:[f1 2]", "1:d2", "1:d3", "1:[f2 1]", "2:d4"]);
  });

  it("nodeAndDescendants goes depth first and stops at a parent loop", () => {
    expect(nodeAndDescendants(tree, "f1")).toEqual(["f1", "d2", "d3", "f2", "d4"]);
    const loop = [folder("a", "b", 0), folder("b", "a", 0)];
    expect(nodeAndDescendants(loop, "a")).toEqual(["a", "b"]);
  });

  it("folderMetrics sums the visible subtree and recomputes pages", () => {
    const metrics = folderMetrics(tree, "f1");
    expect(metrics.words).toBe(3 + 1 + 2);
    expect(metrics.pages).toBe(1);
    expect(folderMetrics(tree, "f2").words).toBe(2);
    expect(folderMetrics([folder("empty", null, 0)], "empty").pages).toBe(0);
  });
});

describe("the card kinds", () => {
  it("keeps the names of each kind in step, in the system folders' order", () => {
    expect(cardKindTable.map((row) => [row.tab, row.pathSegment, row.systemRole, row.cardKind])).toEqual([
      ["characters", "characters", "characters", "character"],
      ["locations", "locations", "locations", "location"],
      ["periods", "periods", "periods", "period"],
      ["story-bible", "charter", "charter", "charter"],
      ["bibliography", "bibliography", "sources", "source"],
    ]);
    expect(cardKindTable.map((row) => row.label.id)).toEqual(
      ["Characters", "Locations", "Periods", "Charter", "Sources"].map((text) => messageId(text)),
    );
  });

  it("a role outside the table sorts last with no row", () => {
    expect(systemFolderRank("charter")).toBe(3);
    expect(systemFolderRank("scenes")).toBe(5);
    expect(systemFolderInfo("scenes")).toBeUndefined();
  });
});

describe("moveDocumentsOptimistic", () => {
  const project = { id: "p", documents: tree, annotations: [] };
  const other = { id: "q", documents: [node("z", null, 0)], annotations: [] };
  const move = (ids: string[], target: MoveTarget) => moveDocumentsOptimistic([project, other], "p", ids, target);
  const placeOf = (documents: Node[]) => Object.fromEntries(documents.map((n) => [n.id, `${n.parentId ?? "root"}/${n.sortOrder}`]));

  it.each<[string, string[], MoveTarget, Record<string, string>]>([
    [
      "a document before another in a folder",
      ["d5"],
      { targetDocumentId: "d3" },
      { d2: "f1/0", d5: "f1/1", d3: "f1/2", f2: "f1/3", sketch: "f1/4" },
    ],
    ["a document inside a folder goes last", ["d1"], { parentId: "f2" }, { d4: "f2/0", d1: "f2/1" }],
    ["a document out to the root", ["d4"], { parentId: null }, { d4: "root/5", d5: "root/4" }],
    [
      "a folder with its subfolder: only the top-most moves",
      ["f2", "f1"],
      { targetDocumentId: "d1" },
      { f1: "root/1", d1: "root/2", f2: "f1/2", d4: "f2/0" },
    ],
    ["several nodes go in sorted order", ["d5", "d2"], { parentId: "f2" }, { d4: "f2/0", d2: "f2/1", d5: "f2/2", d3: "f1/0" }],
    ["repeated and unknown ids are ignored", ["d1", "d1", "nope"], { parentId: "f2" }, { d1: "f2/1" }],
  ])("%s", (_name, ids, target, expected) => {
    const [moved, untouched] = move(ids, target);
    expect(untouched).toBe(other);
    expect(placeOf(moved.documents)).toMatchObject(expected);
  });

  it("renumbers the old and the new parent from 0 without gaps and returns the list sorted", () => {
    const [moved] = move(["d2"], { parentId: null });
    const orders = (parent: string | null) => moved.documents.filter((n) => n.parentId === parent).map((n) => n.sortOrder);
    expect(orders("f1")).toEqual([0, 1, 2]);
    expect(orders(null)).toEqual([0, 1, 2, 3, 4, 5]);
    expect([...moved.documents].sort(compareTreeOrder)).toEqual(moved.documents);
  });

  it.each<[string, string[], MoveTarget]>([
    ["a folder into its own subfolder", ["f1"], { parentId: "f2" }],
    ["before a node inside the moved set", ["f1"], { targetDocumentId: "d4" }],
    ["into a system folder", ["d1"], { parentId: "characters" }],
    ["before a node inside a system folder", ["d1"], { targetDocumentId: "c1" }],
    ["a system folder itself", ["characters"], { parentId: "f1" }],
    ["a batch holding a system folder", ["d1", "characters"], { parentId: "f1" }],
    ["into a document", ["d1"], { parentId: "d5" }],
    ["into a missing folder", ["d1"], { parentId: "gone" }],
    ["before a missing node", ["d1"], { targetDocumentId: "gone" }],
    ["nothing that exists", ["gone"], { parentId: null }],
  ])("changes nothing when moving %s", (_name, ids, target) => {
    expect(move(ids, target)[0]).toBe(project);
  });
});

describe("the other optimistic edits", () => {
  const cards = (ids: string[]) => ids.map((id, sortOrder) => ({ id, sortOrder, name: id }));
  const project = {
    id: "p",
    documents: tree,
    annotations: [{ documentId: "d1" }, { documentId: "d2" }],
    characters: cards(["a", "b", "c", "d"]),
  };
  const other = { ...project, id: "q" };

  it("removing documents drops their annotations too", () => {
    const [edited, untouched] = removeDocumentsOptimistic([project, other], "p", ["d1", "d4"]);
    expect(edited.documents.map((n) => n.id)).not.toContain("d1");
    expect(edited.documents).toHaveLength(tree.length - 2);
    expect(edited.annotations).toEqual([{ documentId: "d2" }]);
    expect(untouched).toBe(other);
  });

  it("reordering cards puts the listed ones first, each existing card once, renumbered", () => {
    const [edited] = reorderCardsOptimistic([project], "p", "characters", ["c", "x", "a", "c"]);
    expect(edited.characters.map((card) => `${card.id}${card.sortOrder}`)).toEqual(["c0", "a1", "b2", "d3"]);
  });

  it("removing cards and projects", () => {
    expect(removeCardsOptimistic([project], "p", "characters", ["b"])[0].characters.map((c) => c.id)).toEqual(["a", "c", "d"]);
    expect(removeCardsOptimistic([project], "p", "charterItems", ["b"])[0]).toMatchObject({ charterItems: [] });
    expect(removeProjectOptimistic([project, other], "p")).toEqual([other]);
  });

  it("an optimistic edit bumps the generation before the list changes", () => {
    const generation = createGenerationCounter();
    const startedUnder = generation.current;
    let list = [project];
    let generationWhenSet = -1;
    applyOptimistic<typeof project>(
      generation,
      (update) => {
        generationWhenSet = generation.current;
        list = update(list);
      },
      (projects) => removeProjectOptimistic(projects, "p"),
    );
    expect(list).toEqual([]);
    expect(generationWhenSet).toBe(1);
    expect(generation.isCurrent(startedUnder)).toBe(false);
    expect(generation.isCurrent(generation.current)).toBe(true);
  });
});

// The service's records go into the edits as they are, and come back with their own type.
export const serviceRecordsFit = (projects: Project[]): Project[][] => [
  moveDocumentsOptimistic(projects, "p", ["d"], { parentId: null }),
  removeDocumentsOptimistic(projects, "p", ["d"]),
  reorderCardsOptimistic(projects, "p", "bibliographyItems", []),
  removeCardsOptimistic(projects, "p", "charterItems", []),
];
