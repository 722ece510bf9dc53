// Reading the Markdown form back into the tree. The text steps here are pure; the parse itself is
// the rich-text library's Markdown parser, run by the editor's own extensions (footnote
// references, break lines and aligned blocks are read by their extensions' tokenizers).

import type { Editor } from "@tiptap/core";
import {
  documentContentText,
  fencedLineFlags,
  headingLevelsFromMarkdown,
  normalizeHeadingLevels,
  type ContentNode,
} from "./document_content";
import { withFootnoteDefinitions } from "./extensions/footnote_reference";
import { stripNoteComments } from "./note_comments";

const QUOTE_PREFIX = /^(?:[ \t]{0,3}> ?)*/;

/**
 * Turns the blank-looking lines that carry a second (third...) hard break in a row into backslash
 * breaks, which Markdown cannot mistake for the end of a paragraph. Quotation prefixes are kept.
 */
export function normaliseHardBreakLines(markdown: string): string {
  const lines = markdown.split("\n");
  const fenced = fencedLineFlags(lines);
  const split = (line: string) => {
    const prefix = QUOTE_PREFIX.exec(line)![0];
    return { prefix, rest: line.slice(prefix.length) };
  };
  const isBreakOnly = (line: string) => /^ {2,}$/.test(split(line).rest);
  for (let i = 0; i < lines.length; i += 1) {
    if (fenced[i]) continue;
    const { rest } = split(lines[i]);
    if (!rest.trim() || !/ {2,}$/.test(rest)) continue;
    let j = i + 1;
    while (j < lines.length && !fenced[j] && isBreakOnly(lines[j])) j += 1;
    const next = lines[j];
    if (j === i + 1 || next === undefined || !split(next).rest.trim()) continue;
    for (let k = i + 1; k < j; k += 1) lines[k] = `${split(lines[k]).prefix}\\`;
    i = j - 1;
  }
  return lines.join("\n");
}

const DEFINITION = /^\[\^([^\]\n]+)\]:[ \t]*(.+)$/;

export function unescapeMarkdown(text: string): string {
  return text.replace(/\\([!-/:-@[-`{-~])/g, "$1");
}

/** Footnote definition lines, taken out of the text; a line in fenced code is code, not a definition. */
export function extractFootnoteDefinitions(markdown: string): { definitions: Map<string, string>; markdown: string } {
  const definitions = new Map<string, string>();
  const lines = markdown.split("\n");
  const fenced = fencedLineFlags(lines);
  const kept: string[] = [];
  lines.forEach((line, i) => {
    const match = fenced[i] ? null : DEFINITION.exec(line);
    if (!match) {
      kept.push(line);
      return;
    }
    definitions.set(match[1].trim(), unescapeMarkdown(match[2].trim()));
  });
  // Only trailing blank lines go: leading ones stand for empty paragraphs at the start.
  return { definitions, markdown: kept.join("\n").trimEnd() };
}

export type ReadDocument = { contentJson: ContentNode; contentText: string };

/** Parses Markdown with the editor's extensions and loads the result into the editor (no update event). */
export function markdownToDocument(markdown: string, editor: Editor): ReadDocument {
  const manager = editor.markdown;
  if (!manager) throw new Error("the editor has no Markdown extension");
  const prepared = normaliseHardBreakLines(stripNoteComments(markdown.replace(/\r\n?/g, "\n")));
  const { definitions, markdown: body } = extractFootnoteDefinitions(prepared);
  const levels = headingLevelsFromMarkdown(body);
  const parsed = withFootnoteDefinitions(definitions, () => manager.parse(body)) as ContentNode;
  // The parser's own levels are already 1 to 6; the Markdown levels are applied only when they
  // line up one to one with the parsed headings (an HTML or underlined heading would shift them).
  const headingCount = countHeadings(parsed);
  const tree = normalizeHeadingLevels(parsed, { markdownLevels: headingCount === levels.length ? levels : [] });
  if (!tree.content || tree.content.length === 0) tree.content = [{ type: "paragraph" }];
  editor.commands.setContent(tree, { emitUpdate: false });
  const contentJson = editor.getJSON() as ContentNode;
  return { contentJson, contentText: documentContentText(contentJson) };
}

function countHeadings(node: ContentNode): number {
  return (node.type === "heading" ? 1 : 0) + (node.content ?? []).reduce((sum, child) => sum + countHeadings(child), 0);
}
