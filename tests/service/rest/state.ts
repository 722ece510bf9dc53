// The REST half's data: what one signed-in user holds on the service, kept as plain JSON so it
// can be written to a file and read back. Times are milliseconds since the epoch; answers show
// them as ISO texts with milliseconds.

import type { StoredUsageEvent } from "./usage";

export type Ms = number;
export type Card = Record<string, unknown> & { id: string };

export interface StoredNode {
  id: string;
  projectId: string;
  parentId: string | null;
  nodeKind: "document" | "folder";
  systemRole: string | null;
  title: string;
  status: string;
  contentJson: string;
  contentText: string;
  sortOrder: number;
  deletedAt: Ms | null;
  /** The node whose trashing took this one along, so a restore brings back the same set. */
  trashedWith: string | null;
  createdAt: Ms;
  updatedAt: Ms;
  scanState: string;
  synopsis: string | null;
  intakes: unknown[];
  connectorActivity: { client: string | null; lastReadAt: Ms | null; lastWriteAt: Ms | null } | null;
  /** The outside assistant that wrote last; null for the user on this or another device. */
  lastWriter: string | null;
  /** Members the page sent that the stand-in does not interpret, echoed back as they came. */
  extra: Record<string, unknown>;
}

export interface StoredVersion {
  id: string;
  documentId: string;
  kind: string;
  summary: string | null;
  createdAt: Ms;
  wordCount: number;
  contentJson: string;
  contentText: string;
}

export interface StoredProject {
  id: string;
  name: string;
  kind: string;
  language: string;
  isSample: boolean;
  publishingJson: string;
  sortOrder: number;
  deletedAt: Ms | null;
  createdAt: Ms;
  /** Bumped by every change inside the project; the project pulse's revision. */
  changedAt: Ms;
  documents: StoredNode[];
  annotations: Card[];
  writingGoals: Card[];
  checklistItems: Card[];
  readerThreads: Card[];
  characters: Card[];
  locations: Card[];
  periods: Card[];
  charterItems: Card[];
  bibliographyItems: Card[];
}

export interface StoredAnnouncement {
  id: string;
  title: string;
  body: string;
  severity: string;
  startsAt: string;
  active: boolean;
  read: boolean;
  dismissed: boolean;
  hidden: boolean;
}

export interface DropboxState {
  configured: boolean;
  connected: boolean;
  autoBackupEnabled: boolean;
  lastBackupAt: string | null;
  backupRetentionLimit: number;
  accountEmail?: string;
  backups: { projectId: string; path: string; at: string; automatic: boolean }[];
}

export interface AiThread {
  id: string;
  projectId: string | null;
  title: string;
  messages: { id: string; [field: string]: unknown }[];
  /** When it last changed (ms since the epoch); a seeded thread without one counts as the oldest. */
  updatedAt?: Ms;
}

export interface RestState {
  nextId: number;
  ownerId: string;
  projects: StoredProject[];
  versions: StoredVersion[];
  settings: unknown | null;
  focus: { documentId: string | null; at: Ms } | null;
  announcements: StoredAnnouncement[];
  aiThreads: AiThread[];
  /** Results the research route answers with instead of searching its own few pages. */
  researchResults: unknown[] | null;
  /** The AI calls the service counted, by project (see ./usage). */
  usageEvents: StoredUsageEvent[];
  /** Each provider's balance as the provider reported it; a provider missing has none. */
  providerBalances: Record<string, unknown>;
  dropbox: DropboxState;
  feedback: unknown[];
  /** The latest release of the desktop program that the updater finds (see ./releases). */
  release: StoredRelease | null;
}

/** A release as its publisher put it up: the file and its minisign signature file, both Base64. */
export interface StoredRelease {
  version: string;
  notes: string;
  pubDate: string;
  /** The manifest's key for the build ("linux-x86_64"). */
  platform: string;
  file: string;
  signature: string;
}

export function emptyState(): RestState {
  return {
    nextId: 1,
    ownerId: "user_standin_local",
    projects: [],
    versions: [],
    settings: null,
    focus: null,
    announcements: [],
    aiThreads: [],
    researchResults: null,
    usageEvents: [],
    providerBalances: {},
    dropbox: {
      configured: true,
      connected: false,
      autoBackupEnabled: true,
      lastBackupAt: null,
      backupRetentionLimit: 30,
      backups: [],
    },
    feedback: [],
    release: null,
  };
}

export const iso = (ms: Ms | null): string | null => (ms === null ? null : new Date(ms).toISOString());

/** The summary fields the lean workspace carries in place of a document's content. */
export function summarize(text: string) {
  const words = text.split(/\s+/).filter(Boolean).length;
  const chars = text.length;
  const charsNoSpaces = text.replace(/\s/g, "").length;
  const sentences = (text.match(/[^.!?]+[.!?]+/g) ?? []).length || (text.trim() ? 1 : 0);
  const paragraphs = text.split(/\n{2,}/).filter((block) => block.trim() !== "").length;
  const lines = text === "" ? 0 : text.split("\n").length;
  return {
    preview: text.replace(/\s+/g, " ").trim().slice(0, 120),
    metrics: {
      characters: chars,
      characters_without_spaces: charsNoSpaces,
      words,
      sentences,
      paragraphs,
      lines,
      pages: Math.ceil(words / 250),
    },
    stats: { chars, charsNoSpaces, words, sentences, paragraphs, lines },
  };
}

/** The project's live nodes in reading order: depth first, siblings by order, then creation. */
export function treeOrder(p: StoredProject): StoredNode[] {
  const out: StoredNode[] = [];
  const walk = (parentId: string | null) => {
    const level = p.documents
      .filter((d) => d.parentId === parentId && d.deletedAt === null)
      .sort((a, b) => a.sortOrder - b.sortOrder || a.createdAt - b.createdAt);
    for (const d of level) {
      out.push(d);
      walk(d.id);
    }
  };
  walk(null);
  return out;
}
