// Which edits need a new render of the editing view for find. A render while the formatted
// surface has the focus costs a walk over the whole text before the caret (React saves the
// selection around each commit), and on a long manuscript more than the keystroke itself; so
// typing re-renders only when the number of matches the find bar shows may have changed. The
// highlights follow the edit by themselves, and the find commands take the matches as they are.
import type { Node as PmNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { highlightFollowsChange } from "../extensions/search_highlight";
import { richTextMatches } from "../surfaces/editor_find";
import { trackMatches, type TextRange, type TrackedMatches } from "../surfaces/hybrid_text";

import type { Surface } from "./surface_switch";

export class FindMatchTracking {
  /** The query the surfaces show; set at each render. */
  query = "";
  /** The number of matches the last render showed on the formatted surface. */
  private shownRich: { query: string; count: number } | null = null;
  private markdown: TrackedMatches | null = null;

  /** The formatted surface's matches, remembered as the ones shown. */
  richMatches(doc: PmNode, query: string): TextRange[] {
    const found = richTextMatches(doc, query);
    this.shownRich = { query, count: found.length };
    return found;
  }

  /** The text surfaces' matches, updated from the last text's rather than searched again. */
  markdownMatches(text: string, query: string): TextRange[] {
    this.markdown = trackMatches(this.markdown, text, query);
    return this.markdown.matches;
  }

  /** Whether a change of the formatted document may change what find shows. */
  richChangeShows(surface: Surface, doc: PmNode, transactions: readonly Transaction[]): boolean {
    const query = this.query;
    if (!query.trim()) return false;
    const shown = this.shownRich;
    if (surface === "formatted" && shown?.query === query) {
      const { follows, count } = highlightFollowsChange(doc, query, shown.count, transactions);
      if (follows) return false;
      this.shownRich = { query, count };
    }
    return true;
  }

  /**
   * Whether typing on a text surface may change what find shows. The hybrid editor marks its own
   * matches as the text changes, so only a new number of matches counts there; the markup
   * surface's match layer is drawn by the view.
   */
  typingShows(surface: Surface, text: string): boolean {
    const before = this.markdown;
    if (!this.query.trim()) return false;
    if (surface !== "hybrid" || !before) return true;
    this.markdown = trackMatches(before, text, this.query);
    return this.markdown.matches.length !== before.matches.length;
  }
}
