// Notes (annotations held by the service) shown in the Markdown form as one-line HTML comments
// after the passage they quote. They are only shown: the reader strips them before parsing.

import { fencedLineFlags, splitMarkdownLines, type MarkdownLines } from "./document_content";

export type NoteComment = { id: string; body: string; quote: string };

// A "<" after a backslash is text the writer escaped (a writer typed the comment's characters), not
// a comment.
// A comment ends at its first "-->": a line of two notes with text between is no note line.
const NOTE_INLINE = / ?(?<!\\)<!--[ \t]*quorvel-note:(?:(?!-->)[^\n])*-->/g;
const NOTE_LINE = /^[ \t]*(?:<!--[ \t]*quorvel-note:(?:(?!-->)[^\n])*-->[ \t]*)+$/;
const NOTE_ANYWHERE = /(?<!\\)<!--[ \t]*quorvel-note:(?:(?!-->)[^\n])*-->/g;

export function escapeNoteBody(body: string): string {
  return body.replace(/-->/g, "--&gt;").replace(/\s+/g, " ").trim();
}

export function noteComment(id: string, body: string): string {
  return `<!-- quorvel-note:${id} ${escapeNoteBody(body)} -->`;
}

type Range = [number, number];

/** Character ranges of fenced code blocks, fence lines included. */
export function fencedRanges(markdown: string): Range[] {
  // A fence is a run of three backticks or tildes: a text without one has no fenced code.
  if (!markdown.includes("```") && !markdown.includes("~~~")) return [];
  const lines = markdown.split("\n");
  const flags = fencedLineFlags(lines);
  const ranges: Range[] = [];
  let offset = 0;
  lines.forEach((line, i) => {
    const end = offset + line.length + 1;
    if (flags[i]) {
      const last = ranges[ranges.length - 1];
      if (last && last[1] === offset) last[1] = end;
      else ranges.push([offset, end]);
    }
    offset = end;
  });
  return ranges;
}

// Whether the character at `at` follows an odd run of backslashes.
function escaped(text: string, at: number): boolean {
  let backslashes = 0;
  while (text[at - 1 - backslashes] === "\\") backslashes += 1;
  return backslashes % 2 === 1;
}

/**
 * Character ranges of the code spans in a text (backticks included): a run of backticks opens one,
 * and the next run of the same length closes it. A comment there is the code's text.
 */
export function codeSpanRanges(text: string): Range[] {
  return codeSpans(text).ranges;
}

/**
 * Whether every run of backticks that opens a code span in the text also closes in it: then any
 * text that goes on from this one has this one's code spans where the two agree.
 */
export function codeSpansClose(text: string): boolean {
  return !codeSpans(text).unclosed;
}

function codeSpans(text: string): { ranges: Range[]; unclosed: boolean } {
  if (!text.includes("`")) return { ranges: [], unclosed: false };
  // Each run of backticks, and where it would open a span: a backslash before it escapes its first
  // backtick (outside code; inside, a backslash is text, so a run closes whole).
  const runs: { at: number; opensAt: number; end: number }[] = [];
  for (let at = text.indexOf("`"); at >= 0;) {
    let end = at;
    while (text[end] === "`") end += 1;
    runs.push({ at, opensAt: escaped(text, at) ? at + 1 : at, end });
    at = text.indexOf("`", end);
  }
  // For each run, the next one that closes a span it opens: a run of the same length.
  const closer = new Array<number>(runs.length).fill(-1);
  const lastOfLength = new Map<number, number>();
  for (let i = runs.length - 1; i >= 0; i -= 1) {
    const { at, opensAt, end } = runs[i];
    if (opensAt < end) closer[i] = lastOfLength.get(end - opensAt) ?? -1;
    lastOfLength.set(end - at, i);
  }
  const ranges: Range[] = [];
  let unclosed = false;
  for (let i = 0; i < runs.length; i += 1) {
    const close = closer[i];
    if (close < 0) {
      if (runs[i].opensAt < runs[i].end) unclosed = true;
      continue;
    }
    ranges.push([runs[i].opensAt, runs[close].end]);
    i = close;
  }
  return { ranges, unclosed };
}

function inRanges(ranges: Range[], start: number, end: number): boolean {
  return ranges.some(([from, to]) => start < to && end > from);
}

const HASH_BASE = 31;
const HASH_LENGTH = 8;

/**
 * Where each quote first occurs in the text (-1 where it does not), in one pass over the text: a
 * long manuscript with many notes was otherwise searched from its start once per note. A rolling
 * hash of a few characters picks the places where a quote may start; only those are compared.
 */
export function firstOccurrences(text: string, quotes: string[]): number[] {
  const found = quotes.map(() => -1);
  const wanted = quotes.flatMap((quote, i) => (quote ? [i] : []));
  if (wanted.length === 0) return found;
  const k = wanted.reduce((shortest, i) => Math.min(shortest, quotes[i].length), HASH_LENGTH);
  const hashOf = (from: string) => {
    let hash = 0;
    for (let j = 0; j < k; j += 1) hash = (Math.imul(hash, HASH_BASE) + from.charCodeAt(j)) | 0;
    return hash;
  };
  const byHash = new Map<number, number[]>();
  // A bit per hash value folded to 16 bits, so most places are passed over without a map lookup.
  const seen = new Uint32Array(2048);
  for (const i of wanted) {
    const hash = hashOf(quotes[i]);
    byHash.set(hash, [...(byHash.get(hash) ?? []), i]);
    seen[(hash & 0xffff) >>> 5] |= 1 << (hash & 31);
  }
  let outer = 1;
  for (let j = 1; j < k; j += 1) outer = Math.imul(outer, HASH_BASE);
  let remaining = wanted.length;
  let hash = hashOf(text);
  for (let at = 0; at + k <= text.length && remaining > 0; at += 1) {
    if (seen[(hash & 0xffff) >>> 5] & (1 << (hash & 31))) {
      for (const i of byHash.get(hash) ?? []) {
        if (found[i] >= 0 || !text.startsWith(quotes[i], at)) continue;
        found[i] = at;
        remaining -= 1;
      }
    }
    hash = (Math.imul(hash - Math.imul(text.charCodeAt(at), outer), HASH_BASE) + text.charCodeAt(at + k)) | 0;
  }
  return found;
}

// A quote is looked up outside fenced code (a comment there would stay in the code), outside the
// comments already in the text (a comment inside another would cut it short) and not across a
// place where an earlier note's comment goes (there the quote no longer reads as one passage).
// `first` is where the quote first occurs.
function findQuote(markdown: string, quote: string, first: number, protectedRanges: Range[], insertions: number[]): number {
  for (let at = first; at >= 0; at = markdown.indexOf(quote, at + 1)) {
    const end = at + quote.length;
    if (inRanges(protectedRanges, at, end)) continue;
    if (insertions.some((point) => point > at && point < end)) continue;
    return at;
  }
  return -1;
}

/**
 * Notes are placed one after the other, each in the text as the earlier ones left it; the places
 * are found in the original text and the comments written in one pass, so a long manuscript is
 * not copied once per note. A note whose passage is not found goes at the end, unless the text is
 * only the start of one (`appendUnplaced` false): its passage may be further on.
 */
export function embedNoteComments(markdown: string, notes: NoteComment[], { appendUnplaced = true } = {}): string {
  if (notes.length === 0) return markdown;
  const ranges: Range[] = [...fencedRanges(markdown), ...codeSpanRanges(markdown)];
  if (markdown.includes("quorvel-note:"))
    for (const match of markdown.matchAll(NOTE_ANYWHERE)) ranges.push([match.index!, match.index! + match[0].length]);
  const placed: { at: number; order: number; comment: string }[] = [];
  const appended: string[] = [];
  const quotes = notes.map((note) => note.quote.trim());
  const firsts = firstOccurrences(markdown, quotes);
  notes.forEach((note, order) => {
    const comment = noteComment(note.id, note.body);
    const quote = quotes[order];
    const at = quote
      ? findQuote(
          markdown,
          quote,
          firsts[order],
          ranges,
          placed.map((p) => p.at),
        )
      : -1;
    if (at < 0) appended.push(comment);
    else placed.push({ at: at + quote.length, order, comment });
  });
  // A later note placed at the same point as an earlier one comes first, as if inserted after it.
  placed.sort((a, b) => a.at - b.at || b.order - a.order);
  let text = "";
  let from = 0;
  for (const { at, comment } of placed) {
    text += `${markdown.slice(from, at)} ${comment}`;
    from = at;
  }
  text += markdown.slice(from);
  return appendUnplaced ? appended.reduce((result, comment) => `${result}\n\n${comment}`, text) : text;
}

/** The note-stripping step over lines already split, for a reader that runs several such steps. */
export function stripNoteLines({ lines, fenced }: MarkdownLines): MarkdownLines {
  const kept: MarkdownLines = { lines: [], fenced: [] };
  lines.forEach((line, i) => {
    if (!fenced[i] && line.includes("quorvel-note:")) {
      if (NOTE_LINE.test(line)) return;
      const code = codeSpanRanges(line);
      line = line.replace(NOTE_INLINE, (comment, at: number) => (inRanges(code, at, at + comment.length) ? comment : ""));
    }
    kept.lines.push(line);
    kept.fenced.push(fenced[i]);
  });
  return kept;
}

export function stripNoteComments(markdown: string): string {
  if (!markdown.includes("quorvel-note:")) return markdown;
  return stripNoteLines(splitMarkdownLines(markdown)).lines.join("\n");
}

export function rewriteNoteComment(markdown: string, id: string, body: string): string {
  const lines = markdown.split("\n");
  const fenced = fencedLineFlags(lines);
  const key = `quorvel-note:${id}`;
  for (let i = 0; i < lines.length; i += 1) {
    if (fenced[i]) continue;
    const line = lines[i];
    for (let at = line.indexOf(key); at >= 0; at = line.indexOf(key, at + 1)) {
      const rest = line.slice(at + key.length);
      // "quorvel-note:a" must not find the comment of the note "ab".
      if (!/^(?:[ \t]|-->)/.test(rest)) continue;
      const open = line.lastIndexOf("<!--", at);
      const close = line.indexOf("-->", at + key.length);
      if (open < 0 || close < 0) continue;
      lines[i] = line.slice(0, open) + noteComment(id, body) + line.slice(close + 3);
      return lines.join("\n");
    }
  }
  return markdown;
}
