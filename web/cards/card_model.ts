// The rules of the card panels that need no page: reading the JSON text fields, evidence
// items and their badges, which card a panel shows for a search, and which fields a save sends.
import { toInstant, type DocumentNode, type EvidenceItem, type Id } from "@/api/model";

/** The parsed value, or the fallback when the text is empty or cannot be read. */
export function parseJsonField<T>(text: string | null | undefined, fallback: T): T {
  if (typeof text !== "string" || text.trim() === "") return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return value === null || value === undefined ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

export function evidenceStatus(value: unknown): EvidenceItem["status"] {
  return value === "verified" || value === "missing" || value === "needs_check" ? value : "needs_check";
}

/** Older cards stored bare excerpts; those become legacy items whose id carries the excerpt. */
export function normalizeEvidenceItem(value: unknown): EvidenceItem {
  if (typeof value === "string") {
    return {
      id: `legacy:${value}`,
      excerpt: value,
      documentId: null,
      documentTitle: null,
      textHash: null,
      createdAt: null,
      source: "legacy",
      status: "needs_check",
      verifiedAt: null,
      documentUpdatedAt: null,
    };
  }
  const item = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  return {
    ...(item as Partial<EvidenceItem>),
    // A service that leaves these out must not make the card crash on `.trim()` or a key.
    id: typeof item.id === "string" ? item.id : String(item.id ?? ""),
    excerpt: typeof item.excerpt === "string" ? item.excerpt : "",
    documentId: textOrNull(item.documentId),
    documentTitle: textOrNull(item.documentTitle),
    textHash: textOrNull(item.textHash),
    createdAt: textOrNull(item.createdAt),
    source: typeof item.source === "string" ? item.source : "",
    status: evidenceStatus(item.status),
    verifiedAt: textOrNull(item.verifiedAt),
    documentUpdatedAt: textOrNull(item.documentUpdatedAt),
  };
}

export function evidenceItems(evidenceJson: string | null | undefined): EvidenceItem[] {
  const list = parseJsonField<unknown>(evidenceJson, []);
  return Array.isArray(list) ? list.map(normalizeEvidenceItem) : [];
}

/**
 * A "verified" status alone never clears the mark: the document may have changed since the
 * check, and only a reference time at or after its last update says the passage was seen.
 */
export function evidenceDisplayState(
  item: EvidenceItem,
  document: Pick<DocumentNode, "updatedAt"> | null | undefined,
): "missing" | "needs_check" | null {
  if (item.status === "missing") return "missing";
  if (!document) return item.source === "legacy" ? "needs_check" : null;
  const reference = toInstant(item.documentUpdatedAt ?? item.createdAt);
  if (reference === null) return "needs_check";
  const updated = toInstant(document.updatedAt);
  return updated !== null && updated > reference ? "needs_check" : null;
}

/** The trimmed excerpts a period shows read-only; nothing when its JSON is unreadable. */
export function periodEvidenceExcerpts(evidenceJson: string | null | undefined): string[] {
  const list = parseJsonField<unknown>(evidenceJson, []);
  if (!Array.isArray(list)) return [];
  return list
    .map((entry) => (typeof entry === "string" ? entry : (entry as { excerpt?: unknown } | null)?.excerpt))
    .filter((excerpt): excerpt is string => typeof excerpt === "string")
    .map((excerpt) => excerpt.trim())
    .filter(Boolean);
}

export function cardAliases(aliasesJson: string | null | undefined): string[] {
  const list = parseJsonField<unknown>(aliasesJson, []);
  return Array.isArray(list) ? list.filter((alias): alias is string => typeof alias === "string") : [];
}

/** One alias per line; blank lines and the blanks around a name are dropped. */
export function aliasesFromText(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean);
}

export interface EvidenceCarrier {
  evidenceJson?: string | null;
  sourceDocumentsJson?: string | null;
}

export function cardMatchesDocument(card: EvidenceCarrier, documentId: string): boolean {
  if (documentId === "all") return true;
  const sources = parseJsonField<unknown>(card.sourceDocumentsJson, []);
  if (Array.isArray(sources) && sources.includes(documentId)) return true;
  return evidenceItems(card.evidenceJson).some((item) => item.documentId === documentId);
}

/** The blank-joined, lower-cased text a search looks in. */
export function searchText(fields: readonly unknown[]): string {
  return fields
    .map((field) => (typeof field === "string" ? field : field === null || field === undefined ? "" : String(field)))
    .join(" ")
    .toLowerCase();
}

export const normalizedQuery = (query: string): string => query.trim().toLowerCase();

/**
 * The selected card wins while the list holds it, whatever the search; otherwise the first
 * card that matches, else none.
 */
export function chooseCard<T extends { id: Id }>(cards: readonly T[], selectedId: Id | null, matches: (card: T) => boolean): T | null {
  if (selectedId !== null) {
    const selected = cards.find((card) => card.id === selectedId);
    if (selected) return selected;
  }
  return cards.find(matches) ?? null;
}

/** A stored choice the vocabulary does not know is shown as the fallback, never sent back. */
export function knownChoice<T extends string>(value: unknown, choices: readonly T[], fallback: T): T {
  return typeof value === "string" && (choices as readonly string[]).includes(value) ? (value as T) : fallback;
}
