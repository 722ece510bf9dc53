// Reading the Markdown form back into the tree. The text steps here are pure; the text is lexed by
// the rich-text library's Markdown lexer with the editor's own tokenizers (footnote references,
// break lines and aligned blocks), and the tree is built from the tokens by `markdown_tree`.

import type { Editor } from "@tiptap/core";
import {
  documentContentText,
  HEADING_LINE,
  normalizeHeadingLevels,
  splitMarkdownLines,
  type ContentNode,
  type MarkdownLines,
} from "./document_content";
import { withFootnoteDefinitions } from "../extensions/footnote_reference";
import { lexingAhead, parseMarkdownBody } from "./markdown_lex_cache";
import { loadDocument } from "./rich_document";
import { literalParagraphs } from "./markdown_tree";
import { stripNoteLines } from "./note_comments";

// Quotation markers with the indentation of the list items they stand in.
const QUOTE_PREFIX = /^(?:[ \t]*> ?)*/;

/**
 * Turns the blank-looking lines that carry a second (third...) hard break in a row into backslash
 * breaks, which Markdown cannot mistake for the end of a paragraph. Quotation prefixes and list
 * indentation are kept.
 */
export function normaliseHardBreakLines(markdown: string): string {
  const split = splitMarkdownLines(markdown);
  normaliseHardBreakLinesIn(split);
  return split.lines.join("\n");
}

function normaliseHardBreakLinesIn({ lines, fenced }: MarkdownLines): void {
  const split = (line: string) => {
    const prefix = QUOTE_PREFIX.exec(line)![0];
    return { prefix, rest: line.slice(prefix.length) };
  };
  const isBreakOnly = (line: string) => /^ {2,}$/.test(split(line).rest);
  for (let i = 0; i < lines.length; i += 1) {
    if (fenced[i] || !lines[i].endsWith("  ")) continue;
    const { rest } = split(lines[i]);
    if (!rest.trim()) continue;
    let j = i + 1;
    while (j < lines.length && !fenced[j] && isBreakOnly(lines[j])) j += 1;
    const next = lines[j];
    if (j === i + 1 || next === undefined || !split(next).rest.trim()) continue;
    // As indented as the line it continues, the line stays inside that line's list item.
    const indent = /^[ \t]*/.exec(rest)![0];
    for (let k = i + 1; k < j; k += 1) {
      const line = split(lines[k]);
      lines[k] = `${line.prefix}${line.rest.slice(0, Math.min(indent.length, line.rest.length - 2))}\\`;
    }
    i = j - 1;
  }
}

const DEFINITION = /^\[\^([^\]\n]+)\]:[ \t]*(.+)$/;

export function unescapeMarkdown(text: string): string {
  return text.replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

/**
 * Footnote definition lines, taken out of the text; a line in fenced code is code, not a
 * definition, and one that no reference uses stays.
 */
export function extractFootnoteDefinitions(markdown: string): { definitions: Map<string, string>; markdown: string } {
  const { definitions, kept } = extractDefinitionLines(splitMarkdownLines(markdown));
  return { definitions, markdown: kept.lines.join("\n").trimEnd() };
}

const REFERENCE = /\[\^([^\]\n]+)\]/y;

// A definition that no reference uses would show nowhere once taken out: its line stays in the
// text, where it reads as the text it is.
type Definitions = { definitions: Map<string, string>; lineOf: Map<string, string>; kept: MarkdownLines };

function extractDefinitionLines({ lines, fenced }: MarkdownLines): Definitions {
  const definitions = new Map<string, string>();
  const lineOf = new Map<string, string>();
  const definitionAt = new Map<number, string>();
  const referenced = new Set<string>();
  lines.forEach((line, i) => {
    const match = fenced[i] || !line.startsWith("[^") ? null : DEFINITION.exec(line);
    if (match) {
      const label = match[1].trim();
      definitions.set(label, unescapeMarkdown(match[2].trim()));
      lineOf.set(label, line);
      definitionAt.set(i, label);
      line = line.slice(match[1].length + 4);
    }
    // The lexer tries a reference at every "[^", so one may begin inside the brackets of another
    // ("\\[^ [^2]"): every start is tried here as well, not only where the last match ended.
    for (let at = line.indexOf("[^"); at >= 0; at = line.indexOf("[^", at + 1)) {
      REFERENCE.lastIndex = at;
      const reference = REFERENCE.exec(line);
      if (reference) referenced.add(reference[1].trim());
    }
  });
  for (const label of definitions.keys()) {
    if (referenced.has(label)) continue;
    definitions.delete(label);
    lineOf.delete(label);
  }
  const kept: MarkdownLines = { lines: [], fenced: [] };
  lines.forEach((line, i) => {
    const label = definitionAt.get(i);
    if (label !== undefined && referenced.has(label)) return;
    kept.lines.push(line);
    kept.fenced.push(fenced[i]);
  });
  return { definitions, lineOf, kept };
}

export type ReadDocument = { contentJson: ContentNode; contentText: string };

/** The text steps before the parse: the body the parser reads, its footnote definitions and heading levels. */
function readableBody(markdown: string): { body: string; definitions: Map<string, string>; lineOf: Map<string, string>; levels: number[] } {
  // The text steps share one split into lines and one reading of the fences.
  // A byte-order mark is no character of the text, and before a "#" it would make a heading text.
  const text = markdown.replace(/\r\n?/g, "\n").replace(/^\uFEFF/, "");
  const lines = stripNoteLines(splitMarkdownLines(text));
  normaliseHardBreakLinesIn(lines);
  const { definitions, lineOf, kept } = extractDefinitionLines(lines);
  const levels: number[] = [];
  kept.lines.forEach((line, i) => {
    const match = kept.fenced[i] ? null : HEADING_LINE.exec(line);
    if (match) levels.push(match[1].length);
  });
  // Only trailing blank lines go: leading ones stand for empty paragraphs at the start.
  return { body: kept.lines.join("\n").trimEnd(), definitions, lineOf, levels };
}

/**
 * Lexes ahead what a later reading of `markdown` in this editor reads, a part at each call, so that
 * the reading then lexes only the stretches changed since. Each call works until `until` (a
 * `performance.now()` time) or a little past it and says whether all is done.
 */
export function prepareReading(markdown: string, editor: Editor): (until: number) => boolean {
  const manager = editor.markdown;
  if (!manager) return () => true;
  let read: ReturnType<typeof readableBody> | null = null;
  let lexAhead: ((until: number) => boolean) | null = null;
  return (until) => {
    if (!read) read = readableBody(markdown);
    else if (!lexAhead) lexAhead = lexingAhead(manager, read.body, read.definitions);
    else return lexAhead(until);
    return false;
  };
}

/** Parses Markdown with the editor's extensions and loads the result into the editor (no update event). */
export function markdownToDocument(markdown: string, editor: Editor): ReadDocument {
  const manager = editor.markdown;
  if (!manager) throw new Error("the editor has no Markdown extension");
  const { body, definitions, lineOf, levels } = readableBody(markdown);
  const parsed = keepUnusedDefinitions(
    withFootnoteDefinitions(definitions, () => parseOrKeep(manager, body, definitions)),
    lineOf,
  );
  // The parser's own levels are already 1 to 6; the Markdown levels are applied only when they
  // line up one to one with the parsed headings (an HTML or underlined heading would shift them),
  // and the tree is copied only when one of them differs.
  const parsedLevels = headingLevelsOf(parsed);
  const differs = parsedLevels.length === levels.length && parsedLevels.some((level, i) => level !== levels[i]);
  const tree = differs ? normalizeHeadingLevels(parsed, { markdownLevels: levels }) : parsed;
  if (!tree.content || tree.content.length === 0) tree.content = [{ type: "paragraph" }];
  loadDocument(editor, tree);
  const contentJson = editor.getJSON() as ContentNode;
  return { contentJson, contentText: documentContentText(contentJson) };
}

/**
 * The tree with the definitions that no footnote of it took (their references were code, escaped
 * or nested past reading) after its blocks as the text they were: a definition shows nowhere else.
 */
function keepUnusedDefinitions(tree: ContentNode, lineOf: Map<string, string>): ContentNode {
  if (lineOf.size === 0) return tree;
  const unused = new Map(lineOf);
  const visit = (node: ContentNode): void => {
    if (node.type === "footnoteReference") unused.delete(String(node.attrs?.id ?? "").replace(/^markdown-/, ""));
    node.content?.forEach(visit);
  };
  visit(tree);
  if (unused.size === 0) return tree;
  return { ...tree, content: [...(tree.content ?? []), ...[...unused.values()].flatMap(literalParagraphs)] };
}

/**
 * The parse of `body`; where reading it fails (the stack running out on a construct nested past
 * what the lexer's limits foresee), the text read as plain paragraphs, so a save or a switch of
 * surfaces never loses it.
 */
function parseOrKeep(manager: NonNullable<Editor["markdown"]>, body: string, definitions: Map<string, string>): ContentNode {
  try {
    return parseMarkdownBody(manager, body, definitions);
  } catch {
    return { type: "doc", content: literalParagraphs(body) };
  }
}

// Headings stand among blocks: the parser fills paragraphs, headings and code with inline nodes
// alone, so their content, most of the tree, is never walked.
const INLINE_PARENTS = new Set(["paragraph", "heading", "codeBlock"]);

function headingLevelsOf(tree: ContentNode): unknown[] {
  const levels: unknown[] = [];
  const visit = (node: ContentNode): void => {
    if (node.type === "heading") levels.push(node.attrs?.level);
    const content = node.content;
    if (!content || INLINE_PARENTS.has(node.type)) return;
    for (let i = 0; i < content.length; i += 1) visit(content[i]);
  };
  visit(tree);
  return levels;
}
