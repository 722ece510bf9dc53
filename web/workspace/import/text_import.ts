// Plain text and Markdown files read into the editor's document: headings and paragraphs,
// with the Markdown markers that the editor would otherwise show as literal text taken out.

import type { ContentNode } from "@/editor/document/document_content";
import { compactTitle } from "./import_paths";

export interface ImportedDocument {
  title: string;
  contentJson: ContentNode;
  contentText: string;
}

export type TextKind = "plain" | "markdown";

/** Control bytes a text never holds in bulk; a NUL means UTF-16 or a binary format. */
export function looksBinary(bytes: Uint8Array): boolean {
  const length = Math.min(bytes.length, 4096);
  if (length === 0) return false;
  let control = 0;
  for (let i = 0; i < length; i += 1) {
    const byte = bytes[i];
    if (byte === 0) return true;
    if (byte < 7 || (byte >= 15 && byte <= 31)) control += 1;
  }
  return control / length > 0.08;
}

export type DecodedText = { text: string; encoding: "utf-8" | "windows-1252" };

/**
 * Strict UTF-8 first: a lenient decoder would turn every accented letter of an older file into
 * U+FFFD and the writer would only notice later. Text that is not UTF-8 is nearly always from
 * an older Windows or Mac editor, which wrote Windows-1252 (a superset of Latin-1's letters).
 */
export function decodeImportText(bytes: Uint8Array): DecodedText {
  try {
    return { text: new TextDecoder("utf-8", { fatal: true }).decode(bytes), encoding: "utf-8" };
  } catch {
    return { text: new TextDecoder("windows-1252").decode(bytes), encoding: "windows-1252" };
  }
}

const markdownPath = /\.(md|markdown|mdown|mkdn)$/i;
const markdownSigns = [
  /^#{1,6}\s+\S/m,
  /^ {0,3}[-*+]\s+\S/m,
  /^ {0,3}\d+\.\s+\S/m,
  /\[[^\]\n]+\]\([^)\s]+\)/,
  /\*\*[^*\n]+\*\*|__[^_\n]+__/,
];

export function detectTextKind(path: string, text: string): TextKind {
  if (markdownPath.test(path)) return "markdown";
  return markdownSigns.some((sign) => sign.test(text)) ? "markdown" : "plain";
}

// An escaped marker is the writer's own character: it is set aside before the markers are taken
// out, so that "\*" never pairs with a real "*".
const shelve = (c: string) => String.fromCharCode(0xe000 + c.charCodeAt(0));
const unshelve = (c: string) => String.fromCharCode(c.charCodeAt(0) - 0xe000);

/** The text a reader sees once the Markdown markers are gone. */
export function cleanMarkdownText(text: string): string {
  const shelves = !/[\ue000-\ue07f]/.test(text);
  return text
    .replace(/\\([\\`*_[\]{}()#+\-.!>])/g, (escaped, c: string) => (shelves ? shelve(c) : escaped))
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/`([^`]*)`/g, "$1")
    .replace(/\*\*([^*]+)\*\*/g, "$1")
    .replace(/(^|\W)__([^_]+)__(?!\w)/g, "$1$2")
    .replace(/\*([^*]+)\*/g, "$1")
    .replace(/(^|\W)_([^_]+)_(?!\w)/g, "$1$2")
    .replace(/~~/g, "")
    .replace(/[\ue000-\ue07f]/g, (c) => (shelves ? unshelve(c) : c))
    .replace(/\\([\\`*_[\]{}()#+\-.!>])/g, "$1")
    .trim();
}

const block = (type: string, text: string, level?: number): ContentNode => ({
  type,
  ...(level === undefined ? {} : { attrs: { level: Math.min(6, Math.max(1, level)) } }),
  ...(text ? { content: [{ type: "text", text }] } : {}),
});

function plainBlocks(text: string): ContentNode[] {
  return text
    .split(/\n{2,}/)
    .map((part) => part.replace(/\n/g, " ").replace(/\s+/g, " ").trim())
    .filter(Boolean)
    .map((part) => block("paragraph", part));
}

const atxHeading = /^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$/;

function markdownBlocks(text: string): ContentNode[] {
  const blocks: ContentNode[] = [];
  let buffer: string[] = [];
  const close = () => {
    const cleaned = cleanMarkdownText(buffer.join(" "));
    if (cleaned) blocks.push(block("paragraph", cleaned));
    buffer = [];
  };
  for (const line of text.split("\n")) {
    const heading = atxHeading.exec(line);
    if (line.trim() === "") close();
    else if (heading) {
      close();
      blocks.push(block("heading", cleanMarkdownText(heading[2]), heading[1].length));
    } else buffer.push(line.trim());
  }
  close();
  return blocks;
}

export const blockText = (node: ContentNode): string => (node.content ?? []).map((child) => child.text ?? "").join("");

export function fallbackTitle(name: string, extensions: RegExp): string {
  return name.replace(extensions, "").replace(/[-_]+/g, " ").trim() || "Imported document";
}

export function importText(name: string, text: string, kind: TextKind): ImportedDocument {
  const normalized = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
  const blocks = kind === "markdown" ? markdownBlocks(normalized) : plainBlocks(normalized);
  const texts = blocks.map(blockText);
  const heading = blocks.find((node) => node.type === "heading" && blockText(node));
  const first = heading ? blockText(heading) : (texts.find(Boolean) ?? "");
  return {
    title: compactTitle(first) || fallbackTitle(name, /\.(md|markdown|txt)$/i),
    contentJson: { type: "doc", content: blocks.length ? blocks : [{ type: "paragraph" }] },
    contentText: texts.filter(Boolean).join("\n\n"),
  };
}
