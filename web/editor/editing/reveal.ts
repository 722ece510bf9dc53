// Revealing a passage when the workspace asks (`RevealRequest`): a request with a query becomes a
// search shown without the find bar; one with an excerpt is looked for on the current surface once
// per animation frame, since the text it quotes may not be laid out yet when the request arrives.
// Frames, timers and the selection itself are handed in, so the rules run without a page.
import type { Id } from "@/api/model";
import type { RevealSearch } from "./find";

export type RevealRequest = {
  key: string | number;
  documentId: Id;
  excerpt?: string | null;
  hold?: boolean;
  query?: string | null;
  ordinal?: number | null;
  caseSensitive?: boolean;
  onComplete?: (found: boolean) => void;
};

/** The first try and eight retries, one per frame. */
export const revealTries = 9;
/** How long a revealed excerpt stays selected, unless the request holds it. */
export const revealClearMs = 1800;

export type RevealPlan = { kind: "search"; search: RevealSearch } | { kind: "excerpt"; excerpt: string; hold: boolean };

/** What a request asks of the open document; null when it is for another one or asks nothing. */
export function planReveal(request: RevealRequest | null | undefined, documentId: Id): RevealPlan | null {
  if (!request || request.documentId !== documentId) return null;
  // Matching is case-insensitive whatever the request says: the find matches are.
  if (request.query?.trim()) return { kind: "search", search: { documentId, query: request.query, ordinal: request.ordinal ?? 0 } };
  const excerpt = request.excerpt?.trim();
  return excerpt ? { kind: "excerpt", excerpt, hold: !!request.hold } : null;
}

export interface RevealDeps {
  requestFrame(run: () => void): number;
  cancelFrame(frame: number): void;
  setTimer(run: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimer(timer: ReturnType<typeof setTimeout>): void;
  /** Selects the excerpt on the current surface; false when the text does not hold it (yet). */
  select(excerpt: string): boolean;
  clearSelection(): void;
}

/** One editor's excerpt reveals: at most one looking for its excerpt, at most one selection to clear. */
export class ExcerptReveal {
  private frame: number | null = null;
  private clearing: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly deps: RevealDeps) {}

  /** Looks for the excerpt from the next frame on and reports the outcome once. */
  start(excerpt: string, hold: boolean, complete?: (found: boolean) => void): void {
    this.stop();
    // The new selection must not be cleared by the timer of the one before.
    this.cancelClearing();
    let tries = 0;
    const attempt = () => {
      this.frame = null;
      tries += 1;
      if (this.deps.select(excerpt)) {
        complete?.(true);
        if (!hold) this.clearing = this.deps.setTimer(() => this.deps.clearSelection(), revealClearMs);
        return;
      }
      if (tries >= revealTries) {
        complete?.(false);
        return;
      }
      this.frame = this.deps.requestFrame(attempt);
    };
    this.frame = this.deps.requestFrame(attempt);
  }

  /** Stops looking (a new request, or the request's document closed); its outcome is never reported. */
  stop(): void {
    if (this.frame !== null) this.deps.cancelFrame(this.frame);
    this.frame = null;
  }

  cancelClearing(): void {
    if (this.clearing !== null) this.deps.clearTimer(this.clearing);
    this.clearing = null;
  }
}

/**
 * A reveal search shows its match while the bar is closed once per search and surface. The
 * matches follow every edit, and revealing again on each would take the caret (on "hybrid" the
 * selection) away from the writer mid-word.
 */
export class RevealedSearches {
  private last: { search: RevealSearch; surface: string } | null = null;

  isShown(search: RevealSearch, surface: string): boolean {
    return this.last?.search === search && this.last.surface === surface;
  }

  markShown(search: RevealSearch, surface: string): void {
    this.last = { search, surface };
  }
}
