// Our own Markdown writer. It writes the form the text surfaces edit and the reader takes back, so
// every choice here is made so that reading the result gives the same tree again: escapes for
// text that Markdown would read as syntax, HTML forms where Markdown delimiters cannot express a
// mark boundary, and fences longer than any backtick run in the code.

import { clampHeadingLevel, isFootnote, type ContentMark, type ContentNode } from "./document_content";
import { codeSpansClose, embedNoteComments, type NoteComment } from "./note_comments";

type FootnoteTable = {
  definitions: { label: string; body: string }[];
  labelsById: Map<string, string>;
};

type InlineItem = { node: ContentNode; marks: ContentMark[] };
// `edgeBreaks`: hard breaks before the first or after the last text of the block, where Markdown
// would read the two-space form as nothing, so they are written as HTML.
type InlineContext = { footnotes: FootnoteTable; heading: boolean; edgeBreaks: Set<ContentNode> };

const MARK_ORDER = ["link", "bold", "code", "italic", "strike", "underline", "highlight", "subscript", "superscript"];
// Markdown delimiters, and the tag written instead where the delimiters would not be read back.
const DELIMITERS: Record<string, { md: string; tag: string }> = {
  bold: { md: "**", tag: "strong" },
  italic: { md: "*", tag: "em" },
  strike: { md: "~~", tag: "s" },
  highlight: { md: "==", tag: "mark" },
};
// Marks without Markdown syntax; the content between the tags is still Markdown.
const TAGS: Record<string, string> = { underline: "u", superscript: "sup", subscript: "sub" };
const LINE_END = "\n";

export function serializeDocumentMarkdown(tree: ContentNode, notes: NoteComment[] = []): string {
  const footnotes: FootnoteTable = { definitions: [], labelsById: new Map() };
  const body = writeBlocks(tree.content, footnotes).join("\n\n").trimEnd();
  let markdown = body;
  if (footnotes.definitions.length > 0) {
    const lines = footnotes.definitions.map(
      ({ label, body: text }) => `[^${label}]: ${escapeMarkdownLineStarts(escapeMarkdownText(text.trim()))}`,
    );
    markdown = body ? `${body}\n\n${lines.join("\n")}` : lines.join("\n");
  }
  return embedNoteComments(markdown, notes);
}

/**
 * The start of a long document's Markdown: its first blocks, at least `length` characters of them,
 * written as `serializeDocumentMarkdown` starts, so a text surface can show them while the rest is
 * still to be written (`continues`: the tree holds only the document's first blocks). Null for a
 * document with nothing past that length, and where the start could place a note where the whole
 * does not: notes are placed outside code spans, and a backtick in the start that opens a span only
 * the rest closes would make that stretch code in the whole.
 */
export function documentMarkdownHead(
  tree: ContentNode,
  notes: NoteComment[],
  length: number,
  { continues = false }: { /** The tree is the start of a longer one. */ continues?: boolean } = {},
): string | null {
  const footnotes: FootnoteTable = { definitions: [], labelsById: new Map() };
  const write = blockWriter(footnotes);
  const nodes = tree.content ?? [];
  const blocks: string[] = [];
  let written = 0;
  while (blocks.length < nodes.length && written < length) {
    const block = write(nodes[blocks.length]);
    blocks.push(block);
    written += block.length + 2;
  }
  // Empty paragraphs write nothing, and the whole text drops the blank lines they leave at its end.
  if (!continues && !nodes.slice(blocks.length).some((node) => node.type !== "paragraph" || node.content?.length)) return null;
  while (blocks.length > 0 && !blocks[blocks.length - 1]) blocks.pop();
  const head = blocks.join("\n\n");
  if (!head || (notes.length > 0 && !codeSpansClose(head))) return null;
  return embedNoteComments(head, notes, { appendUnplaced: false });
}

export function escapeMarkdownText(text: string): string {
  return text.replace(/[\\`*_[\]~]/g, "\\$&");
}

// A manuscript is mostly text without any of these, and such a text is written as it is.
const READABLE_SYNTAX = /[\\`*_[\]~<&=]/;
const CHARACTER_REFERENCE = /#\d+;|#[xX][0-9a-fA-F]+;|[A-Za-z][A-Za-z0-9]*;/y;

// Text that the reader would otherwise take for Markdown, HTML, a character reference or a
// highlight. One scan of the text: a long manuscript has a few hundred thousand text nodes.
function escapeReadableSyntax(text: string): string {
  let written = text;
  if (READABLE_SYNTAX.test(text)) {
    written = "";
    let from = 0;
    for (let i = 0; i < text.length; i += 1) {
      if (!escapedAt(text, i)) continue;
      written += `${text.slice(from, i)}\\`;
      from = i;
    }
    written += text.slice(from);
  }
  // A "!" that ends a text would make a link after it an image.
  return written.endsWith("!") ? `${written.slice(0, -1)}\\!` : written;
}

function escapedAt(text: string, i: number): boolean {
  switch (text[i]) {
    case "\\":
    case "`":
    case "*":
    case "_":
    case "[":
    case "]":
    case "~":
      return true;
    case "<":
      // The start of a tag, a closing tag, a comment or a declaration.
      return /[A-Za-z/!?]/.test(text[i + 1] ?? "");
    case "&":
      CHARACTER_REFERENCE.lastIndex = i + 1;
      return CHARACTER_REFERENCE.test(text);
    case "=":
      return text[i - 1] === "=" || text[i + 1] === "=";
    default:
      return false;
  }
}

/** The first character `escapeReadableSyntax` writes for a text starting with `first`. */
function firstWritten(first: string): string {
  return first && "\\`*_[]~!".includes(first) ? "\\" : first;
}

export function escapeMarkdownLineStarts(text: string): string {
  return text.includes("\n") ? text.split("\n").map(escapeLineStart).join("\n") : escapeLineStart(text);
}

// Every rule starts with up to three spaces and one of these characters, and at most one rule
// applies (the backslash it writes is no rule's start).
const LINE_START_CHARACTERS = "#>-+*_=0123456789|:[";
// The line under a table's first row: cells of dashes with colons, between pipes.
const TABLE_DELIMITER_ROW = /^( {0,3})(?=[|:-][|: \t-]*$)(?=[^\n]*-)(?=[^\n]*[|:])/;

function escapeLineStart(line: string): string {
  let at = 0;
  while (at < 3 && line[at] === " ") at += 1;
  if (!line[at] || !LINE_START_CHARACTERS.includes(line[at])) return line;
  return (
    line
      .replace(/^( {0,3})(#{1,6})(?=\s|$)/, "$1\\$2")
      .replace(/^( {0,3})#(?=\S)/, "$1\\#")
      .replace(/^( {0,3})>/, "$1\\>")
      .replace(/^( {0,3})([-+])(?=\s|$)/, "$1\\$2")
      .replace(/^( {0,3}\d+)([.)])(?=\s|$)/, "$1\\$2")
      .replace(/^( {0,3})([-*_])(?=(?:[ \t]*\2){2,}[ \t]*$)/, "$1\\$2")
      // A lone run of "=" or "-" under a line would turn that line into a heading.
      .replace(/^( {0,3})([=-])(?=\2*[ \t]*$)/, "$1\\$2")
      .replace(TABLE_DELIMITER_ROW, "$1\\")
      // A footnote reference and a colon would make the line its definition.
      .replace(/^( {0,3}\[\^[^\]\n]+\]):/, "$1\\:")
  );
}

function writeBlocks(nodes: ContentNode[] | undefined, footnotes: FootnoteTable): string[] {
  return (nodes ?? []).map(blockWriter(footnotes));
}

// A list right after another of its kind would continue it, blank lines (empty paragraphs)
// between them too; the second one takes the other bullet ("*") or the other number delimiter
// (")"), which Markdown reads as a new list. A block's form depends on those before it only.
function blockWriter(footnotes: FootnoteTable): (node: ContentNode) => string {
  let alternate = false;
  let previous: string | null = null;
  return (node) => {
    const list = node.type === "bulletList" || node.type === "orderedList";
    const shows = node.type !== "paragraph" || Boolean(node.content?.length);
    if (list) alternate = previous === node.type ? !alternate : false;
    if (shows) previous = node.type;
    return writeBlock(node, footnotes, list && alternate);
  };
}

function writeBlock(node: ContentNode, footnotes: FootnoteTable, alternate = false): string {
  const children = () => writeBlocks(node.content, footnotes);
  switch (node.type) {
    case "paragraph":
      return aligned(node, escapeMarkdownLineStarts(writeInline(node.content, footnotes, false)));
    case "heading": {
      const level = clampHeadingLevel(node.attrs?.level);
      const text = writeInline(node.content, footnotes, true).replace(/(^|[ \t])(#+[ \t]*)$/, "$1\\$2");
      return aligned(node, `${"#".repeat(level)} ${text}`);
    }
    case "blockquote":
      return prefixLines(containedBlocks(node, footnotes).join("\n\n"), "> ");
    case "bulletList":
      return (node.content ?? []).map((item) => writeListItem(item, alternate ? "* " : "- ", footnotes)).join("\n");
    case "orderedList": {
      const start = Number(node.attrs?.start ?? 1);
      const first = Number.isFinite(start) ? start : 1;
      const delimiter = alternate ? ")" : ".";
      return (node.content ?? []).map((item, i) => writeListItem(item, `${first + i}${delimiter} `, footnotes)).join("\n");
    }
    case "codeBlock":
      return writeCodeBlock(node);
    case "pageBreak":
      return node.attrs?.kind === "section" ? "<!-- quorvel-section-break -->" : "<!-- quorvel-page-break -->";
    case "horizontalRule":
      return "---";
    default:
      return writeInline(node.content, footnotes, false);
  }
}

function aligned(node: ContentNode, block: string): string {
  const align = node.attrs?.textAlign;
  if (typeof align !== "string" || align === "left") return block;
  return `<div style="text-align: ${align}">\n${block || EMPTY_PARAGRAPH}\n</div>`;
}

function prefixLines(text: string, prefix: string): string {
  return text
    .split("\n")
    .map((line) => prefix + line)
    .join("\n");
}

// The written form of an empty paragraph where blank lines cannot stand for it.
const EMPTY_PARAGRAPH = "&nbsp;";

/**
 * The blocks of a list item or quotation. Blank lines stand for empty paragraphs, but not at the
 * start of an item, where the next block would become its first, nor at the end, where the text
 * may end; there an empty paragraph is written as a no-break space, which reads as one.
 */
function containedBlocks(node: ContentNode, footnotes: FootnoteTable): string[] {
  const blocks = writeBlocks(node.content, footnotes);
  const content = node.content ?? [];
  const empty = (i: number) => blocks[i] === "" && content[i]?.type === "paragraph";
  if (blocks.length > 1 && empty(0) && node.type === "listItem") blocks[0] = EMPTY_PARAGRAPH;
  if (blocks.length > 1 && empty(blocks.length - 1)) blocks[blocks.length - 1] = EMPTY_PARAGRAPH;
  return blocks;
}

function writeListItem(item: ContentNode, marker: string, footnotes: FootnoteTable): string {
  const text = containedBlocks(item, footnotes).join("\n\n");
  // Later lines stand under the first one's text: less indented, Markdown ends the item there.
  const indent = " ".repeat(marker.length);
  return text
    .split("\n")
    .map((line, i) => (i === 0 ? marker + line : indent + line))
    .join("\n");
}

function longestRun(text: string, char: string): number {
  let longest = 0;
  let current = 0;
  for (const c of text) {
    current = c === char ? current + 1 : 0;
    if (current > longest) longest = current;
  }
  return longest;
}

// A backtick fence's language may hold no backtick, so such a language gets a tilde fence; either
// fence is longer than any run of its character in the code. Backslashes before punctuation in
// the language are escapes to Markdown, so they are doubled.
function writeCodeBlock(node: ContentNode): string {
  const code = (node.content ?? []).map((child) => child.text ?? "").join("");
  const language = typeof node.attrs?.language === "string" ? node.attrs.language.replace(/\\(?=[!-/:-@[-`{-~])/g, "\\\\") : "";
  const char = language.includes("`") ? "~" : "`";
  const run = longestRun(code, char);
  const fence = char.repeat(run >= 3 ? run + 1 : 3);
  return `${fence}${language}\n${code}\n${fence}`;
}

function rankOf(mark: ContentMark): number {
  const rank = MARK_ORDER.indexOf(mark.type);
  return rank < 0 ? MARK_ORDER.length : rank;
}

function sameMark(a: ContentMark, b: ContentMark): boolean {
  if (a === b) return true;
  if (a.type !== b.type) return false;
  return (a.attrs == null && b.attrs == null) || JSON.stringify(a.attrs ?? null) === JSON.stringify(b.attrs ?? null);
}

function writeInline(content: ContentNode[] | undefined, footnotes: FootnoteTable, heading: boolean): string {
  const nodes = content ?? [];
  const items: InlineItem[] = [];
  let first = nodes.length;
  let last = -1;
  for (let i = 0; i < nodes.length; i += 1) {
    const node = nodes[i];
    const text = node.type === "text";
    items.push({ node, marks: text ? orderedMarks(node.marks) : NO_MARKS });
    if (!text || !node.text) continue;
    if (first > i) first = i;
    last = i;
  }
  const edgeBreaks = new Set<ContentNode>();
  for (let i = 0; i < first; i += 1) if (nodes[i].type === "hardBreak") edgeBreaks.add(nodes[i]);
  for (let i = last + 1; i < nodes.length; i += 1) if (nodes[i].type === "hardBreak") edgeBreaks.add(nodes[i]);
  return writeSequence(items, { footnotes, heading, edgeBreaks }, LINE_END, LINE_END);
}

const NO_MARKS: ContentMark[] = [];

function orderedMarks(marks: ContentMark[] | undefined): ContentMark[] {
  if (!marks || marks.length === 0) return NO_MARKS;
  return marks.length === 1 ? marks : [...marks].sort((a, b) => rankOf(a) - rankOf(b));
}

const isSpace = (c: string) => /\s/.test(c);
// Markdown with strikethrough does not count "~" as punctuation beside an emphasis delimiter.
const isPunctuation = (c: string) => c !== "~" && /[\p{P}\p{S}]/u.test(c);

// Each mark is written once around the longest stretch of neighbouring text nodes that carry it, so
// "**a *b***" stays one bold span; atoms (breaks, footnotes) end every stretch.
function writeSequence(items: InlineItem[], context: InlineContext, before: string, after: string): string {
  let out = "";
  // The last character written so far, kept aside: reading it from the growing text would make
  // the engine flatten that text at every node.
  let previous = before;
  let i = 0;
  while (i < items.length) {
    const item = items[i];
    const wrapping = item.marks.length === 0 ? NO_MARKS : item.marks.filter((mark) => mark.type !== "code");
    if (wrapping.length === 0) {
      const piece = writeLeaf(item, context, previous === LINE_END, nextCharacter(items, i + 1, context, after) === LINE_END);
      out += piece;
      if (piece) previous = lastWritten(piece);
      i += 1;
      continue;
    }
    // The mark reaching furthest goes outside; between equals, the later one in schema order, so a
    // single text node is written with its marks nested in their order (link innermost).
    let best = wrapping[0];
    let end = i;
    for (const mark of wrapping) {
      let j = i + 1;
      while (j < items.length && items[j].node.type === "text" && items[j].marks.some((m) => sameMark(m, mark))) j += 1;
      if (j >= end) {
        best = mark;
        end = j;
      }
    }
    const inner = items.slice(i, end).map((it) => ({ ...it, marks: it.marks.filter((m) => !sameMark(m, best)) }));
    const piece = wrapMark(best, inner, context, previous, nextCharacter(items, end, context, after));
    out += piece;
    if (piece) previous = lastWritten(piece);
    i = end;
  }
  return out;
}

const OPENING_RANK = new Map([
  ["bold", 0],
  ["italic", 0],
  ["strike", 1],
  ["highlight", 2],
  ["link", 3],
]);
const OPENINGS = ["*", "~", "=", "["];

// The first character the item at `index` will write, close enough for Markdown's flanking rules.
function nextCharacter(items: InlineItem[], index: number, context: InlineContext, after: string): string {
  const item = items[index];
  if (!item) return after;
  if (item.node.type === "hardBreak") return context.heading || context.edgeBreaks.has(item.node) ? "<" : LINE_END;
  if (item.node.type !== "text") return "[";
  if (item.marks.length > 0) {
    // The outermost delimiter the marks can write, in the order they are tried.
    let first = 5;
    let codeOnly = true;
    for (const { type } of item.marks) {
      const rank = OPENING_RANK.get(type) ?? 4;
      if (rank < first) first = rank;
      if (type !== "code") codeOnly = false;
    }
    return first < 4 ? OPENINGS[first] : codeOnly ? "`" : "<";
  }
  return firstWritten((item.node.text ?? "")[0] ?? "");
}

function writeLeaf(item: InlineItem, context: InlineContext, atLineStart: boolean, atLineEnd: boolean): string {
  const { node } = item;
  // A heading is one line, so its breaks are written as HTML, like those at a block's edges.
  if (node.type === "hardBreak") return context.heading || context.edgeBreaks.has(node) ? "<br>" : "  \n";
  if (node.type === "footnoteReference") return writeFootnoteReference(node, context.footnotes);
  if (node.type !== "text") return "";
  const text = node.text ?? "";
  if (item.marks.some((mark) => mark.type === "code")) return writeCode(text);
  // A heading is one line: a line end in its text is written as the space it shows as.
  let written = escapeReadableSyntax(context.heading && text.includes("\n") ? text.replace(/\n/g, " ") : text);
  // Markdown drops the spaces that open or close a line (and reads four as code), so they are
  // written as character references.
  if (atLineStart && isBlank(written[0])) written = characterReference(written[0]) + written.slice(1);
  if (atLineEnd && isBlank(written[written.length - 1])) written = written.slice(0, -1) + characterReference(written[written.length - 1]);
  return written;
}

const isBlank = (c: string | undefined) => c === " " || c === "\t";
const characterReference = (c: string) => (c === " " ? "&#32;" : "&#9;");

function writeCode(text: string): string {
  const ticks = "`".repeat(longestRun(text, "`") + 1);
  // Markdown takes one space off each end of a code span that has one at both ends and is not all
  // spaces, so such text gets one more at each end, as text that touches the backticks does.
  const edges = text.startsWith("`") || text.endsWith("`") || (text.startsWith(" ") && text.endsWith(" "));
  const pad = edges && text.trim() ? " " : "";
  return `${ticks}${pad}${text}${pad}${ticks}`;
}

// Footnotes are numbered in order of first appearance. Stored labels may repeat (a copied
// reference, stale labels) and two footnotes sharing a label would share one definition line, so
// one body would overwrite the other; numbering also makes a second trip write the same text.
function writeFootnoteReference(node: ContentNode, footnotes: FootnoteTable): string {
  if (!isFootnote(node)) return "";
  const id = node.attrs!.id as string;
  let label = footnotes.labelsById.get(id);
  if (label === undefined) {
    label = String(footnotes.definitions.length + 1);
    footnotes.labelsById.set(id, label);
    footnotes.definitions.push({ label, body: node.attrs!.body as string });
  }
  return `[^${label}]`;
}

function wrapMark(mark: ContentMark, inner: InlineItem[], context: InlineContext, previous: string, next: string): string {
  if (mark.type === "link") return writeLink(mark, inner, context);
  const delimiter = DELIMITERS[mark.type];
  if (delimiter) {
    const md = delimiter.md;
    const text = writeSequence(inner, context, md[0], md[0]);
    const plainEdges = [inner[0], inner[inner.length - 1]].map((item) => item.marks.length === 0);
    if (delimitersHold(mark.type, md[0], text, previous, next, plainEdges)) return md + text + md;
    return `<${delimiter.tag}>${writeSequence(inner, context, ">", "<")}</${delimiter.tag}>`;
  }
  const tag = TAGS[mark.type];
  if (tag) return `<${tag}>${writeSequence(inner, context, ">", "<")}</${tag}>`;
  return writeSequence(inner, context, previous, next);
}

const WORDLIKE = /[\p{L}\p{N}]/u;
// Stands for an escaped character before a mark: Markdown's flanking rules do not take it as the
// punctuation it shows, so no delimiter is written after it.
const ESCAPED = "\\";
const lastWritten = (piece: string) => (piece.length > 1 && piece[piece.length - 2] === "\\" ? ESCAPED : piece[piece.length - 1]);

// Whether Markdown will read the delimiters around `text` as this mark. Markdown's flanking rules
// leave many edge cases to the parser, so the delimiters are used only where the reading is
// certain: the text itself starts and ends with a letter or digit (markup of a nested mark is
// judged by the flanking rules, a nested tag is not), no space touches a delimiter, and no neighbour repeats the
// delimiter character (which would merge the runs). Anything else is written as a tag.
function delimitersHold(type: string, char: string, text: string, previous: string, next: string, plainEdges: boolean[]): boolean {
  if (!text || previous === char || next === char || previous === ESCAPED) return false;
  const first = text[0];
  const last = text[text.length - 1];
  if (isSpace(first) || isSpace(last) || first === "<" || last === ">") return false;
  if (type === "highlight" && text.includes("=")) return false;
  if (plainEdges[0] && !WORDLIKE.test(first)) return false;
  if (plainEdges[1] && !WORDLIKE.test(last)) return false;
  const opens = !isPunctuation(first) || isSpace(previous) || isPunctuation(previous);
  const closes = !isPunctuation(last) || isSpace(next) || isPunctuation(next);
  return opens && closes;
}

function writeLink(mark: ContentMark, inner: InlineItem[], context: InlineContext): string {
  const href = mark.attrs?.href;
  if (typeof href !== "string") return writeSequence(inner, context, "", "");
  const title = typeof mark.attrs?.title === "string" && mark.attrs.title ? mark.attrs.title : null;
  // A link text starting with "^" would read as a footnote reference.
  const text = writeSequence(inner, context, "[", "]").replace(/^\^/, "\\^");
  const destination = /[\s<>]/.test(href) ? `<${href.replace(/[<>\\]/g, "\\$&")}>` : href.replace(/[()\\]/g, "\\$&");
  const titlePart = title ? ` "${title.replace(/["\\]/g, "\\$&")}"` : "";
  return `[${text}](${destination}${titlePart})`;
}
