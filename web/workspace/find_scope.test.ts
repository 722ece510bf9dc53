import { describe, expect, it, vi } from "vitest";
import type { DocumentNode, Project } from "@/api/model";
import { availableScope, deletedDays, findScopeDocuments, replaceCurrentMatches } from "./find_scope";

const node = (id: string, parentId: string | null, title = id, nodeKind = "document"): DocumentNode =>
  ({ id, parentId, title, nodeKind, sortOrder: 0, createdAt: "2026-01-01T00:00:00Z" }) as unknown as DocumentNode;

const project = {
  id: "p",
  documents: [
    node("brief", null, "Project Brief"),
    node("intro", null),
    node("part", null, "Part", "folder"),
    node("c1", "part"),
    node("sub", "part", "Sub", "folder"),
    node("c2", "sub"),
    node("note", "sub", "Story Sketch"),
  ],
} as unknown as Project;

describe("findScopeDocuments", () => {
  it.each([
    ["the project, briefs included", "project", null, [], ["brief", "intro", "c1", "c2", "note"]],
    ["a folder at any depth, without briefs", "folder", "part", [], ["c1", "c2"]],
    ["a selection, a selected folder with all it holds, once each", "selection", null, ["c2", "sub", "intro"], ["c2", "intro"]],
  ] as const)("%s", (_name, scope, folder, selected, expected) => {
    expect(findScopeDocuments(project, scope, folder, [...selected]).map((d) => d.id)).toEqual(expected);
  });

  it("offers an unavailable scope as the project", () => {
    expect(availableScope("folder", null, ["a"])).toBe("project");
    expect(availableScope("selection", "f", [])).toBe("project");
    expect(availableScope("selection", null, ["a"])).toBe("selection");
  });
});

describe("replaceCurrentMatches", () => {
  it("sends the editors' typing, searches again and replaces only where matches still stand", async () => {
    const order: string[] = [];
    const deps = {
      flushEditors: vi.fn(async () => void order.push("flush")),
      find: vi.fn(async () => {
        order.push("find");
        return [
          { documentId: "a", total: 2, occurrences: [] },
          { documentId: "c", total: 1, occurrences: [] },
        ];
      }),
      replace: vi.fn(async (ids: string[]) => {
        order.push(`replace ${ids.join(",")}`);
        return { updatedDocuments: [], replacedMatches: 3 };
      }),
    };
    expect(await replaceCurrentMatches(["a", "b", "c"], deps)).toEqual({ updatedDocuments: [], replacedMatches: 3 });
    expect(order).toEqual(["flush", "find", "replace a,c"]);
    deps.find.mockResolvedValueOnce([]);
    expect(await replaceCurrentMatches(["a"], deps)).toBeNull();
  });
});

it.each([
  [new Date(Date.parse("2026-03-10T12:00:00Z") - 36 * 3_600_000).toISOString(), 1],
  ["2026-03-10T11:00:00Z", 0],
  ["2026-03-01T12:00:00Z", 9],
  ["not a time", null],
  [null, null],
])("deletedDays(%s) is %s", (time, days) => {
  expect(deletedDays(time, Date.parse("2026-03-10T12:00:00Z"))).toBe(days);
});
