import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError, setApiTokenGetter } from "./client";
import * as routes from "./routes";
import { recordingFetch, type CannedAnswer } from "./test_fetch";

let net: ReturnType<typeof recordingFetch>;

beforeEach(() => {
  net = recordingFetch();
  vi.stubGlobal("fetch", net.fetch);
  setApiTokenGetter(() => "tok");
});

afterEach(() => {
  vi.unstubAllGlobals();
  setApiTokenGetter(() => null);
});

const doc = { id: "d1", updatedAt: "2026-01-02T03:04:05Z", contentJson: '{"type":"doc"}', contentText: "Hi" };
const when = "2026-01-02T03:04:05.000Z";

// [name, call, answer, sent: [method, path, body?], answers]
type Row = [string, () => Promise<unknown>, unknown, [string, string, unknown?], unknown];

const table: Row[] = [
  // Documents and their content
  [
    "createDocumentVersion",
    () => routes.createDocumentVersion("d1", "Before the cut"),
    { id: "v1" },
    ["POST", "/api/v1/documents/d1/versions", { summary: "Before the cut" }],
    { id: "v1" },
  ],
  [
    "fetchDocumentVersions",
    () => routes.fetchDocumentVersions("d1"),
    { versions: [], versionCount: 0 },
    ["GET", "/api/v1/documents/d1/versions-list"],
    { versions: [], versionCount: 0 },
  ],
  [
    "fetchDocumentVersion",
    () => routes.fetchDocumentVersion("v1"),
    { version: { id: "v1", createdAt: when } },
    ["GET", "/api/v1/document-versions/v1"],
    { id: "v1", createdAt: when },
  ],
  [
    "restoreDocumentVersion",
    () => routes.restoreDocumentVersion("v1"),
    { ok: true },
    ["POST", "/api/v1/document-versions/v1/restore", {}],
    { ok: true },
  ],
  [
    "createTreeDocument at the root",
    () => routes.createTreeDocument({ projectId: "p1", title: "Ch 1" }),
    { document: { id: "d9" } },
    ["POST", "/api/v1/projects/p1/documents", { parentId: null, title: "Ch 1", nodeKind: "document" }],
    "d9",
  ],
  [
    "createTreeFolder",
    () => routes.createTreeFolder({ projectId: "p1", parentId: "f1", title: "Part" }),
    { document: { id: "f2" } },
    ["POST", "/api/v1/projects/p1/documents", { parentId: "f1", title: "Part", nodeKind: "folder" }],
    "f2",
  ],
  ["renameDocument", () => routes.renameDocument("d1", "New"), { document: doc }, ["PATCH", "/api/v1/documents/d1", { title: "New" }], doc],
  [
    "renameDocument without contentText",
    () => routes.renameDocument("d1", "New"),
    { document: { ...doc, contentText: undefined } },
    ["PATCH", "/api/v1/documents/d1", { title: "New" }],
    null,
  ],
  [
    "updateDocument",
    () => routes.updateDocument({ documentId: "d1", status: "canon" }),
    { document: doc },
    ["PATCH", "/api/v1/documents/d1", { status: "canon" }],
    doc,
  ],
  [
    "reorderDocuments",
    () => routes.reorderDocuments({ documentIds: ["a", "b"], targetDocumentId: "c" }),
    { movedDocumentId: "b" },
    ["POST", "/api/v1/documents/reorder", { documentIds: ["a", "b"], targetDocumentId: "c" }],
    "b",
  ],
  [
    "reorderDocuments without movedDocumentId",
    () => routes.reorderDocuments({ documentIds: ["a", "b"] }),
    {},
    ["POST", "/api/v1/documents/reorder", { documentIds: ["a", "b"], targetDocumentId: null }],
    "a",
  ],
  [
    "reorderDocuments of nothing",
    () => routes.reorderDocuments({ documentIds: [] }),
    {},
    ["POST", "/api/v1/documents/reorder", { documentIds: [], targetDocumentId: null }],
    null,
  ],
  ["trashDocument", () => routes.trashDocument("d1"), { trashedIds: ["d1", "d2"] }, ["DELETE", "/api/v1/documents/d1"], ["d1", "d2"]],
  [
    "duplicateDocument",
    () => routes.duplicateDocument("d1"),
    { document: { id: "d1b" } },
    ["POST", "/api/v1/documents/d1/duplicate", {}],
    "d1b",
  ],
  [
    "findInDocuments",
    () => routes.findInDocuments({ projectId: "p1", documentIds: ["d1"], query: "x", caseSensitive: false }),
    { results: [{ documentId: "d1", total: 0, occurrences: [] }] },
    ["POST", "/api/v1/documents/find", { projectId: "p1", documentIds: ["d1"], query: "x", caseSensitive: false }],
    [{ documentId: "d1", total: 0, occurrences: [] }],
  ],
  [
    "replaceInDocuments",
    () => routes.replaceInDocuments({ projectId: "p1", documentIds: ["d1"], query: "x", replacement: "y", caseSensitive: true }),
    { updatedDocuments: [], replacedMatches: 2 },
    ["POST", "/api/v1/documents/replace", { projectId: "p1", documentIds: ["d1"], query: "x", replacement: "y", caseSensitive: true }],
    { updatedDocuments: [], replacedMatches: 2 },
  ],
  [
    "fetchDocumentContents",
    () => routes.fetchDocumentContents({ projectId: "p1", documentIds: ["d1"] }),
    { documents: [doc] },
    ["POST", "/api/v1/documents/content", { projectId: "p1", documentIds: ["d1"] }],
    [doc],
  ],
  [
    "saveDocumentSynopsis",
    () => routes.saveDocumentSynopsis({ documentId: "d1", synopsis: "S" }),
    { synopsis: "S." },
    ["POST", "/api/v1/documents/d1/synopsis", { synopsis: "S" }],
    "S.",
  ],
  [
    "setDocumentsStatus",
    () => routes.setDocumentsStatus({ documentIds: ["d1"], status: "canon" }),
    { updated: 1 },
    ["POST", "/api/v1/documents/status", { documentIds: ["d1"], status: "canon" }],
    { updated: 1 },
  ],
  [
    "fetchDocumentPulse",
    () => routes.fetchDocumentPulse("d1"),
    { pulse: { documentId: "d1", updatedAt: when, title: when } },
    ["GET", "/api/v1/documents/d1/pulse"],
    { documentId: "d1", updatedAt: new Date(when), title: when },
  ],
  ["fetchDocumentPulse without a pulse", () => routes.fetchDocumentPulse("d1"), {}, ["GET", "/api/v1/documents/d1/pulse"], null],
  [
    "createAnnotation",
    () => routes.createAnnotation({ documentId: "d1", rangeFrom: 1, rangeTo: 4, quote: "abc", body: "why" }),
    { id: "n1" },
    ["POST", "/api/v1/documents/d1/annotations", { rangeFrom: 1, rangeTo: 4, quote: "abc", body: "why" }],
    "n1",
  ],
  // Annotations
  [
    "updateAnnotationBody",
    () => routes.updateAnnotationBody("n1", "better"),
    { ok: true },
    ["PATCH", "/api/v1/annotations/n1", { body: "better" }],
    undefined,
  ],
  [
    "setAnnotationState",
    () => routes.setAnnotationState("n1", "resolved"),
    { ok: true },
    ["PATCH", "/api/v1/annotations/n1", { state: "resolved" }],
    undefined,
  ],
  ["deleteAnnotation", () => routes.deleteAnnotation("n1"), { ok: true }, ["DELETE", "/api/v1/annotations/n1"], "n1"],
  // Workspace and projects
  [
    "fetchProjects",
    () => routes.fetchProjects(),
    { projects: [{ id: "p1", name: when }] },
    ["GET", "/api/v1/workspace?lean=1"],
    [{ id: "p1", name: when }],
  ],
  [
    "fetchProject",
    () => routes.fetchProject("p 1/2"),
    { projects: [{ id: "p 1/2", documents: [{ updatedAt: when }] }] },
    ["GET", "/api/v1/workspace?projectId=p%201%2F2&lean=1"],
    { id: "p 1/2", documents: [{ updatedAt: new Date(when) }] },
  ],
  [
    "fetchProject no longer listed",
    () => routes.fetchProject("p1"),
    { projects: [] },
    ["GET", "/api/v1/workspace?projectId=p1&lean=1"],
    null,
  ],
  [
    "createProject",
    () => routes.createProject({ name: "Novel", kind: "fiction", brief: "A heist." }),
    "p7",
    ["POST", "/api/v1/projects", { name: "Novel", kind: "fiction", brief: "A heist." }],
    "p7",
  ],
  [
    "createSampleProject",
    () => routes.createSampleProject(),
    { projectId: "ps" },
    ["POST", "/api/v1/projects/sample", {}],
    { projectId: "ps" },
  ],
  [
    "renameProject",
    () => routes.renameProject("p1", "N"),
    { id: "p1", name: "N" },
    ["PATCH", "/api/v1/projects/p1", { name: "N" }],
    { id: "p1", name: "N" },
  ],
  [
    "setProjectLanguage",
    () => routes.setProjectLanguage("p1", "it"),
    { id: "p1" },
    ["PATCH", "/api/v1/projects/p1", { language: "it" }],
    undefined,
  ],
  [
    "setProjectKind",
    () => routes.setProjectKind("p1", "comic"),
    { kind: "comic" },
    ["PATCH", "/api/v1/projects/p1", { kind: "comic" }],
    { kind: "comic" },
  ],
  [
    "saveProjectPublishing",
    () => routes.saveProjectPublishing("p1", { isbn: "978" }),
    { publishing: { isbn: "978" } },
    ["PATCH", "/api/v1/projects/p1/publishing", { isbn: "978" }],
    { isbn: "978" },
  ],
  [
    "reorderProjects",
    () => routes.reorderProjects(["p2", "p1"]),
    {},
    ["POST", "/api/v1/projects/reorder", { projectIds: ["p2", "p1"] }],
    undefined,
  ],
  ["createProjectBrief", () => routes.createProjectBrief("p1"), { documentId: "b1" }, ["POST", "/api/v1/projects/p1/brief", {}], "b1"],
  [
    "fetchProjectPulse keeps its dates as texts",
    () => routes.fetchProjectPulse("p1"),
    { pulse: { projects: 2, rows: 9, revision: when } },
    ["GET", "/api/v1/projects/p1/pulse"],
    { projects: 2, rows: 9, revision: when },
  ],
  ["trashProject", () => routes.trashProject("p1"), { trashedProjectId: "p1" }, ["DELETE", "/api/v1/projects/p1"], "p1"],
  ["trashProject of a sample", () => routes.trashProject("p1"), { deletedProjectId: "p1" }, ["DELETE", "/api/v1/projects/p1"], "p1"],
  [
    "deleteProjectForever",
    () => routes.deleteProjectForever("p1"),
    { deletedProjectId: "p1", trashedProjectId: "x" },
    ["DELETE", "/api/v1/projects/p1"],
    "p1",
  ],
  ["fetchProjectUsage", () => routes.fetchProjectUsage("p1"), { totals: {} }, ["GET", "/api/v1/projects/p1/usage"], { totals: {} }],
  // Story cards
  ["createCharacter", () => routes.createCharacter("p1"), { createdId: "c1" }, ["POST", "/api/v1/projects/p1/characters", {}], "c1"],
  ["createLocation", () => routes.createLocation("p1"), { createdId: "l1" }, ["POST", "/api/v1/projects/p1/locations", {}], "l1"],
  ["createPeriod", () => routes.createPeriod("p1"), { createdId: "e1" }, ["POST", "/api/v1/projects/p1/periods", {}], "e1"],
  [
    "createBibliographyItem",
    () => routes.createBibliographyItem("p1"),
    { createdId: "s1" },
    ["POST", "/api/v1/projects/p1/bibliography", {}],
    "s1",
  ],
  [
    "createCharterItem",
    () => routes.createCharterItem("p1"),
    { createdId: "r1" },
    ["POST", "/api/v1/projects/p1/charter", { category: "watchlist" }],
    "r1",
  ],
  [
    "createCharterItem with a category",
    () => routes.createCharterItem("p1", "tone"),
    { createdId: "r2" },
    ["POST", "/api/v1/projects/p1/charter", { category: "tone" }],
    "r2",
  ],
  [
    "updateCharacter",
    () => routes.updateCharacter({ characterId: "c1", name: "Ann", aliases: ["A"] }),
    { ok: 1 },
    ["PATCH", "/api/v1/characters/c1", { name: "Ann", aliases: ["A"] }],
    { ok: 1 },
  ],
  [
    "updateLocation",
    () => routes.updateLocation({ locationId: "l1", name: "Rome" }),
    { ok: 1 },
    ["PATCH", "/api/v1/locations/l1", { name: "Rome" }],
    { ok: 1 },
  ],
  [
    "updatePeriod",
    () => routes.updatePeriod({ periodId: "e1", notes: "n" }),
    { ok: 1 },
    ["PATCH", "/api/v1/periods/e1", { notes: "n" }],
    { ok: 1 },
  ],
  [
    "updateBibliographyItem",
    () => routes.updateBibliographyItem({ bibliographyItemId: "s1", year: "1990" }),
    { ok: 1 },
    ["PATCH", "/api/v1/bibliography/s1", { year: "1990" }],
    { ok: 1 },
  ],
  [
    "updateCharterItem",
    () => routes.updateCharterItem({ charterItemId: "r1", state: "accepted" }),
    { ok: 1 },
    ["PATCH", "/api/v1/charter/r1", { state: "accepted" }],
    { ok: 1 },
  ],
  ["deleteCharacter", () => routes.deleteCharacter("c1"), { ok: 1 }, ["DELETE", "/api/v1/characters/c1"], { ok: 1 }],
  ["deleteLocation", () => routes.deleteLocation("l1"), { ok: 1 }, ["DELETE", "/api/v1/locations/l1"], { ok: 1 }],
  ["deleteBibliographyItem", () => routes.deleteBibliographyItem("s1"), { ok: 1 }, ["DELETE", "/api/v1/bibliography/s1"], { ok: 1 }],
  ["deleteCharterItem", () => routes.deleteCharterItem("r1"), { ok: 1 }, ["DELETE", "/api/v1/charter/r1"], { ok: 1 }],
  [
    "deleteCharacters",
    () => routes.deleteCharacters(["c1", "c2"]),
    { deleted: 2 },
    ["POST", "/api/v1/characters/delete", { ids: ["c1", "c2"] }],
    2,
  ],
  ["deleteLocations", () => routes.deleteLocations(["l1"]), { deleted: 1 }, ["POST", "/api/v1/locations/delete", { ids: ["l1"] }], 1],
  ["deletePeriods", () => routes.deletePeriods(["e1"]), { deleted: 1 }, ["POST", "/api/v1/periods/delete", { ids: ["e1"] }], 1],
  ["deleteCharterItems", () => routes.deleteCharterItems(["r1"]), { deleted: 1 }, ["POST", "/api/v1/charter/delete", { ids: ["r1"] }], 1],
  [
    "mergeCharacters",
    () => routes.mergeCharacters({ targetCharacterId: "c1", duplicateCharacterId: "c2" }),
    { ok: 1 },
    ["POST", "/api/v1/characters/merge", { targetId: "c1", duplicateId: "c2" }],
    { ok: 1 },
  ],
  [
    "mergeLocations",
    () => routes.mergeLocations({ targetLocationId: "l1", duplicateLocationId: "l2" }),
    { ok: 1 },
    ["POST", "/api/v1/locations/merge", { targetId: "l1", duplicateId: "l2" }],
    { ok: 1 },
  ],
  [
    "deleteCharacterEvidence with a legacy id",
    () => routes.deleteCharacterEvidence({ characterId: "c1", evidenceId: "legacy:Who? She/he #1" }),
    { ok: 1 },
    ["DELETE", "/api/v1/characters/c1/evidence/legacy%3AWho%3F%20She%2Fhe%20%231"],
    { ok: 1 },
  ],
  [
    "deleteLocationEvidence",
    () => routes.deleteLocationEvidence({ locationId: "l1", evidenceId: "v1" }),
    { ok: 1 },
    ["DELETE", "/api/v1/locations/l1/evidence/v1"],
    { ok: 1 },
  ],
  [
    "setCharacterEvidenceStatus",
    () => routes.setCharacterEvidenceStatus({ characterId: "c1", evidenceId: "v1", status: "verified" }),
    { ok: 1 },
    ["PATCH", "/api/v1/characters/c1/evidence/v1", { status: "verified" }],
    { ok: 1 },
  ],
  [
    "setLocationEvidenceStatus",
    () => routes.setLocationEvidenceStatus({ locationId: "l1", evidenceId: "v1", status: "missing" }),
    { ok: 1 },
    ["PATCH", "/api/v1/locations/l1/evidence/v1", { status: "missing" }],
    { ok: 1 },
  ],
  [
    "createCardProfileDocument of a source",
    () => routes.createCardProfileDocument({ cardType: "source", cardId: "s1" }),
    { profileDocument: { id: "d5", parentId: "f3" } },
    ["POST", "/api/v1/bibliography/s1/profile", {}],
    { documentId: "d5", parentId: "f3" },
  ],
  [
    "createCardProfileDocument of a character",
    () => routes.createCardProfileDocument({ cardType: "character", cardId: "c1" }),
    { profileDocument: { id: "d6" } },
    ["POST", "/api/v1/characters/c1/profile", {}],
    { documentId: "d6", parentId: null },
  ],
  [
    "reorderCards",
    () => routes.reorderCards({ kind: "character", ids: ["c2", "c1"] }),
    { ok: 1 },
    ["POST", "/api/v1/cards/reorder", { kind: "character", ids: ["c2", "c1"] }],
    { ok: 1 },
  ],
  // Checklist and goals
  [
    "createChecklistItem for the brief",
    () => routes.createChecklistItem({ projectId: "p1", title: "T", description: "D", category: "risk" }),
    { id: "k1" },
    ["POST", "/api/v1/projects/p1/checklist", { documentId: null, title: "T", description: "D", category: "risk" }],
    { id: "k1" },
  ],
  [
    "updateChecklistItem",
    () => routes.updateChecklistItem({ itemId: "k1", title: "T", description: "D", category: "style" }),
    { ok: 1 },
    ["PATCH", "/api/v1/checklist/k1", { title: "T", description: "D", category: "style" }],
    { ok: 1 },
  ],
  [
    "updateChecklistItem with one changed field sends that field alone",
    () => routes.updateChecklistItem({ itemId: "k1", category: "style" }),
    { ok: 1 },
    ["PATCH", "/api/v1/checklist/k1", { category: "style" }],
    { ok: 1 },
  ],
  [
    "setChecklistItemState",
    () => routes.setChecklistItemState("k1", "resolved"),
    { ok: 1 },
    ["PATCH", "/api/v1/checklist/k1", { state: "resolved" }],
    { ok: 1 },
  ],
  ["deleteChecklistItem", () => routes.deleteChecklistItem("k1"), { ok: 1 }, ["DELETE", "/api/v1/checklist/k1"], { ok: 1 }],
  [
    "saveWritingGoal, a new one",
    () =>
      routes.saveWritingGoal({
        projectId: "p1",
        scope: "project",
        metric: "words",
        targetValue: 5000,
        scheduleKind: "none",
        resetBaseline: false,
      }),
    { id: "g1" },
    [
      "POST",
      "/api/v1/projects/p1/goals",
      {
        goalId: null,
        projectId: "p1",
        documentId: null,
        scope: "project",
        metric: "words",
        targetValue: 5000,
        scheduleKind: "none",
        durationValue: null,
        durationUnit: null,
        deadlineAt: null,
        resetBaseline: false,
      },
    ],
    { id: "g1" },
  ],
  ["deleteWritingGoal", () => routes.deleteWritingGoal("g1"), { ok: 1 }, ["DELETE", "/api/v1/goals/g1"], { ok: 1 }],
  // Trash
  ["fetchTrash", () => routes.fetchTrash(), { documents: [], projects: [] }, ["GET", "/api/v1/trash"], { documents: [], projects: [] }],
  [
    "restoreTrashedDocument",
    () => routes.restoreTrashedDocument("d1"),
    { restoredId: "d1" },
    ["POST", "/api/v1/trash", { action: "restore", kind: "document", id: "d1" }],
    "d1",
  ],
  [
    "restoreTrashedProject",
    () => routes.restoreTrashedProject("p1"),
    { restoredId: "p1" },
    ["POST", "/api/v1/trash", { action: "restore", kind: "project", id: "p1" }],
    "p1",
  ],
  [
    "deleteTrashedDocument",
    () => routes.deleteTrashedDocument("d1"),
    { deletedId: "d1" },
    ["POST", "/api/v1/trash", { action: "delete", kind: "document", id: "d1" }],
    "d1",
  ],
  ["emptyTrash", () => routes.emptyTrash(), { removed: 4 }, ["DELETE", "/api/v1/trash"], 4],
  ["emptyTrash without a count", () => routes.emptyTrash(), {}, ["DELETE", "/api/v1/trash"], 0],
  // Settings, focus and announcements
  [
    "saveUserSettings",
    () => routes.saveUserSettings({ version: 1 }),
    { settings: { version: 1 } },
    ["PUT", "/api/v1/settings", { settings: { version: 1 } }],
    { version: 1 },
  ],
  [
    "reportFocusedDocument with none open",
    () => routes.reportFocusedDocument(),
    undefined,
    ["PUT", "/api/v1/focus", { documentId: null }],
    undefined,
  ],
  ["reportFocusedDocument", () => routes.reportFocusedDocument("d1"), {}, ["PUT", "/api/v1/focus", { documentId: "d1" }], undefined],
  [
    "fetchAnnouncements",
    () => routes.fetchAnnouncements(),
    { announcements: [{ id: "a1", startsAt: when }] },
    ["GET", "/api/v1/announcements"],
    [{ id: "a1", startsAt: when }],
  ],
  [
    "fetchAnnouncements as a bare list",
    () => routes.fetchAnnouncements(),
    [{ id: "a1" }],
    ["GET", "/api/v1/announcements"],
    [{ id: "a1" }],
  ],
  [
    "markAnnouncementsRead",
    () => routes.markAnnouncementsRead(["a1", "a2"]),
    { ok: 1 },
    ["POST", "/api/v1/announcements", { action: "read", ids: ["a1", "a2"] }],
    { ok: 1 },
  ],
  [
    "dismissAnnouncement",
    () => routes.dismissAnnouncement("a1"),
    { ok: 1 },
    ["POST", "/api/v1/announcements", { action: "dismiss", id: "a1" }],
    { ok: 1 },
  ],
  [
    "hideAnnouncement",
    () => routes.hideAnnouncement("a1"),
    { ok: 1 },
    ["POST", "/api/v1/announcements", { action: "hide", id: "a1" }],
    undefined,
  ],
  // AI assistant
  ["deleteAiThread", () => routes.deleteAiThread("t1"), { ok: 1 }, ["DELETE", "/api/v1/ai/threads/t1"], { ok: 1 }],
  [
    "renameAiThread",
    () => routes.renameAiThread({ threadId: "t1", title: "Plot" }),
    { ok: 1 },
    ["PATCH", "/api/v1/ai/threads/t1", { title: "Plot" }],
    { ok: 1 },
  ],
  [
    "branchAiThread",
    () => routes.branchAiThread({ threadId: "t1", uptoMessageId: "m3" }),
    { threadId: "t2" },
    ["POST", "/api/v1/ai/threads/branch", { threadId: "t1", uptoMessageId: "m3" }],
    { threadId: "t2" },
  ],
  [
    "runResearch",
    () => routes.runResearch({ projectId: "p1", config: { provider: "exa", apiKey: "k" }, request: { q: 1 } }),
    { ok: true, results: [] },
    ["POST", "/api/v1/projects/p1/research", { config: { provider: "exa", apiKey: "k" }, request: { q: 1 } }],
    { ok: true, results: [] },
  ],
  [
    "dismissMessageSuggestion",
    () => routes.dismissMessageSuggestion({ messageId: "m1", kind: "charter" }),
    {},
    ["DELETE", "/api/v1/reader-messages/m1/suggestion?kind=charter"],
    undefined,
  ],
  [
    "acceptDocumentSuggestion",
    () => routes.acceptDocumentSuggestion({ projectId: "p1", kind: "folder", title: "Notes" }),
    { created: { id: "f9" } },
    ["POST", "/api/v1/projects/p1/suggestions", { kind: "document", nodeKind: "folder", parentId: null, title: "Notes", markdown: null }],
    { id: "f9" },
  ],
  [
    "acceptDocumentSuggestion without created",
    () => routes.acceptDocumentSuggestion({ projectId: "p1", kind: "document", parentId: "f1", title: "T", markdown: "# T" }),
    {},
    ["POST", "/api/v1/projects/p1/suggestions", { kind: "document", nodeKind: "document", parentId: "f1", title: "T", markdown: "# T" }],
    null,
  ],
  [
    "acceptChecklistSuggestion",
    () => routes.acceptChecklistSuggestion({ projectId: "p1", title: "T", description: "D", category: "continuity" }),
    {},
    [
      "POST",
      "/api/v1/projects/p1/suggestions",
      { kind: "checklist", documentId: null, title: "T", description: "D", category: "continuity" },
    ],
    undefined,
  ],
  [
    "acceptCharterSuggestion",
    () => routes.acceptCharterSuggestion("p1", { title: "Past tense", category: "style", extra: [1] }),
    {},
    ["POST", "/api/v1/projects/p1/suggestions", { kind: "charter", title: "Past tense", category: "style", extra: [1] }],
    undefined,
  ],
  [
    "acceptSourceSuggestion",
    () => routes.acceptSourceSuggestion({ projectId: "p1", documentId: "d1", request: { q: "x" }, result: { url: "u" } }),
    {},
    ["POST", "/api/v1/projects/p1/suggestions", { kind: "source", documentId: "d1", request: { q: "x" }, result: { url: "u" } }],
    undefined,
  ],
];

describe("route table", () => {
  it.each(table)("%s", async (_name, call, answer, [method, path, body], expected) => {
    net.answer(answer === undefined ? { status: 204 } : { body: answer });
    await expect(call()).resolves.toEqual(expected);
    expect(net.requests).toHaveLength(1);
    expect(net.requests[0]).toMatchObject({ method, url: path });
    expect(net.requests[0].body).toEqual(body);
  });
});

describe("saveDocumentContent", () => {
  const input = { documentId: "d1", contentJson: { type: "doc", content: [] }, contentText: "" };

  it("sends the document object and the known update time, and answers the new time as a date", async () => {
    net.answer({ body: { updatedAt: when, title: "T", scanState: "outdated", autoVersionCreated: true } });
    const result = await routes.saveDocumentContent({ ...input, expectedUpdatedAt: new Date(when) });
    expect(result).toEqual({ ok: true, updatedAt: new Date(when), title: "T", scanState: "outdated", autoVersionCreated: true });
    expect(net.requests[0]).toMatchObject({ method: "PUT", url: "/api/v1/documents/d1/content" });
    expect(net.requests[0].body).toEqual({ contentJson: input.contentJson, contentText: "", updatedAt: when });
  });

  it.each([undefined, null])("sends no updatedAt member at all without a known time (%s)", async (expectedUpdatedAt) => {
    await routes.saveDocumentContent({ ...input, expectedUpdatedAt });
    expect(Object.keys(net.requests[0].body as object)).toEqual(["contentJson", "contentText"]);
  });

  const longConflict = JSON.stringify({ error: "stale", current: "x".repeat(400), writtenBy: "Claude" });
  it.each([
    ["an assistant wrote last", '{"error":"stale","writtenBy":"Claude"}', "Claude"],
    ["another device wrote last", '{"writtenBy":null}', null],
    ["no writtenBy member", '{"error":"stale"}', null],
    ["a body that is not JSON", "Conflict!", null],
    ["a body longer than the error message keeps", longConflict, "Claude"],
  ])("409 is a conflict: %s", async (_name, raw, writtenBy) => {
    net.answer({ status: 409, raw });
    await expect(routes.saveDocumentContent(input)).resolves.toEqual({ ok: false, reason: "conflict", writtenBy });
  });

  it("rejects every other refusal", async () => {
    net.answer({ status: 413, raw: '{"error":"too large"}' });
    await expect(routes.saveDocumentContent(input)).rejects.toMatchObject({ status: 413 });
  });
});

describe("splitDocument", () => {
  const input = {
    documentId: "d1",
    expectedUpdatedAt: when,
    parts: [{ contentJson: { type: "doc" }, contentText: "b", startPosition: 12 }],
  };

  it("sends the parts and answers the new documents", async () => {
    net.answer({ body: { updatedAt: when, title: "T", scanState: "outdated", documentIds: ["d2"] } });
    await expect(routes.splitDocument(input)).resolves.toEqual({
      ok: true,
      updatedAt: new Date(when),
      title: "T",
      scanState: "outdated",
      documentIds: ["d2"],
    });
    expect(net.requests[0]).toMatchObject({ method: "POST", url: "/api/v1/documents/d1/split" });
    expect(net.requests[0].body).toEqual({ expectedUpdatedAt: when, parts: input.parts });
  });

  it.each([
    [409, { ok: false, reason: "conflict" }],
    [422, { ok: false, reason: "invalid" }],
  ])("%i is a result", async (status, expected) => {
    net.answer({ status, raw: "{}" });
    await expect(routes.splitDocument(input)).resolves.toEqual(expected);
  });

  it("rejects a 500", async () => {
    net.answer({ status: 500, raw: "" });
    await expect(routes.splitDocument(input)).rejects.toBeInstanceOf(ApiError);
  });
});

describe("moveDocuments", () => {
  it("moves one document after another, in order, and answers the first id", async () => {
    await expect(routes.moveDocuments({ documentIds: ["a", "b/c", "d"], parentId: "f1" })).resolves.toBe("a");
    expect(net.requests.map((r) => [r.method, r.url, r.body])).toEqual([
      ["POST", "/api/v1/documents/a/move", { parentId: "f1" }],
      ["POST", "/api/v1/documents/b%2Fc/move", { parentId: "f1" }],
      ["POST", "/api/v1/documents/d/move", { parentId: "f1" }],
    ]);
  });

  it("sends nothing for no documents", async () => {
    await expect(routes.moveDocuments({ documentIds: [] })).resolves.toBeNull();
    expect(net.fetch).not.toHaveBeenCalled();
  });

  it("stops at the first refusal, leaving the earlier moves done", async () => {
    net.answer({ body: {} }, { status: 404, raw: '{"error":"gone"}' });
    await expect(routes.moveDocuments({ documentIds: ["a", "b", "c"] })).rejects.toMatchObject({ status: 404 });
    expect(net.requests.map((r) => r.url)).toEqual(["/api/v1/documents/a/move", "/api/v1/documents/b/move"]);
    expect(net.requests[0].body).toEqual({ parentId: null });
  });
});

describe("refusals that mean already gone", () => {
  const gone: CannedAnswer = { status: 404, raw: '{"error":"not found"}' };
  it.each([
    ["deleteAnnotation", () => routes.deleteAnnotation("n1")],
    ["branchAiThread", () => routes.branchAiThread({ threadId: "t1", uptoMessageId: "m1" })],
  ])("%s answers null for a 404", async (_name, call) => {
    net.answer(gone);
    await expect(call()).resolves.toBeNull();
  });

  it.each([
    ["deleteAnnotation", () => routes.deleteAnnotation("n1")],
    ["branchAiThread", () => routes.branchAiThread({ threadId: "t1", uptoMessageId: "m1" })],
  ])("%s rejects other refusals", async (_name, call) => {
    net.answer({ status: 403, raw: '{"error":"no"}' });
    await expect(call()).rejects.toMatchObject({ status: 403 });
  });

  it("other functions let a 404 reject", async () => {
    net.answer(gone);
    await expect(routes.deleteCharacter("c1")).rejects.toMatchObject({ status: 404 });
  });
});

describe("requests that are never sent", () => {
  it("fetchProjectUsage without a project", async () => {
    await expect(routes.fetchProjectUsage(null)).resolves.toBeNull();
    expect(net.fetch).not.toHaveBeenCalled();
  });

  it.each(["period", "note", "constructor"])("createCardProfileDocument of an unknown card type %s", async (cardType) => {
    await expect(routes.createCardProfileDocument({ cardType, cardId: "x" })).rejects.toThrow(`Unknown card type: ${cardType}`);
    expect(net.fetch).not.toHaveBeenCalled();
  });
});

describe("fetchWorkspace", () => {
  it("revives the snapshot's date-time fields and nothing else", async () => {
    net.answer({
      body: {
        ownerId: "u1",
        userSettings: { tips: { lastTipShownAt: when } },
        announcements: [{ id: "a1", startsAt: when }],
        projects: [{ id: "p1", name: when, documents: [{ id: "d1", title: when, updatedAt: when, deletedAt: null }] }],
      },
    });
    const snapshot = await routes.fetchWorkspace();
    expect(net.requests[0]).toMatchObject({ method: "GET", url: "/api/v1/workspace?lean=1" });
    expect(snapshot.projects[0].documents[0].updatedAt).toEqual(new Date(when));
    expect(snapshot.projects[0].documents[0].title).toBe(when);
    expect(snapshot.projects[0].name).toBe(when);
    expect(snapshot.announcements[0].startsAt).toEqual(new Date(when));
    expect(snapshot.userSettings).toEqual({ tips: { lastTipShownAt: when } });
  });

  it("every other answer keeps its date-times as texts", async () => {
    net.answer({ body: { document: { ...doc, updatedAt: when } } });
    const written = await routes.renameDocument("d1", "x");
    expect(written?.updatedAt).toBe(when);
  });
});
