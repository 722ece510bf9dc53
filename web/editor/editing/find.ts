// Find and replace inside the open document, as plain rules: which search is active (the find
// bar's while it is open, else a reveal search for this document), which match is current, how
// Prev and Next move, what the status says and what Enter does in each field. The matches
// themselves come from the surfaces (editor_find.ts, hybrid_text.ts).
import type { Id } from "@/api/model";

/** A search shown without the bar, asked for by a reveal request with a query. */
export type RevealSearch = { documentId: Id; query: string; ordinal: number };

export type FindBar = { open: boolean; query: string; index: number };

/** The query and the wanted match index the surfaces show. */
export function activeSearch(bar: FindBar, revealSearch: RevealSearch | null, documentId: Id): { query: string; wantedIndex: number } {
  if (bar.open) return { query: bar.query, wantedIndex: bar.index };
  if (revealSearch?.documentId === documentId) return { query: revealSearch.query, wantedIndex: revealSearch.ordinal };
  return { query: "", wantedIndex: 0 };
}

/** The wanted index clamped to the matches there are (0 without matches). */
export function currentMatch(wantedIndex: number, count: number): number {
  return count === 0 ? 0 : Math.min(Math.max(wantedIndex, 0), count - 1);
}

/** Prev and Next go round; null without matches. */
export function stepMatch(current: number, delta: number, count: number): number | null {
  if (count === 0) return null;
  return (((current + delta) % count) + count) % count;
}

export type FindStatus = { kind: "ready" } | { kind: "none" } | { kind: "at"; text: string };

/** "Ready" for a blank query, "No matches", or the current match's number of all. */
export function findStatus(query: string, count: number, current: number): FindStatus {
  if (!query.trim()) return { kind: "ready" };
  if (count === 0) return { kind: "none" };
  return { kind: "at", text: `${current + 1} / ${count}` };
}

/**
 * Enter in the replace field: with Shift, or with nothing to put in, it moves like the find
 * field; otherwise it replaces the current match and the writer keeps typing in the field.
 */
export function replaceFieldEnter(shiftKey: boolean, replacement: string): { step: 1 | -1 } | "replace" {
  if (shiftKey || !replacement) return { step: shiftKey ? -1 : 1 };
  return "replace";
}
