// The records the page reads from the hosted service and sends to it. Only the fields the page
// uses are named; the service may send more, and they travel along untouched.
//
// Date-times: three answers (the workspace, one project, a document pulse) go through
// `reviveDates`, so their date-time fields are Date objects; every other answer keeps ISO texts.
// Readers take either form (`DateTime`) and compare through `toInstant`.

/** An ISO 8601 date-time text, or a Date where the answer was revived. */
export type DateTime = string | Date;

/** A service id, or "local:" followed by a UUID for a node made while offline. */
export type Id = string;

export type ProjectKindValue = "fiction" | "nonfiction" | "script" | "comic" | "game" | "other";
export type ProjectLanguageValue = "auto" | "it" | "en" | "fr" | "es" | "de" | "pt";
export type NodeKind = "document" | "folder";
export type SystemRole = "characters" | "locations" | "periods" | "charter" | "sources";
export type DocumentStatusValue = "draft" | "canon" | "material";
export type ScanStateValue = "never_scanned" | "fresh" | "outdated" | "empty" | "unread";
export type ItemStateValue = "open" | "accepted" | "resolved" | "dismissed";
export type AnnotationStateValue = "open" | "resolved" | "ignored";

export type MetricName = "characters" | "characters_without_spaces" | "words" | "sentences" | "paragraphs" | "lines" | "pages";

/** The summary the lean workspace delivers with each node in place of its content. */
export interface NodeSummary {
  preview: string;
  metrics: Record<MetricName, number>;
  stats: {
    chars: number;
    charsNoSpaces: number;
    words: number;
    sentences: number;
    paragraphs: number;
    lines: number;
  };
}

export interface ConnectorActivity {
  client: string | null;
  lastReadAt: DateTime | null;
  lastWriteAt: DateTime | null;
}

export interface DocumentIntake {
  contentKind: "fiction" | "nonfiction" | "mixed";
  synopsis: string;
  /** JSON text of {characters, period, locations}. */
  fictionJson: string;
  /** JSON text of {thematicArea, coreTheme}. */
  nonfictionJson: string;
  /** JSON text of a list of excerpt texts. */
  evidenceJson: string;
  createdAt: DateTime;
}

export interface WritingGoal {
  id: Id;
  documentId: Id | null;
  scope: "project" | "document";
  metric: MetricName;
  targetValue: number;
  baselineValue: number;
  scheduleKind: "none" | "duration" | "deadline";
  durationValue: number | null;
  durationUnit: "hours" | "days" | "weeks" | null;
  deadlineAt: DateTime | null;
  periodStartedAt: DateTime | null;
  state: string;
}

export interface DocumentNode extends NodeSummary {
  id: Id;
  projectId: Id;
  parentId: Id | null;
  nodeKind: NodeKind;
  systemRole: SystemRole | null;
  title: string;
  status: DocumentStatusValue;
  /**
   * JSON text of the rich-text document, and its plain text. Absent in the lean workspace and
   * project answers, which carry summaries only; the content comes from the bulk content request.
   */
  contentJson?: string;
  contentText?: string;
  /** Order among siblings; ties go by createdAt. */
  sortOrder: number;
  deletedAt: DateTime | null;
  createdAt: DateTime;
  updatedAt: DateTime;
  versions?: unknown[];
  versionCount: number;
  /** Latest first. */
  intakes: DocumentIntake[];
  writingGoals: WritingGoal[];
  scanState: ScanStateValue;
  connectorActivity: ConnectorActivity | null;
  synopsis: string | null;
}

export interface Annotation {
  id: Id;
  documentId: Id;
  rangeFrom: number;
  rangeTo: number;
  quote: string;
  body: string;
  state: AnnotationStateValue;
}

export interface LinkedDocument {
  title: string;
  [field: string]: unknown;
}

export interface ChecklistItem {
  id: Id;
  /** Null links the item to the project brief. */
  documentId: Id | null;
  document: LinkedDocument | null;
  title: string;
  description: string;
  category: "structure" | "source" | "continuity" | "style" | "decision" | "risk";
  state: ItemStateValue;
}

export interface ProfileDocumentLink {
  id: Id;
  parentId: Id | null;
}

export interface EvidenceItem {
  id: string;
  excerpt: string;
  documentId: Id | null;
  documentTitle: string | null;
  textHash: string | null;
  createdAt: DateTime | null;
  source: string;
  status: "verified" | "missing" | "needs_check";
  verifiedAt: DateTime | null;
  documentUpdatedAt: DateTime | null;
}

export interface Character {
  id: Id;
  name: string;
  /** JSON text of a list of texts. */
  aliasesJson: string;
  summary: string;
  characteristics: string;
  role: "protagonist" | "narrator" | "antagonist" | "supporting" | "mentioned" | "unknown";
  pov: "viewpoint" | "secondary_viewpoint" | "mentioned_only" | "not_pov" | "unknown";
  status: "to_verify" | "canon" | "unused";
  confidence: unknown;
  /** JSON text of a list of `EvidenceItem` (or older plain texts). */
  evidenceJson: string;
  /** JSON text of a list of document ids. */
  sourceDocumentsJson: string;
  profileDocument: ProfileDocumentLink | null;
}

export interface Location {
  id: Id;
  name: string;
  aliasesJson: string;
  summary: string;
  status: Character["status"];
  evidenceJson: string;
  sourceDocumentsJson: string;
  profileDocument: ProfileDocumentLink | null;
}

export interface Period {
  id: Id;
  name: string;
  summary: string;
  status: Character["status"];
  notes: string;
  evidenceJson: string;
  sourceDocumentsJson: string;
}

export interface CharterItem {
  id: Id;
  title: string;
  content: string;
  evidence: string;
  state: ItemStateValue;
  category: "narrative_mode" | "tone" | "style" | "reader" | "watchlist";
  updatedAt: DateTime;
  profileDocument: ProfileDocumentLink | null;
  document: LinkedDocument | null;
}

export interface BibliographyItem {
  id: Id;
  documentId: Id | null;
  title: string;
  type: "web" | "book" | "article" | "archive" | "note" | "other";
  author: string;
  year: string;
  url: string;
  publisher: string;
  summary: string;
  relevance: string;
  reliability: "low" | "medium" | "high";
  quote: string;
  createdBy: string;
  profileDocument: ProfileDocumentLink | null;
}

export interface ReaderMessage {
  id: Id;
  role: "user" | "assistant";
  content: string;
  documentId: Id | null;
  basis: unknown;
  limits: unknown;
  confidence: unknown;
  usedContext: unknown;
  provider: string | null;
  model: string | null;
  usage: unknown;
  checklistSuggestion: unknown;
  charterSuggestion: unknown;
  researchRequest: unknown;
}

export interface ReaderThread {
  id: Id;
  messages: ReaderMessage[];
}

export interface Project {
  id: Id;
  name: string;
  kind: ProjectKindValue;
  language: ProjectLanguageValue;
  /** The sample project is removed, never trashed. */
  isSample: boolean;
  /** JSON text of `PublishingDetails`. */
  publishingJson: string;
  documents: DocumentNode[];
  annotations: Annotation[];
  writingGoals: WritingGoal[];
  checklistItems: ChecklistItem[];
  readerThreads: ReaderThread[];
  characters: Character[];
  locations: Location[];
  periods: Period[];
  charterItems: CharterItem[];
  bibliographyItems: BibliographyItem[];
}

export interface PublishingDetails {
  title?: string;
  author?: string;
  isbn?: string;
  publisher?: string;
  publicationDate?: string;
  seriesName?: string;
  seriesIndex?: number;
  description?: string;
}

export interface Announcement {
  id: Id;
  title: string;
  /** Markdown. */
  body: string;
  severity: "info" | "warning" | "critical";
  startsAt: DateTime;
  active: boolean;
  read: boolean;
  dismissed: boolean;
}

/**
 * The user's settings document; its parts are owned by the stores that build it, so the
 * transport treats it as an opaque object.
 */
export type UserSettingsDocument = Record<string, unknown>;

export interface WorkspaceSnapshot {
  projects: Project[];
  userSettings: UserSettingsDocument | null;
  announcements: Announcement[];
  ownerId: string;
}

/** One element of the bulk content answer. */
export interface DocumentContent {
  id: Id;
  contentJson: string;
  contentText: string;
  intakes: DocumentIntake[];
  synopsis: string | null;
  updatedAt: DateTime;
}

/** A document just written: the detail of "quorvel:document-written". */
export interface WrittenDocument {
  id: Id;
  updatedAt: DateTime;
  contentJson: string;
  contentText: string;
}

export type ContentSaveResult =
  | ({ ok: true; updatedAt: Date; title?: string; scanState?: ScanStateValue; autoVersionCreated?: boolean } & Record<string, unknown>)
  | { ok: false; reason: "conflict"; writtenBy: string | null };

export type SplitResult =
  | ({ ok: true; updatedAt: Date; title?: string; scanState?: ScanStateValue; documentIds: Id[] } & Record<string, unknown>)
  | { ok: false; reason: "conflict" }
  | { ok: false; reason: "invalid" };

export interface DocumentVersionEntry {
  id: Id;
  /** "auto" autosaved, "agent" written by an assistant, anything else a manual version. */
  kind: string;
  summary: string | null;
  createdAt: DateTime;
  wordCount: number;
}

export interface DocumentVersionList {
  versions: DocumentVersionEntry[];
  versionCount: number;
}

export interface DocumentVersion extends DocumentVersionEntry {
  contentJson: string;
  contentText: string;
}

export interface TrashListing {
  documents: {
    id: Id;
    title: string;
    nodeKind: NodeKind;
    projectName: string;
    itemsInside: number;
    deletedAt: DateTime;
  }[];
  projects: { id: Id; name: string; deletedAt: DateTime }[];
}

export interface ProjectPulse {
  projects: number;
  rows: number;
  revision: string | null;
}

export interface DocumentPulse {
  documentId: Id;
  updatedAt: DateTime;
  [field: string]: unknown;
}

export interface FindOccurrence {
  id: string;
  excerpt?: string;
  ordinal?: number;
  previewBefore: string;
  previewMatch: string;
  previewAfter: string;
}

export interface FindResult {
  documentId: Id;
  total: number;
  occurrences: FindOccurrence[];
}

export interface ReplaceOutcome {
  updatedDocuments: unknown[];
  replacedMatches: number;
}

export interface ProfileDocumentRef {
  documentId: Id;
  parentId: Id | null;
}

export type ResearchOutcome = { ok: true; results: unknown[] } | { ok: false; error: { message: string } };

export interface UsageReport {
  totals: {
    requests: number;
    totalTokens: number;
    inputTokens: number;
    outputTokens: number;
    estimatedCostUsd: number;
  };
  byProvider: Record<string, { totalTokens: number; estimatedCostUsd: number; balance: unknown }>;
  recentEvents: {
    id: Id;
    feature: string;
    provider: string;
    model: string;
    totalTokens: number;
    inputTokens: number;
    outputTokens: number;
    estimatedCostUsd: number;
    createdAt: DateTime;
    metadata: { durationMs?: number; reasoningEffort?: string; fundedByQuorvel?: boolean };
  }[];
}

// Four digits "-" two "-" two "T" two ":" two ":" two, an optional fraction, then "Z" or an
// offset "±hh:mm", and nothing else.
export const isoDateTimePattern = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$/;

// The date-time fields of the revived answers, by name. Reviving by name and not by shape keeps
// user text that happens to look like a timestamp (a title, a synopsis, a note) a text.
const dateTimeFields = new Set([
  "createdAt",
  "updatedAt",
  "deletedAt",
  "lastReadAt",
  "lastWriteAt",
  "deadlineAt",
  "periodStartedAt",
  "startsAt",
]);

// The settings document belongs to the page's stores, which keep their times as texts.
const untouchedMembers = new Set(["userSettings"]);

/**
 * A deep copy of an answer in which the date-time fields holding an ISO date-time text become
 * Date objects. Applied only to the workspace, one project and a document pulse.
 */
export function reviveDates<T>(value: T): T {
  return revive(value, null) as T;
}

function revive(value: unknown, key: string | null): unknown {
  if (typeof value === "string") {
    return key !== null && dateTimeFields.has(key) && isoDateTimePattern.test(value) ? new Date(value) : value;
  }
  if (Array.isArray(value)) return value.map((element) => revive(element, null));
  if (value !== null && typeof value === "object" && !(value instanceof Date)) {
    const copy: Record<string, unknown> = {};
    for (const [name, member] of Object.entries(value)) {
      copy[name] = untouchedMembers.has(name) ? structuredClone(member) : revive(member, name);
    }
    return copy;
  }
  return value;
}

/**
 * Milliseconds since the epoch of a date-time, whether it arrived as a Date or an ISO text;
 * null when there is none or it cannot be read. Every comparison of update times goes through
 * here, so a revived answer and a plain one compare alike.
 */
export function toInstant(value: DateTime | null | undefined): number | null {
  if (value === null || value === undefined) return null;
  const ms = value instanceof Date ? value.getTime() : typeof value === "string" ? Date.parse(value) : Number.NaN;
  return Number.isFinite(ms) ? ms : null;
}

/** True when a is strictly later than b; an unreadable time is never later. */
export function isLaterThan(a: DateTime | null | undefined, b: DateTime | null | undefined): boolean {
  const left = toInstant(a);
  if (left === null) return false;
  const right = toInstant(b);
  return right === null || left > right;
}

/**
 * The `WrittenDocument` of a document update's answer (its "document" member), or null when the
 * id or update time is missing or either content field is not a text.
 */
export function toWrittenDocument(answer: unknown): WrittenDocument | null {
  const document = (answer as { document?: unknown } | null)?.document as Record<string, unknown> | undefined;
  if (!document || typeof document !== "object") return null;
  const { id, updatedAt, contentJson, contentText } = document;
  if (id === undefined || id === null || updatedAt === undefined || updatedAt === null) return null;
  if (typeof contentJson !== "string" || typeof contentText !== "string") return null;
  return { id: id as Id, updatedAt: updatedAt as DateTime, contentJson, contentText };
}

/** Parses a "…Json" field, falling back when the text is missing or not valid JSON. */
export function parseJsonField<T>(text: unknown, fallback: T): T {
  if (typeof text !== "string" || text === "") return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

const two = (n: number) => String(n).padStart(2, "0");

/** The title of a document that keeps a refused text: "Conflict (2026-03-05 09:04:07) Chapter 3", in local time. */
export function conflictCopyTitle(title: string, now: Date): string {
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const time = `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
  return `Conflict (${date} ${time}) ${title}`;
}
