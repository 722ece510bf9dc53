// How the conversation list reads its threads: where a search text occurs in a snippet, and
// the short date beside each thread.

export interface MarkedPiece {
  text: string;
  match: boolean;
}

/** The text cut into plain and matching pieces, case-insensitively, left to right, never overlapping. */
export function highlightMatches(text: string, query: string): MarkedPiece[] {
  const needle = query.toLocaleLowerCase();
  const haystack = text.toLocaleLowerCase();
  // Lower-casing may change a text's length (İ becomes i̇); then no piece can be placed safely.
  if (!needle || haystack.length !== text.length) return [{ text, match: false }];
  const pieces: MarkedPiece[] = [];
  let from = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
    if (at > from) pieces.push({ text: text.slice(from, at), match: false });
    pieces.push({ text: text.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from), match: false });
  return pieces;
}

/** The time for a thread changed today, else the day and short month; empty for no date. */
export function threadDateLabel(value: string, now: Date = new Date(), locale?: string): string {
  const date = new Date(value);
  if (!value || Number.isNaN(date.getTime())) return "";
  const today = date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() && date.getDate() === now.getDate();
  return today
    ? date.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit" })
    : date.toLocaleDateString(locale, { day: "numeric", month: "short" });
}

const shortTitleLength = 120;

/** A title short enough for a question or a button's name; the list itself cuts by width. */
export function shortTitle(title: string): string {
  return title.length > shortTitleLength ? `${title.slice(0, shortTitleLength - 1).trimEnd()}…` : title;
}
