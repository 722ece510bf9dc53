// Small projects and tree nodes as the page reads them from the service, for unit tests, page
// fixtures and benchmarks: only the fields a test names are meaningful, the rest are neutral.
import type { DocumentContent, DocumentNode, Project } from "../../web/api/model";

export function docNode(id: string, parentId: string | null, sortOrder: number, extra: Partial<DocumentNode> = {}): DocumentNode {
  return {
    id,
    projectId: "p1",
    parentId,
    nodeKind: "document",
    systemRole: null,
    title: id,
    status: "draft",
    contentJson: "",
    contentText: "",
    sortOrder,
    deletedAt: null,
    createdAt: "2026-01-01T00:00:00Z",
    updatedAt: "2026-01-01T00:00:00Z",
    versionCount: 0,
    intakes: [],
    writingGoals: [],
    scanState: "never_scanned",
    connectorActivity: null,
    synopsis: null,
    preview: "",
    metrics: { characters: 0, characters_without_spaces: 0, words: 0, sentences: 0, paragraphs: 0, lines: 0, pages: 0 },
    stats: { chars: 0, charsNoSpaces: 0, words: 0, sentences: 0, paragraphs: 0, lines: 0 },
    ...extra,
  };
}

export const folderNode = (id: string, parentId: string | null, sortOrder: number, extra: Partial<DocumentNode> = {}) =>
  docNode(id, parentId, sortOrder, { nodeKind: "folder", ...extra });

/** The lists a project holds besides its documents, all empty (the stand-in's new projects start so too). */
export const emptyProjectLists = () => ({
  annotations: [],
  writingGoals: [],
  checklistItems: [],
  readerThreads: [],
  characters: [],
  locations: [],
  periods: [],
  charterItems: [],
  bibliographyItems: [],
});

export function project(id: string, documents: DocumentNode[], extra: Partial<Project> = {}): Project {
  return {
    id,
    name: id,
    kind: "fiction",
    language: "auto",
    isSample: false,
    publishingJson: "{}",
    documents: documents.map((node) => ({ ...node, projectId: id })),
    ...emptyProjectLists(),
    ...extra,
  };
}

/** root: brief, d1, f1 {d2, d3, f2 {d4}}, characters {c1}, d5 */
export function novel(id = "p1"): Project {
  return project(id, [
    docNode("brief", null, 0, { title: "Project Brief", preview: "An idea" }),
    docNode("d1", null, 1),
    folderNode("f1", null, 2),
    docNode("d2", "f1", 0),
    docNode("d3", "f1", 1),
    folderNode("f2", "f1", 2),
    docNode("d4", "f2", 0),
    folderNode("characters", null, 3, { systemRole: "characters" }),
    docNode("c1", "characters", 0),
    docNode("d5", null, 4),
  ]);
}

/** One document's content as the bulk content request answers it. */
export const documentContent = (id: string, contentText: string, extra: Partial<DocumentContent> = {}): DocumentContent => ({
  id,
  contentJson: "{}",
  contentText,
  intakes: [],
  synopsis: null,
  updatedAt: "2026-01-01T00:00:00Z",
  ...extra,
});
