import { describe, expect, test } from "vitest";
import type { DocumentNode, Project } from "./model";
import { applyOfflineOps, draftNode, type OfflineOverlay } from "./offline_overlay";
import type { TreeOp } from "./offline_store";

const node = (id: string, parentId: string | null, extra: Partial<DocumentNode> = {}) =>
  ({ id, projectId: "p1", parentId, title: id, nodeKind: "document", contentText: "", ...extra }) as DocumentNode;
const project = (id: string, documents: DocumentNode[]) => ({ id, documents }) as Project;
const create = (localId: string, parentId: string | null, title = "Draft"): TreeOp => ({
  kind: "createDocument",
  localId,
  projectId: "p1",
  parentId,
  title,
  at: "2026-03-01T10:00:00.000Z",
});
const overlayOf = (ops: TreeOp[], texts: Record<string, string> = {}): OfflineOverlay => ({
  ops,
  documents: new Map(
    ops.flatMap((op) =>
      op.kind === "createDocument" || op.kind === "createFolder"
        ? [[op.localId, draftNode(op, texts[op.localId] ? { contentJson: {}, contentText: texts[op.localId] } : undefined)] as const]
        : [],
    ),
  ),
});

const novel = () => [
  project("p1", [node("f1", null, { nodeKind: "folder" }), node("d1", "f1"), node("d2", "d1"), node("d3", null)]),
  project("p2", [node("e1", null)]),
];
const shape = (projects: Project[]) => projects.map((p) => p.documents.map((d) => `${d.id}<${d.parentId ?? "root"}:${d.title}`));

describe("laying the queue over loaded projects", () => {
  test.each<[string, TreeOp[], string[][]]>([
    [
      "a draft joins its own project only",
      [create("local:a", "f1")],
      [["f1<root:f1", "d1<f1:d1", "d2<d1:d2", "d3<root:d3", "local:a<f1:Draft"], ["e1<root:e1"]],
    ],
    [
      "a rename finds its node in any project",
      [{ kind: "rename", documentId: "e1", title: "Renamed" }],
      [["f1<root:f1", "d1<f1:d1", "d2<d1:d2", "d3<root:d3"], ["e1<root:Renamed"]],
    ],
    [
      "a move changes the parent",
      [{ kind: "moveToParent", documentIds: ["d3"], parentId: "f1" }],
      [["f1<root:f1", "d1<f1:d1", "d2<d1:d2", "d3<f1:d3"], ["e1<root:e1"]],
    ],
    ["a trashed folder hides everything under it", [{ kind: "trash", documentId: "f1" }], [["d3<root:d3"], ["e1<root:e1"]]],
    [
      "a draft made in a folder made offline, then renamed",
      [
        { kind: "createFolder", localId: "local:f", projectId: "p1", parentId: null, title: "  ", at: "2026-03-01T10:00:00.000Z" },
        create("local:d", "local:f", ""),
        { kind: "rename", documentId: "local:d", title: "Ch 1" },
      ],
      [["f1<root:f1", "d1<f1:d1", "d2<d1:d2", "d3<root:d3", "local:f<root:New folder", "local:d<local:f:Ch 1"], ["e1<root:e1"]],
    ],
  ])("%s", (_name, ops, expected) => {
    expect(shape(applyOfflineOps(novel(), overlayOf(ops)))).toEqual(expected);
  });

  test("projects the queue leaves alone keep their identity, and an idle queue keeps the list", () => {
    const projects = novel();
    expect(applyOfflineOps(projects, overlayOf([]))).toBe(projects);
    expect(applyOfflineOps(projects, overlayOf([{ kind: "trash", documentId: "absent" }]))).toBe(projects);
    const renamed = applyOfflineOps(projects, overlayOf([{ kind: "rename", documentId: "d3", title: "New" }]));
    expect(renamed[0]).not.toBe(projects[0]);
    expect(renamed[1]).toBe(projects[1]);
  });

  test("a draft already in the list takes the newer parked text", () => {
    const projects = [project("p1", [draftNode(create("local:a", null) as Extract<TreeOp, { kind: "createDocument" }>)])];
    const [updated] = applyOfflineOps(projects, overlayOf([create("local:a", null)], { "local:a": "typed" }));
    expect(updated.documents).toHaveLength(1);
    expect(updated.documents[0]).toMatchObject({
      id: "local:a",
      contentText: "typed",
      contentJson: "{}",
      sortOrder: Number.MAX_SAFE_INTEGER,
    });
  });
});
