// Reading the Markdown form back into the tree. The text steps here are pure; the parse itself is
// the rich-text library's Markdown parser, run by the editor's own extensions (footnote
// references, break lines and aligned blocks are read by their extensions' tokenizers).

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
import { stripNoteLines } from "./note_comments";

const QUOTE_PREFIX = /^(?:[ \t]{0,3}> ?)*/;

/**
 * Turns the blank-looking lines that carry a second (third...) hard break in a row into backslash
 * breaks, which Markdown cannot mistake for the end of a paragraph. Quotation prefixes are kept.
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
    for (let k = i + 1; k < j; k += 1) lines[k] = `${split(lines[k]).prefix}\\`;
    i = j - 1;
  }
}

const DEFINITION = /^\[\^([^\]\n]+)\]:[ \t]*(.+)$/;

export function unescapeMarkdown(text: string): string {
  return text.replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

/** Footnote definition lines, taken out of the text; a line in fenced code is code, not a definition. */
export function extractFootnoteDefinitions(markdown: string): { definitions: Map<string, string>; markdown: string } {
  const { definitions, kept } = extractDefinitionLines(splitMarkdownLines(markdown));
  return { definitions, markdown: kept.lines.join("\n").trimEnd() };
}

function extractDefinitionLines({ lines, fenced }: MarkdownLines): { definitions: Map<string, string>; kept: MarkdownLines } {
  const definitions = new Map<string, string>();
  const kept: MarkdownLines = { lines: [], fenced: [] };
  lines.forEach((line, i) => {
    const match = fenced[i] || !line.startsWith("[^") ? null : DEFINITION.exec(line);
    if (match) {
      definitions.set(match[1].trim(), unescapeMarkdown(match[2].trim()));
      return;
    }
    kept.lines.push(line);
    kept.fenced.push(fenced[i]);
  });
  return { definitions, kept };
}

export type ReadDocument = { contentJson: ContentNode; contentText: string };

/** The text steps before the parse: the body the parser reads, its footnote definitions and heading levels. */
function readableBody(markdown: string): { body: string; definitions: Map<string, string>; levels: number[] } {
  // The text steps share one split into lines and one reading of the fences.
  const lines = stripNoteLines(splitMarkdownLines(markdown.replace(/\r\n?/g, "\n")));
  normaliseHardBreakLinesIn(lines);
  const { definitions, kept } = extractDefinitionLines(lines);
  const levels: number[] = [];
  kept.lines.forEach((line, i) => {
    const match = kept.fenced[i] ? null : HEADING_LINE.exec(line);
    if (match) levels.push(match[1].length);
  });
  // Only trailing blank lines go: leading ones stand for empty paragraphs at the start.
  return { body: kept.lines.join("\n").trimEnd(), definitions, levels };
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
  const { body, definitions, levels } = readableBody(markdown);
  const parsed = withFootnoteDefinitions(definitions, () => parseMarkdownBody(manager, body, definitions));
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
