// Text rules of the hybrid surface, kept free of the code editor so they can be checked on their
// own: the minimal change between two texts, the line kinds behind the line styling, the
// formatting commands as text edits, the smart-quote choice and the find matches.

import { matchOffsets } from "../extensions/search_highlight";

export type TextChange = { from: number; to: number; insert: string };
export type TextRange = { from: number; to: number };

const COMPARE_CHUNK = 1024;
const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * The smallest single replacement that turns `current` into `next` (common prefix, then common
 * suffix of the rest), or null when they are equal. Neither end falls between the two halves of a
 * surrogate pair, so an emoji is always replaced whole.
 */
export function minimalChange(current: string, next: string): TextChange | null {
  if (current === next) return null;
  const limit = Math.min(current.length, next.length);
  // Whole stretches are compared first (a native comparison), then single characters: a
  // manuscript is a million characters and the change is a few.
  let prefix = 0;
  while (prefix + COMPARE_CHUNK <= limit && current.slice(prefix, prefix + COMPARE_CHUNK) === next.slice(prefix, prefix + COMPARE_CHUNK)) {
    prefix += COMPARE_CHUNK;
  }
  while (prefix < limit && current.charCodeAt(prefix) === next.charCodeAt(prefix)) prefix += 1;
  if (prefix > 0 && isHighSurrogate(current.charCodeAt(prefix - 1))) prefix -= 1;
  let suffix = 0;
  const room = limit - prefix;
  while (
    suffix + COMPARE_CHUNK <= room &&
    current.slice(current.length - suffix - COMPARE_CHUNK, current.length - suffix) ===
      next.slice(next.length - suffix - COMPARE_CHUNK, next.length - suffix)
  ) {
    suffix += COMPARE_CHUNK;
  }
  while (suffix < room && current.charCodeAt(current.length - 1 - suffix) === next.charCodeAt(next.length - 1 - suffix)) {
    suffix += 1;
  }
  if (suffix > 0 && isLowSurrogate(current.charCodeAt(current.length - suffix))) suffix -= 1;
  return { from: prefix, to: current.length - suffix, insert: next.slice(prefix, next.length - suffix) };
}

export type LineKind = "blank" | "heading" | "quote" | "list" | "paragraph" | "continuation";
export type LineInfo = { kind: LineKind; level: number };

const HEADING = /^\s{0,3}(#{1,6})\s/;
const QUOTE = /^\s*>/;
const LIST = /^\s*(?:[-*+]|\d+[.)])\s/;

/** The kind of one line; `previous` is the line before it with its kind (null for the first line). */
// A manuscript's paragraph is one long line, and every line is classified when the surface opens:
// neither test copies the line or reads more of it than its ends.
const hasText = (line: string) => /\S/.test(line);
const endsWithTwoSpaces = (line: string) => line.charCodeAt(line.length - 1) === 32 && line.charCodeAt(line.length - 2) === 32;

export function classifyLine(line: string, previous: { text: string; info: LineInfo } | null): LineInfo {
  if (!hasText(line)) return { kind: "blank", level: 0 };
  const heading = HEADING.exec(line) ?? /^\s{0,3}(#{1,6})$/.exec(line);
  if (heading) return { kind: "heading", level: heading[1].length };
  if (QUOTE.test(line)) return { kind: "quote", level: 0 };
  if (previous && previous.info.kind !== "blank" && previous.info.kind !== "heading" && endsWithTwoSpaces(previous.text)) {
    return { kind: "continuation", level: 0 };
  }
  if (LIST.test(line)) return { kind: "list", level: 0 };
  return { kind: "paragraph", level: 0 };
}

export function classifyLines(lines: string[]): LineInfo[] {
  const infos: LineInfo[] = [];
  lines.forEach((line, i) => infos.push(classifyLine(line, i > 0 ? { text: lines[i - 1], info: infos[i - 1] } : null)));
  return infos;
}

const sameInfo = (a: LineInfo | undefined, b: LineInfo) => !!a && a.kind === b.kind && a.level === b.level;

/**
 * The line kinds after an edit that replaced the old lines `from` to `oldTo` by the new lines
 * `from` to `newTo` (indexes from 0; `lineText` reads the new text): only those lines are read
 * again, and the lines after them while their kind follows from a changed line before.
 */
export function updateLineInfos(
  infos: LineInfo[],
  change: { from: number; oldTo: number; newTo: number },
  lineCount: number,
  lineText: (index: number) => string,
): LineInfo[] {
  const next = infos.slice(0, change.from);
  const previousOf = (index: number) => (index > 0 ? { text: lineText(index - 1), info: next[index - 1] } : null);
  for (let i = change.from; i <= change.newTo; i += 1) next.push(classifyLine(lineText(i), previousOf(i)));
  let old = change.oldTo + 1;
  for (let i = change.newTo + 1; i < lineCount; i += 1, old += 1) {
    const info = classifyLine(lineText(i), previousOf(i));
    if (sameInfo(infos[old], info)) {
      // From here on every line reads as before.
      for (let k = old; k < infos.length; k += 1) next.push(infos[k]);
      return next;
    }
    next.push(info);
  }
  return next;
}

export type LineStyle = { className: string | null; number: number | null; indent: boolean };

/**
 * The class, number and indent of every line. `caretLine` is the line holding an empty selection
 * (or -1): a blank line under the caret looks like a paragraph, so the writer sees where typing goes.
 */
export function lineStyles(lines: string[], caretLine = -1): LineStyle[] {
  const infos = classifyLines(lines);
  const empty = new Set<number>();
  for (let i = 0; i < infos.length; i += 1) {
    if (infos[i].kind !== "blank") continue;
    let j = i;
    while (j + 1 < infos.length && infos[j + 1].kind === "blank") j += 1;
    for (let k = i + 1; k < j; k += 2) empty.add(k);
    i = j;
  }
  let counter = 0;
  let lastSignificant: LineKind | null = null;
  return infos.map((info, i) => {
    let className: string | null = null;
    if (info.kind === "paragraph") className = "cm-md-paragraph";
    else if (info.kind === "heading") className = "cm-md-heading";
    else if (info.kind === "quote") className = "cm-md-quote";
    else if (info.kind === "continuation") className = "cm-md-continuation";
    else if (info.kind === "blank") {
      className = i === caretLine ? "cm-md-paragraph" : empty.has(i) ? "cm-md-empty" : "cm-md-blank";
    }
    const numbered = info.kind === "paragraph" || (info.kind === "heading" && info.level <= 3);
    const number = numbered ? (counter += 1) : null;
    const indent = className === "cm-md-paragraph" && lastSignificant !== "heading";
    if (className !== "cm-md-blank") lastSignificant = info.kind === "blank" ? "paragraph" : info.kind;
    return { className, number, indent };
  });
}

/**
 * The styles of the lines `first` to `last` alone, as `lineStyles` gives them for the whole text:
 * what they need from the lines before (the numbers so far, the nearest line that is not an
 * ordinary blank line, where a run of blank lines starts and ends) is read from the kinds.
 */
export function lineStylesBetween(infos: LineInfo[], first: number, last: number, caretLine = -1): LineStyle[] {
  const numbered = (info: LineInfo) => info.kind === "paragraph" || (info.kind === "heading" && info.level <= 3);
  // Start at the beginning of a blank run, so its empty lines come out as in a whole pass.
  let start = first;
  while (start > 0 && infos[start - 1].kind === "blank") start -= 1;
  let counter = 0;
  for (let i = 0; i < start; i += 1) if (numbered(infos[i])) counter += 1;
  let lastSignificant: LineKind | null = start > 0 ? infos[start - 1].kind : null;
  const styles: LineStyle[] = [];
  let runEnd = -1;
  let runStart = -1;
  for (let i = start; i <= last && i < infos.length; i += 1) {
    const info = infos[i];
    let className: string | null = null;
    if (info.kind === "blank") {
      if (i > runEnd) {
        runStart = i;
        runEnd = i;
        while (runEnd + 1 < infos.length && infos[runEnd + 1].kind === "blank") runEnd += 1;
      }
      const empty = i < runEnd && (i - runStart) % 2 === 1;
      className = empty ? "cm-md-empty" : "cm-md-blank";
    } else if (info.kind === "paragraph") className = "cm-md-paragraph";
    else if (info.kind === "heading") className = "cm-md-heading";
    else if (info.kind === "quote") className = "cm-md-quote";
    else if (info.kind === "continuation") className = "cm-md-continuation";
    const number = numbered(info) ? (counter += 1) : null;
    // A blank line under the caret shows as a paragraph, indented like any other.
    const style =
      i === caretLine && info.kind === "blank"
        ? { className: "cm-md-paragraph", number, indent: lastSignificant !== "heading" }
        : { className, number, indent: className === "cm-md-paragraph" && lastSignificant !== "heading" };
    if (className !== "cm-md-blank") lastSignificant = info.kind === "blank" ? "paragraph" : info.kind;
    if (i >= first) styles.push(style);
  }
  return styles;
}

/** The edit and the new selection of `toggleWrap` on [from, to] of `text`. */
export function toggleWrapEdit(text: string, from: number, to: number, marker: string): { changes: TextChange[]; selection: TextRange } {
  const k = marker.length;
  const single = marker === "*";
  const selected = text.slice(from, to);
  if (
    selected.length >= 2 * k &&
    selected.startsWith(marker) &&
    selected.endsWith(marker) &&
    !(single && (selected.startsWith("**") || selected.endsWith("**")))
  ) {
    const inner = selected.slice(k, selected.length - k);
    return { changes: [{ from, to, insert: inner }], selection: { from, to: from + inner.length } };
  }
  const before = text.slice(from - k, from);
  const after = text.slice(to, to + k);
  if (from >= k && before === marker && after === marker && !(single && (text[from - k - 1] === "*" || text[to + k] === "*"))) {
    return {
      changes: [
        { from: from - k, to: from, insert: "" },
        { from: to, to: to + k, insert: "" },
      ],
      selection: { from: from - k, to: to - k },
    };
  }
  if (from === to) return { changes: [{ from, to, insert: marker + marker }], selection: { from: from + k, to: from + k } };
  return {
    changes: [{ from, to, insert: marker + selected + marker }],
    selection: { from: from + k, to: to + k },
  };
}

type LineSpan = { from: number; text: string };

/** The non-blank lines touched by [from, to]. */
export function touchedLines(text: string, from: number, to: number): LineSpan[] {
  const spans: LineSpan[] = [];
  let start = text.lastIndexOf("\n", from - 1) + 1;
  while (start <= text.length) {
    const end = text.indexOf("\n", start);
    const lineEnd = end < 0 ? text.length : end;
    const line = text.slice(start, lineEnd);
    if (line.trim()) spans.push({ from: start, text: line });
    if (end < 0 || lineEnd >= to) break;
    start = end + 1;
  }
  return spans;
}

const HEADING_PREFIX = /^#{1,6}\s*/;
const NUMBER_PREFIX = /^\d+[.)]\s+/;

export function setHeadingEdits(text: string, from: number, to: number, level: number): TextChange[] {
  return touchedLines(text, from, to).map((line) => {
    const existing = HEADING_PREFIX.exec(line.text);
    const oldLevel = existing ? /^#+/.exec(existing[0])![0].length : 0;
    const prefix = level > 0 && level !== oldLevel ? `${"#".repeat(level)} ` : "";
    return { from: line.from, to: line.from + (existing ? existing[0].length : 0), insert: prefix };
  });
}

export function toggleLinePrefixEdits(text: string, from: number, to: number, prefix: string): TextChange[] {
  const lines = touchedLines(text, from, to);
  const all = lines.length > 0 && lines.every((line) => line.text.startsWith(prefix));
  return lines
    .filter((line) => all || !line.text.startsWith(prefix))
    .map((line) =>
      all ? { from: line.from, to: line.from + prefix.length, insert: "" } : { from: line.from, to: line.from, insert: prefix },
    );
}

export function toggleOrderedListEdits(text: string, from: number, to: number): TextChange[] {
  const lines = touchedLines(text, from, to);
  const all = lines.length > 0 && lines.every((line) => NUMBER_PREFIX.test(line.text));
  return lines.map((line, i) => {
    const existing = NUMBER_PREFIX.exec(line.text);
    const length = existing ? existing[0].length : 0;
    return { from: line.from, to: line.from + length, insert: all ? "" : `${i + 1}. ` };
  });
}

/** The next footnote number: one above the largest numeric reference in the text. */
export function nextFootnoteNumber(text: string): number {
  let largest = 0;
  for (const match of text.matchAll(/\[\^(\d+)\]/g)) largest = Math.max(largest, Number(match[1]));
  return largest + 1;
}

export function insertFootnoteEdits(text: string, from: number, to: number, body: string): { changes: TextChange[]; caret: number } {
  const n = nextFootnoteNumber(text);
  const reference = `[^${n}]`;
  return {
    changes: [
      { from, to, insert: reference },
      { from: text.length, to: text.length, insert: `\n\n[^${n}]: ${body}` },
    ],
    caret: from + reference.length,
  };
}

const OPENS_QUOTE = /[\s([{<"'‘“—–]/;

/** The curly quote for a typed straight quote, given the character before the caret. */
export function smartQuote(quote: '"' | "'", before: string): string {
  const opening = before === "" || OPENS_QUOTE.test(before);
  if (quote === '"') return opening ? "“" : "”";
  return opening ? "‘" : "’";
}

/** Find matches as character ranges: trimmed, case-insensitive, the search resuming after each. */
export function findMatches(text: string, query: string): TextRange[] {
  const needle = query.trim().toLocaleLowerCase();
  if (!needle) return [];
  return matchOffsets(text, needle).map((from) => ({ from, to: from + needle.length }));
}

const SCAN_CHUNK = 4096;

/** The first case-insensitive occurrence of `needle` (already lower-cased) at or after `at`, or -1. */
/** A text read in pieces: a string, or a code editor's document without joining it whole. */
export type TextSource = { readonly length: number; slice(from: number, to: number): string };

function indexOfLowered(text: TextSource, needle: string, at: number): number {
  for (let start = at; start < text.length; start += SCAN_CHUNK) {
    const found = text
      .slice(start, start + SCAN_CHUNK + needle.length - 1)
      .toLocaleLowerCase()
      .indexOf(needle);
    if (found >= 0) return start + found;
  }
  return -1;
}

/** Where the first old match ending after `offset` sits in the list. */
function firstEndingAfter(matches: TextRange[], offset: number): number {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches[middle].to > offset) high = middle;
    else low = middle + 1;
  }
  return low;
}

/**
 * The find matches of `text` after one change (old [from, to] became [from, end]), from the
 * matches before it, without searching the whole text again: the matches before the change stay,
 * the search resumes just before it, and as soon as it meets a match that was there before (moved
 * by the change) the rest are the old ones moved, since the search from there reads the same text.
 */
export function updateMatches(
  matches: TextRange[],
  change: { from: number; to: number; end: number },
  text: TextSource,
  query: string,
): TextRange[] {
  const needle = query.trim().toLocaleLowerCase();
  if (!needle) return [];
  const delta = change.end - change.to;
  const kept = firstEndingAfter(matches, change.from);
  const result = matches.slice(0, kept);
  let old = kept;
  let at = Math.max(kept > 0 ? matches[kept - 1].to : 0, change.from - needle.length + 1);
  for (let found = indexOfLowered(text, needle, at); found >= 0; found = indexOfLowered(text, needle, at)) {
    if (found >= change.end) {
      while (old < matches.length && matches[old].from + delta < found) old += 1;
      if (old < matches.length && matches[old].from + delta === found) {
        for (; old < matches.length; old += 1) result.push({ from: matches[old].from + delta, to: matches[old].to + delta });
        return result;
      }
    }
    result.push({ from: found, to: found + needle.length });
    at = found + needle.length;
  }
  return result;
}

export type TrackedMatches = { text: string; needle: string; matches: TextRange[] };

/** The matches of `text`, updated from the last ones when only the text moved on. */
export function trackMatches(previous: TrackedMatches | null, text: string, query: string): TrackedMatches {
  const needle = query.trim().toLocaleLowerCase();
  if (previous && previous.needle === needle) {
    if (previous.text === text) return previous;
    const change = minimalChange(previous.text, text);
    const matches = change
      ? updateMatches(previous.matches, { from: change.from, to: change.to, end: change.from + change.insert.length }, text, query)
      : previous.matches;
    return { text, needle, matches };
  }
  return { text, needle, matches: findMatches(text, query) };
}

export const NOTE_COMMENT = /<!--\s*quorvel-note:[^>]*-->/g;

/** The note comments of a whole text. */
export function findNoteComments(text: string): TextRange[] {
  if (!text.includes("quorvel-note:")) return [];
  return [...text.matchAll(NOTE_COMMENT)].map((match) => ({ from: match.index!, to: match.index! + match[0].length }));
}

const NOTE_LOOK = 2048;

/**
 * The note comments after one change (old [from, to] became [from, end] of a text of `length`
 * characters, read through `read`), from those before it. A comment ends at the first ">" after
 * its "<!--", so only the stretch from the last "<!--" before the change that no ">" closes, up to
 * the first ">" after the change, can hold a different comment; only that stretch is read again.
 */
export function updateNoteComments(
  notes: TextRange[],
  change: { from: number; to: number; end: number },
  length: number,
  read: (from: number, to: number) => string,
): TextRange[] {
  const delta = change.end - change.to;
  let start = change.from;
  for (let end = change.from; end > 0;) {
    const begin = Math.max(0, end - NOTE_LOOK);
    const chunk = read(begin, Math.min(length, end + 3));
    const open = chunk.lastIndexOf("<!--", end - 1 - begin);
    const close = chunk.lastIndexOf(">", end - 1 - begin);
    if (open > close) start = begin + open;
    if (open >= 0 || close >= 0) break;
    end = begin;
  }
  let stop = length;
  for (let at = change.end; at < length; at += NOTE_LOOK) {
    const found = read(at, Math.min(length, at + NOTE_LOOK)).indexOf(">");
    if (found >= 0) {
      stop = at + found + 1;
      break;
    }
  }
  const moved: TextRange[] = [];
  for (const note of notes) {
    if (note.to <= change.from) moved.push(note);
    else if (note.from >= change.to) moved.push({ from: note.from + delta, to: note.to + delta });
    else {
      // A comment the change cut into is read again whole.
      start = Math.min(start, note.from);
      stop = Math.max(stop, Math.min(length, note.to + delta));
    }
  }
  const found = findNoteComments(read(start, stop)).map((note) => ({ from: note.from + start, to: note.to + start }));
  const before = moved.filter((note) => note.to <= start);
  const after = moved.filter((note) => note.from >= stop);
  return [...before, ...found, ...after];
}

/** The note id of a note comment's text. */
export function noteIdOf(comment: string): string | null {
  return /quorvel-note:([A-Za-z0-9_-]+)/.exec(comment)?.[1] ?? null;
}
