import { describe, expect, test } from "vitest";
import {
  cardOrderAfterDrop,
  draggedIds,
  folderDropZone,
  hoverOver,
  noDrag,
  projectDropBefore,
  reorderedProjects,
  treeFolderMove,
  treeFolderPlace,
  type DocumentDrag,
} from "./sidebar_drag";

describe("dragging documents", () => {
  test.each<[string, string, string[], string[]]>([
    ["a selected row takes the whole selection", "b", ["a", "b", "c"], ["a", "b", "c"]],
    ["a row outside the selection goes alone", "b", ["a", "c"], ["b"]],
    ["without a selection the row goes alone", "b", [], ["b"]],
  ])("%s", (_name, row, selected, ids) => {
    expect(draggedIds(row, selected)).toEqual(ids);
  });

  test("a hover marks one place and clears the one marked before", () => {
    const dragging: DocumentDrag = { ...noDrag, ids: ["d1"] };
    const inside = hoverOver(dragging, { insideId: "f1" });
    expect(hoverOver(inside, { rootZone: true })).toEqual({ ...dragging, rootZone: true });
    expect(hoverOver(hoverOver(inside, { endZone: true }), { beforeId: "d2" })).toEqual({ ...dragging, beforeId: "d2" });
  });

  test.each<[number, DocumentDrag["beforeId"], DocumentDrag["insideId"]]>([
    [0, "f1", null],
    [39, "f1", null],
    [40, null, "f1"],
    [99, null, "f1"],
  ])("over a 100-px tree folder at %i px the drop goes before %s or inside %s", (offset, beforeId, insideId) => {
    const drag = hoverOver({ ...noDrag, ids: ["d1"] }, treeFolderPlace("f1", offset, 100));
    expect([drag.beforeId, drag.insideId]).toEqual([beforeId, insideId]);
    expect(treeFolderMove(drag, "f1")).toEqual(insideId ? { parentId: "f1" } : { targetDocumentId: "f1" });
  });

  test("a drop on a tree folder whose hover marked another place goes before the folder", () => {
    const drag = hoverOver({ ...noDrag, ids: ["d1"] }, { insideId: "f2" });
    expect(treeFolderMove(drag, "f1")).toEqual({ targetDocumentId: "f1" });
  });

  test.each<[boolean, boolean, ReturnType<typeof folderDropZone>]>([
    [false, false, "header"],
    [true, false, "end"],
    [false, true, null],
    [true, true, null],
  ])("a pane listing documents %s, in a system folder %s, takes drops at %s", (listed, system, zone) => {
    expect(folderDropZone(listed, system)).toBe(zone);
  });
});

describe("reordering projects", () => {
  const ids = ["p1", "p2", "p3"];
  test.each<[string, boolean, string]>([
    ["p2", false, "p2"],
    ["p2", true, "p3"],
    ["p3", true, "end"],
  ])("over %s, lower half %s, the drop goes before %s", (over, lower, before) => {
    expect(projectDropBefore(ids, over, lower)).toBe(before);
  });

  test.each<[string, string, string | null, string[] | null]>([
    ["first to the end", "p1", "end", ["p2", "p3", "p1"]],
    ["last before the first", "p3", "p1", ["p3", "p1", "p2"]],
    ["before itself changes nothing", "p2", "p2", null],
    ["before its own next changes nothing", "p1", "p2", null],
    ["the last to the end changes nothing", "p3", "end", null],
    ["no place yet goes last", "p1", null, ["p2", "p3", "p1"]],
  ])("%s", (_name, dragged, before, order) => {
    expect(reorderedProjects(ids, dragged, before as never)).toEqual(order);
  });
});

describe("reordering cards", () => {
  const ids = ["c1", "c2", "c3"];
  test.each<[string, string, string, boolean, string[] | null]>([
    ["before a card", "c3", "c1", false, ["c3", "c1", "c2"]],
    ["after a card, in its lower half", "c1", "c2", true, ["c2", "c1", "c3"]],
    ["after the last card", "c1", "c3", true, ["c2", "c3", "c1"]],
    ["on the end zone", "c1", "end", false, ["c2", "c3", "c1"]],
    ["on itself sends nothing", "c2", "c2", true, null],
  ])("%s", (_name, moving, target, after, order) => {
    expect(cardOrderAfterDrop(ids, moving, target, after)).toEqual(order);
  });
});
