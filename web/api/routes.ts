// Every REST operation of the page, one function each: the wire protocol with the hosted
// service. Each asks a fresh client (so the current token is used), answers the parsed answer,
// a member of it or a typed result, and rejects with `ApiError` for any other refusal. The
// refusals a caller expects (a content conflict, an invalid split, something already gone) are
// results instead.
import { ApiError, apiClient } from "@/api/client";
import {
  reviveDates,
  toWrittenDocument,
  type Announcement,
  type ContentSaveResult,
  type DateTime,
  type DocumentContent,
  type DocumentPulse,
  type DocumentVersion,
  type DocumentVersionList,
  type FindResult,
  type Id,
  type Project,
  type ProjectPulse,
  type ProfileDocumentRef,
  type PublishingDetails,
  type ReplaceOutcome,
  type ResearchOutcome,
  type SplitResult,
  type TrashListing,
  type UsageReport,
  type UserSettingsDocument,
  type WorkspaceSnapshot,
  type WrittenDocument,
} from "@/api/model";

type Answer = Record<string, unknown>;

/** One path segment, percent-encoded so an id holding "/", "?" or "#" stays one segment. */
const seg = (value: string | number): string => encodeURIComponent(String(value));

const v1 = "/api/v1";

function isStatus(error: unknown, ...statuses: number[]): error is ApiError {
  return error instanceof ApiError && statuses.includes(error.status);
}

/** The answer when found; null when the service says 404 (already gone). */
async function nullWhenMissing<T>(request: Promise<T>): Promise<T | null> {
  try {
    return await request;
  } catch (error) {
    if (isStatus(error, 404)) return null;
    throw error;
  }
}

function withDate<T extends Answer>(answer: T): T & { ok: true; updatedAt: Date } {
  return { ...answer, ok: true, updatedAt: new Date(answer.updatedAt as DateTime) };
}

function parseJsonObject(text: string): Answer | null {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" ? (value as Answer) : null;
  } catch {
    return null;
  }
}

// Documents and their content

export interface SaveDocumentContentInput {
  documentId: Id;
  /** The rich-text document itself, not its JSON text. */
  contentJson: unknown;
  contentText: string;
  /** The update time the writer last knew; without one the service does not check. */
  expectedUpdatedAt?: DateTime | null;
}

export async function saveDocumentContent(input: SaveDocumentContentInput): Promise<ContentSaveResult> {
  const body: Answer = { contentJson: input.contentJson, contentText: input.contentText };
  if (input.expectedUpdatedAt !== undefined && input.expectedUpdatedAt !== null) body.updatedAt = input.expectedUpdatedAt;
  try {
    const answer = await apiClient().put<Answer>(`${v1}/documents/${seg(input.documentId)}/content`, body);
    return withDate(answer ?? {});
  } catch (error) {
    if (!isStatus(error, 409)) throw error;
    const refusal = parseJsonObject(error.body) ?? parseJsonObject(error.message);
    const writtenBy = refusal?.writtenBy;
    return { ok: false, reason: "conflict", writtenBy: typeof writtenBy === "string" ? writtenBy : null };
  }
}

export function createDocumentVersion(documentId: Id, summary: string | null): Promise<unknown> {
  return apiClient().post(`${v1}/documents/${seg(documentId)}/versions`, { summary });
}

export function fetchDocumentVersions(documentId: Id): Promise<DocumentVersionList> {
  return apiClient().get(`${v1}/documents/${seg(documentId)}/versions-list`);
}

export async function fetchDocumentVersion(versionId: Id): Promise<DocumentVersion> {
  return (await apiClient().get<{ version: DocumentVersion }>(`${v1}/document-versions/${seg(versionId)}`)).version;
}

export function restoreDocumentVersion(versionId: Id): Promise<unknown> {
  return apiClient().post(`${v1}/document-versions/${seg(versionId)}/restore`, {});
}

export interface CreateTreeNodeInput {
  projectId: Id;
  parentId?: Id | null;
  title: string;
}

async function createTreeNode(input: CreateTreeNodeInput, nodeKind: "document" | "folder"): Promise<Id> {
  const answer = await apiClient().post<{ document: { id: Id } }>(`${v1}/projects/${seg(input.projectId)}/documents`, {
    parentId: input.parentId ?? null,
    title: input.title,
    nodeKind,
  });
  return answer.document.id;
}

export function createTreeDocument(input: CreateTreeNodeInput): Promise<Id> {
  return createTreeNode(input, "document");
}

export function createTreeFolder(input: CreateTreeNodeInput): Promise<Id> {
  return createTreeNode(input, "folder");
}

/** One request per document, each after the previous answered; a failure stops the rest. */
export async function moveDocuments(input: { documentIds: Id[]; parentId?: Id | null }): Promise<Id | null> {
  for (const id of input.documentIds) {
    await apiClient().post(`${v1}/documents/${seg(id)}/move`, { parentId: input.parentId ?? null });
  }
  return input.documentIds[0] ?? null;
}

export async function renameDocument(documentId: Id, title: string): Promise<WrittenDocument | null> {
  return toWrittenDocument(await apiClient().patch(`${v1}/documents/${seg(documentId)}`, { title }));
}

export async function updateDocument({ documentId, ...fields }: { documentId: Id } & Answer): Promise<WrittenDocument | null> {
  return toWrittenDocument(await apiClient().patch(`${v1}/documents/${seg(documentId)}`, fields));
}

export async function reorderDocuments(input: { documentIds: Id[]; targetDocumentId?: Id | null }): Promise<Id | null> {
  const answer = await apiClient().post<Answer | null>(`${v1}/documents/reorder`, {
    documentIds: input.documentIds,
    targetDocumentId: input.targetDocumentId ?? null,
  });
  return (answer?.movedDocumentId as Id | undefined) ?? input.documentIds[0] ?? null;
}

/** Answers the ids that went to the trash: the document and its descendants. */
export async function trashDocument(documentId: Id): Promise<Id[]> {
  return (await apiClient().del<{ trashedIds: Id[] }>(`${v1}/documents/${seg(documentId)}`)).trashedIds;
}

export async function duplicateDocument(documentId: Id): Promise<Id> {
  return (await apiClient().post<{ document: { id: Id } }>(`${v1}/documents/${seg(documentId)}/duplicate`, {})).document.id;
}

export interface SplitPart {
  contentJson: unknown;
  contentText: string;
  startPosition: number;
}

export async function splitDocument(input: {
  documentId: Id;
  expectedUpdatedAt: DateTime | null;
  parts: SplitPart[];
}): Promise<SplitResult> {
  try {
    const answer = await apiClient().post<Answer>(`${v1}/documents/${seg(input.documentId)}/split`, {
      expectedUpdatedAt: input.expectedUpdatedAt,
      parts: input.parts,
    });
    return withDate(answer ?? {}) as SplitResult;
  } catch (error) {
    if (isStatus(error, 409)) return { ok: false, reason: "conflict" };
    if (isStatus(error, 422)) return { ok: false, reason: "invalid" };
    throw error;
  }
}

export async function findInDocuments(input: {
  projectId: Id;
  documentIds: Id[];
  query: string;
  caseSensitive: boolean;
}): Promise<FindResult[]> {
  return (await apiClient().post<{ results: FindResult[] }>(`${v1}/documents/find`, input)).results;
}

export function replaceInDocuments(input: {
  projectId: Id;
  documentIds: Id[];
  query: string;
  replacement: string;
  caseSensitive: boolean;
}): Promise<ReplaceOutcome> {
  return apiClient().post(`${v1}/documents/replace`, input);
}

export async function fetchDocumentContents(input: { projectId: Id; documentIds: Id[] }): Promise<DocumentContent[]> {
  return (await apiClient().post<{ documents: DocumentContent[] }>(`${v1}/documents/content`, input)).documents;
}

export async function saveDocumentSynopsis(input: { documentId: Id; synopsis: string | null }): Promise<string | null> {
  const path = `${v1}/documents/${seg(input.documentId)}/synopsis`;
  return (await apiClient().post<{ synopsis: string | null }>(path, { synopsis: input.synopsis })).synopsis;
}

export function setDocumentsStatus(input: { documentIds: Id[]; status: string }): Promise<unknown> {
  return apiClient().post(`${v1}/documents/status`, input);
}

export async function fetchDocumentPulse(documentId: Id): Promise<DocumentPulse | null> {
  const answer = await apiClient().get<{ pulse?: DocumentPulse | null } | null>(`${v1}/documents/${seg(documentId)}/pulse`);
  return answer?.pulse ? reviveDates(answer.pulse) : null;
}

export async function createAnnotation({
  documentId,
  ...fields
}: {
  documentId: Id;
  rangeFrom: number;
  rangeTo: number;
  quote: string;
  body: string;
}): Promise<Id> {
  return (await apiClient().post<{ id: Id }>(`${v1}/documents/${seg(documentId)}/annotations`, fields)).id;
}

// Annotations

export async function updateAnnotationBody(annotationId: Id, body: string): Promise<void> {
  await apiClient().patch(`${v1}/annotations/${seg(annotationId)}`, { body });
}

export async function setAnnotationState(annotationId: Id, state: "open" | "resolved" | "ignored"): Promise<void> {
  await apiClient().patch(`${v1}/annotations/${seg(annotationId)}`, { state });
}

/** Answers the id, or null when the annotation was already gone. */
export async function deleteAnnotation(annotationId: Id): Promise<Id | null> {
  const gone = await nullWhenMissing(
    apiClient()
      .del(`${v1}/annotations/${seg(annotationId)}`)
      .then(() => true),
  );
  return gone ? annotationId : null;
}

// Workspace and projects

export async function fetchWorkspace(): Promise<WorkspaceSnapshot> {
  return reviveDates(await apiClient().get<WorkspaceSnapshot>(`${v1}/workspace?lean=1`));
}

export async function fetchProjects(): Promise<Project[]> {
  return (await fetchWorkspace()).projects;
}

/** One project as the workspace lists it; null when the service no longer lists it. */
export async function fetchProject(projectId: Id): Promise<Project | null> {
  const answer = await apiClient().get<{ projects?: Project[] }>(`${v1}/workspace?projectId=${seg(projectId)}&lean=1`);
  const first = answer?.projects?.[0];
  return first ? reviveDates(first) : null;
}

/** The service answers with the new project's id. */
export function createProject(input: { name: string; kind: string; brief: string }): Promise<unknown> {
  return apiClient().post(`${v1}/projects`, input);
}

export function createSampleProject(): Promise<{ projectId: Id }> {
  return apiClient().post(`${v1}/projects/sample`, {});
}

export function renameProject(projectId: Id, name: string): Promise<unknown> {
  return apiClient().patch(`${v1}/projects/${seg(projectId)}`, { name });
}

export async function setProjectLanguage(projectId: Id, language: string): Promise<void> {
  await apiClient().patch(`${v1}/projects/${seg(projectId)}`, { language });
}

export function setProjectKind(projectId: Id, kind: string): Promise<unknown> {
  return apiClient().patch(`${v1}/projects/${seg(projectId)}`, { kind });
}

export async function saveProjectPublishing(projectId: Id, details: PublishingDetails): Promise<PublishingDetails> {
  const path = `${v1}/projects/${seg(projectId)}/publishing`;
  return (await apiClient().patch<{ publishing: PublishingDetails }>(path, details)).publishing;
}

export async function reorderProjects(projectIds: Id[]): Promise<void> {
  await apiClient().post(`${v1}/projects/reorder`, { projectIds });
}

export async function createProjectBrief(projectId: Id): Promise<Id> {
  return (await apiClient().post<{ documentId: Id }>(`${v1}/projects/${seg(projectId)}/brief`, {})).documentId;
}

/** Its dates stay texts: only the answer's numbers and revision are compared. */
export async function fetchProjectPulse(projectId: Id): Promise<ProjectPulse> {
  return (await apiClient().get<{ pulse: ProjectPulse }>(`${v1}/projects/${seg(projectId)}/pulse`)).pulse;
}

interface ProjectRemoval {
  trashedProjectId?: Id;
  deletedProjectId?: Id;
}

// The service decides whether a project goes to the trash or away for good; the two callers
// only prefer a different member of the same answer.
export async function trashProject(projectId: Id): Promise<Id | undefined> {
  const answer = await apiClient().del<ProjectRemoval>(`${v1}/projects/${seg(projectId)}`);
  return answer?.trashedProjectId ?? answer?.deletedProjectId;
}

export async function deleteProjectForever(projectId: Id): Promise<Id | undefined> {
  const answer = await apiClient().del<ProjectRemoval>(`${v1}/projects/${seg(projectId)}`);
  return answer?.deletedProjectId ?? answer?.trashedProjectId;
}

/** Null, and no request, without a project. */
export async function fetchProjectUsage(projectId: Id | null | undefined): Promise<UsageReport | null> {
  if (!projectId) return null;
  return apiClient().get(`${v1}/projects/${seg(projectId)}/usage`);
}

// Story cards

async function createCard(projectId: Id, segment: string, body: Answer = {}): Promise<Id> {
  return (await apiClient().post<{ createdId: Id }>(`${v1}/projects/${seg(projectId)}/${segment}`, body)).createdId;
}

export const createCharacter = (projectId: Id): Promise<Id> => createCard(projectId, "characters");
export const createLocation = (projectId: Id): Promise<Id> => createCard(projectId, "locations");
export const createPeriod = (projectId: Id): Promise<Id> => createCard(projectId, "periods");
export const createBibliographyItem = (projectId: Id): Promise<Id> => createCard(projectId, "bibliography");
export const createCharterItem = (projectId: Id, category = "watchlist"): Promise<Id> => createCard(projectId, "charter", { category });

export function updateCharacter({ characterId, ...fields }: { characterId: Id } & Answer): Promise<unknown> {
  return apiClient().patch(`${v1}/characters/${seg(characterId)}`, fields);
}

export function updateLocation({ locationId, ...fields }: { locationId: Id } & Answer): Promise<unknown> {
  return apiClient().patch(`${v1}/locations/${seg(locationId)}`, fields);
}

export function updatePeriod({ periodId, ...fields }: { periodId: Id } & Answer): Promise<unknown> {
  return apiClient().patch(`${v1}/periods/${seg(periodId)}`, fields);
}

export function updateBibliographyItem({ bibliographyItemId, ...fields }: { bibliographyItemId: Id } & Answer): Promise<unknown> {
  return apiClient().patch(`${v1}/bibliography/${seg(bibliographyItemId)}`, fields);
}

export function updateCharterItem({ charterItemId, ...fields }: { charterItemId: Id } & Answer): Promise<unknown> {
  return apiClient().patch(`${v1}/charter/${seg(charterItemId)}`, fields);
}

export const deleteCharacter = (id: Id): Promise<unknown> => apiClient().del(`${v1}/characters/${seg(id)}`);
export const deleteLocation = (id: Id): Promise<unknown> => apiClient().del(`${v1}/locations/${seg(id)}`);
export const deleteBibliographyItem = (id: Id): Promise<unknown> => apiClient().del(`${v1}/bibliography/${seg(id)}`);
export const deleteCharterItem = (id: Id): Promise<unknown> => apiClient().del(`${v1}/charter/${seg(id)}`);

async function deleteCards(segment: string, ids: Id[]): Promise<unknown> {
  return (await apiClient().post<{ deleted: unknown }>(`${v1}/${segment}/delete`, { ids })).deleted;
}

export const deleteCharacters = (ids: Id[]): Promise<unknown> => deleteCards("characters", ids);
export const deleteLocations = (ids: Id[]): Promise<unknown> => deleteCards("locations", ids);
export const deletePeriods = (ids: Id[]): Promise<unknown> => deleteCards("periods", ids);
export const deleteCharterItems = (ids: Id[]): Promise<unknown> => deleteCards("charter", ids);

export function mergeCharacters(input: { targetCharacterId: Id; duplicateCharacterId: Id }): Promise<unknown> {
  return apiClient().post(`${v1}/characters/merge`, {
    targetId: input.targetCharacterId,
    duplicateId: input.duplicateCharacterId,
  });
}

export function mergeLocations(input: { targetLocationId: Id; duplicateLocationId: Id }): Promise<unknown> {
  return apiClient().post(`${v1}/locations/merge`, {
    targetId: input.targetLocationId,
    duplicateId: input.duplicateLocationId,
  });
}

// Evidence ids of older cards carry excerpt text, so they are always encoded as one segment.
const evidencePath = (segment: string, cardId: Id, evidenceId: string) => `${v1}/${segment}/${seg(cardId)}/evidence/${seg(evidenceId)}`;

export function deleteCharacterEvidence(input: { characterId: Id; evidenceId: string }): Promise<unknown> {
  return apiClient().del(evidencePath("characters", input.characterId, input.evidenceId));
}

export function deleteLocationEvidence(input: { locationId: Id; evidenceId: string }): Promise<unknown> {
  return apiClient().del(evidencePath("locations", input.locationId, input.evidenceId));
}

export function setCharacterEvidenceStatus(input: { characterId: Id; evidenceId: string; status: string }): Promise<unknown> {
  return apiClient().patch(evidencePath("characters", input.characterId, input.evidenceId), { status: input.status });
}

export function setLocationEvidenceStatus(input: { locationId: Id; evidenceId: string; status: string }): Promise<unknown> {
  return apiClient().patch(evidencePath("locations", input.locationId, input.evidenceId), { status: input.status });
}

export const cardTypePaths: Readonly<Record<string, string>> = {
  character: "characters",
  location: "locations",
  charter: "charter",
  source: "bibliography",
};

export async function createCardProfileDocument(input: { cardType: string; cardId: Id }): Promise<ProfileDocumentRef> {
  const segment = Object.hasOwn(cardTypePaths, input.cardType) ? cardTypePaths[input.cardType] : undefined;
  if (!segment) throw new Error(`Unknown card type: ${input.cardType}`);
  const answer = await apiClient().post<{ profileDocument: { id: Id; parentId?: Id | null } }>(
    `${v1}/${segment}/${seg(input.cardId)}/profile`,
    {},
  );
  return { documentId: answer.profileDocument.id, parentId: answer.profileDocument.parentId ?? null };
}

export function reorderCards(input: { kind: string; ids: Id[] }): Promise<unknown> {
  return apiClient().post(`${v1}/cards/reorder`, { kind: input.kind, ids: input.ids });
}

// Checklist and goals

export function createChecklistItem(input: {
  projectId: Id;
  documentId?: Id | null;
  title: string;
  description: string;
  category: string;
}): Promise<unknown> {
  return apiClient().post(`${v1}/projects/${seg(input.projectId)}/checklist`, {
    documentId: input.documentId ?? null,
    title: input.title,
    description: input.description,
    category: input.category,
  });
}

/** Sends only the fields given, so an edit never writes back what another device changed since. */
export function updateChecklistItem({
  itemId,
  ...fields
}: {
  itemId: Id;
  title?: string;
  description?: string;
  category?: string;
}): Promise<unknown> {
  const changed = Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
  return apiClient().patch(`${v1}/checklist/${seg(itemId)}`, changed);
}

export function setChecklistItemState(itemId: Id, state: string): Promise<unknown> {
  return apiClient().patch(`${v1}/checklist/${seg(itemId)}`, { state });
}

export function deleteChecklistItem(itemId: Id): Promise<unknown> {
  return apiClient().del(`${v1}/checklist/${seg(itemId)}`);
}

export interface WritingGoalInput {
  /** Null makes a new goal. */
  goalId?: Id | null;
  projectId: Id;
  documentId?: Id | null;
  scope: "project" | "document";
  metric: string;
  targetValue: number;
  scheduleKind: "none" | "duration" | "deadline";
  durationValue?: number | null;
  durationUnit?: "hours" | "days" | "weeks" | null;
  deadlineAt?: DateTime | null;
  resetBaseline: boolean;
}

export function saveWritingGoal(input: WritingGoalInput): Promise<unknown> {
  return apiClient().post(`${v1}/projects/${seg(input.projectId)}/goals`, {
    goalId: input.goalId ?? null,
    projectId: input.projectId,
    documentId: input.documentId ?? null,
    scope: input.scope,
    metric: input.metric,
    targetValue: input.targetValue,
    scheduleKind: input.scheduleKind,
    durationValue: input.durationValue ?? null,
    durationUnit: input.durationUnit ?? null,
    deadlineAt: input.deadlineAt ?? null,
    resetBaseline: input.resetBaseline,
  });
}

export function deleteWritingGoal(goalId: Id): Promise<unknown> {
  return apiClient().del(`${v1}/goals/${seg(goalId)}`);
}

// Trash

export function fetchTrash(): Promise<TrashListing> {
  return apiClient().get(`${v1}/trash`);
}

async function trashAction<K extends string>(action: string, kind: string, id: Id, member: K): Promise<Id> {
  return (await apiClient().post<Record<K, Id>>(`${v1}/trash`, { action, kind, id }))[member];
}

export const restoreTrashedDocument = (id: Id): Promise<Id> => trashAction("restore", "document", id, "restoredId");
export const restoreTrashedProject = (id: Id): Promise<Id> => trashAction("restore", "project", id, "restoredId");
export const deleteTrashedDocument = (id: Id): Promise<Id> => trashAction("delete", "document", id, "deletedId");

/** Answers how many items were removed. */
export async function emptyTrash(): Promise<number> {
  const answer = await apiClient().del<{ removed?: number } | null>(`${v1}/trash`);
  return answer?.removed ?? 0;
}

// Settings, focus and announcements

export async function saveUserSettings(settings: UserSettingsDocument): Promise<UserSettingsDocument> {
  return (await apiClient().put<{ settings: UserSettingsDocument }>(`${v1}/settings`, { settings })).settings;
}

export async function reportFocusedDocument(documentId: Id | null = null): Promise<void> {
  await apiClient().put(`${v1}/focus`, { documentId });
}

export async function fetchAnnouncements(): Promise<Announcement[]> {
  const answer = await apiClient().get<{ announcements: Announcement[] } | Announcement[]>(`${v1}/announcements`);
  return Array.isArray(answer) ? answer : answer.announcements;
}

export function markAnnouncementsRead(ids: Id[]): Promise<unknown> {
  return apiClient().post(`${v1}/announcements`, { action: "read", ids });
}

export function dismissAnnouncement(id: Id): Promise<unknown> {
  return apiClient().post(`${v1}/announcements`, { action: "dismiss", id });
}

export async function hideAnnouncement(id: Id): Promise<void> {
  await apiClient().post(`${v1}/announcements`, { action: "hide", id });
}

// AI assistant

export function deleteAiThread(threadId: Id): Promise<unknown> {
  return apiClient().del(`${v1}/ai/threads/${seg(threadId)}`);
}

export function renameAiThread(input: { threadId: Id; title: string }): Promise<unknown> {
  return apiClient().patch(`${v1}/ai/threads/${seg(input.threadId)}`, { title: input.title });
}

/** Null when the thread or message is gone. */
export function branchAiThread(input: { threadId: Id; uptoMessageId: Id }): Promise<({ threadId: Id } & Answer) | null> {
  return nullWhenMissing(
    apiClient().post<{ threadId: Id } & Answer>(`${v1}/ai/threads/branch`, {
      threadId: input.threadId,
      uptoMessageId: input.uptoMessageId,
    }),
  );
}

export function runResearch(input: { projectId: Id; config: unknown; request: unknown }): Promise<ResearchOutcome> {
  return apiClient().post(`${v1}/projects/${seg(input.projectId)}/research`, {
    config: input.config,
    request: input.request,
  });
}

export async function dismissMessageSuggestion(input: { messageId: Id; kind: "checklist" | "charter" | "research" }): Promise<void> {
  await apiClient().del(`${v1}/reader-messages/${seg(input.messageId)}/suggestion?kind=${seg(input.kind)}`);
}

const suggestionsPath = (projectId: Id) => `${v1}/projects/${seg(projectId)}/suggestions`;

export async function acceptDocumentSuggestion(input: {
  projectId: Id;
  kind: "document" | "folder";
  parentId?: Id | null;
  title: string;
  markdown?: string | null;
}): Promise<unknown> {
  const answer = await apiClient().post<{ created?: unknown } | null>(suggestionsPath(input.projectId), {
    kind: "document",
    nodeKind: input.kind,
    parentId: input.parentId ?? null,
    title: input.title,
    markdown: input.markdown ?? null,
  });
  return answer?.created ?? null;
}

export async function acceptChecklistSuggestion(input: {
  projectId: Id;
  documentId?: Id | null;
  title: string;
  description: string;
  category: string;
}): Promise<void> {
  await apiClient().post(suggestionsPath(input.projectId), {
    kind: "checklist",
    documentId: input.documentId ?? null,
    title: input.title,
    description: input.description,
    category: input.category,
  });
}

/** The suggestion's own members go as the service delivered them. */
export async function acceptCharterSuggestion(projectId: Id, suggestion: Answer): Promise<void> {
  await apiClient().post(suggestionsPath(projectId), { kind: "charter", ...suggestion });
}

export async function acceptSourceSuggestion(input: {
  projectId: Id;
  documentId?: Id | null;
  request: unknown;
  result: unknown;
}): Promise<void> {
  await apiClient().post(suggestionsPath(input.projectId), {
    kind: "source",
    documentId: input.documentId ?? null,
    request: input.request,
    result: input.result,
  });
}

/** The workspace awaits this before each offline flush; the session needs no warming here. */
export async function waitForSession(): Promise<void> {}
