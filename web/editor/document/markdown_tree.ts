// The document tree built from the lexed Markdown. Every token marked can give is read here, so
// that nothing a writer typed is dropped: a construct the schema has no node for (a table, raw
// HTML, an image, a task box) stays in the tree as the literal text it was written as, and every
// node built is one the schema allows (a list item starts with a paragraph, code text carries no
// other mark, no mark twice).

import { decodeHtmlEntities } from "@tiptap/core";
import type { ContentMark, ContentNode } from "./document_content";

export type MarkdownToken = {
  type: string;
  raw: string;
  text?: string;
  tokens?: MarkdownToken[];
  [field: string]: unknown;
};

// The lexer limits nesting, so the walk below stays shallow; deeper constructs arrive as text.
type Context = { definitions: Map<string, string> };

const TRAILING_BLANK_LINES = /\n[^\S\n]*(?:\n[^\S\n]*)+$/;

/** The blocks of a document, or of a quotation or list item, from their tokens. */
export function blocksFromTokens(tokens: MarkdownToken[], definitions: Map<string, string>): ContentNode[] {
  return readBlocks(tokens, { definitions });
}

function countNewlines(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) === 10) count += 1;
  return count;
}

// Blank lines stand for empty paragraphs: the writer joins blocks with one blank line and writes
// an empty paragraph as nothing, so each two blank lines more are one empty paragraph, and at the
// start or end of the blocks each two blank lines are one. `newlines` counts the line ends of the
// run; between two blocks the first of them ends the line of the block before (marked leaves that
// line end out of the last block of a list item and of the text).
function emptyParagraphs(newlines: number, afterBlock: boolean, beforeBlock: boolean): ContentNode[] {
  const count = afterBlock && beforeBlock ? Math.floor((newlines - 2) / 2) : Math.floor(newlines / 2);
  return Array.from({ length: Math.max(count, 0) }, () => ({ type: "paragraph" }));
}

function readBlocks(tokens: MarkdownToken[], context: Context): ContentNode[] {
  const blocks: ContentNode[] = [];
  // Blank lines at the end of a token's own text (marked leaves them to some blocks) count as a
  // run of their own.
  let pendingNewlines = 0;
  let pending = false;
  let afterBlock = false;
  const flush = (beforeBlock: boolean) => {
    if (pending) blocks.push(...emptyParagraphs(pendingNewlines, afterBlock, beforeBlock));
    pending = false;
    pendingNewlines = 0;
  };
  for (const token of tokens) {
    if (token.type === "space") {
      pending = true;
      pendingNewlines += countNewlines(token.raw);
      continue;
    }
    const read = readBlock(token, context);
    if (read.length === 0) {
      continue;
    }
    flush(true);
    blocks.push(...read);
    afterBlock = true;
    const trailing = TRAILING_BLANK_LINES.exec(token.raw);
    if (trailing && token.type !== "code") {
      pending = true;
      pendingNewlines = countNewlines(trailing[0]);
    }
  }
  flush(false);
  return blocks;
}

const paragraph = (content: ContentNode[]): ContentNode => (content.length ? { type: "paragraph", content } : { type: "paragraph" });

/** Text kept as written: its lines joined by hard breaks, one paragraph per run of lines. */
export function literalParagraphs(text: string): ContentNode[] {
  const trimmed = text.replace(/^\n+|\s+$/g, "");
  if (!trimmed) return [];
  return trimmed.split(/\n[ \t]*\n+/).map((part) => {
    const content: ContentNode[] = [];
    part.split("\n").forEach((line, i) => {
      if (i > 0) content.push({ type: "hardBreak" });
      if (line) content.push({ type: "text", text: line });
    });
    return paragraph(content);
  });
}

// The writer's form of an empty paragraph that opens a list item followed by other blocks.
const EMPTY_PARAGRAPH = "&nbsp;";

function readBlock(token: MarkdownToken, context: Context): ContentNode[] {
  switch (token.type) {
    case "paragraph":
    case "text": {
      if (token.raw.trim() === EMPTY_PARAGRAPH) return [{ type: "paragraph" }];
      const inline = token.tokens ? readInline(token.tokens, context, NO_MARKS) : textNodes(token.text ?? token.raw, NO_MARKS);
      return [paragraph(settleLineEnds(inline))];
    }
    case "heading": {
      const depth = Number(token.depth);
      // A heading is one line in the writer's form: a line end inside an underlined heading reads
      // as the space it shows as.
      const inline = readInline(token.tokens ?? [], context, NO_MARKS).map((node) =>
        node.type === "text" && node.text!.includes("\n") ? { ...node, text: node.text!.replace(/[ \t]*\n[ \t]*/g, " ") } : node,
      );
      return [{ type: "heading", attrs: { level: depth >= 1 && depth <= 6 ? depth : 1 }, ...(inline.length ? { content: inline } : {}) }];
    }
    case "code":
      return [codeBlock(token)];
    case "hr":
      return [{ type: "horizontalRule" }];
    case "blockquote": {
      const content = readBlocks(token.tokens ?? [], context);
      return [{ type: "blockquote", content: content.length ? content : [{ type: "paragraph" }] }];
    }
    case "list":
      return [readList(token, context)];
    case "pageBreak":
      return [{ type: "pageBreak", attrs: { kind: token.kind === "section" ? "section" : "page" } }];
    case "alignedBlock": {
      const align = token.align === "left" ? null : token.align;
      const inner = token.tokens ?? [];
      // Blank lines inside the block are empty paragraphs of no alignment; the writer's aligned
      // empty paragraph is its no-break space alone.
      const emptyAligned = inner.length === 1 && inner[0].raw.trim() === EMPTY_PARAGRAPH;
      return readBlocks(inner, context).map((node) =>
        node.type === "heading" || (node.type === "paragraph" && (node.content || emptyAligned))
          ? { ...node, attrs: { ...node.attrs, textAlign: align } }
          : node,
      );
    }
    // Link definitions are read into the links that use them and show nothing of their own; a
    // footnote's definition that no reference uses is text.
    case "def":
      return String(token.tag ?? "").startsWith("^") ? literalParagraphs(token.raw) : [];
    case "html":
      // The writer's line of breaks alone (a paragraph of nothing but hard breaks).
      if (/^(?:<br>)+$/.test(token.raw.trim()))
        return [
          paragraph(
            token.raw
              .trim()
              .split("<br>")
              .slice(1)
              .map(() => ({ type: "hardBreak" })),
          ),
        ];
      return literalParagraphs(token.raw);
    default:
      // Tables, raw HTML and whatever an extension of marked adds: the text as it was written.
      return literalParagraphs(token.raw);
  }
}

function codeBlock(token: MarkdownToken): ContentNode {
  let text = String(token.text ?? "");
  // Marked keeps the line end of a fenced block's last line; the writer adds one of its own.
  if (token.codeBlockStyle !== "indented" && /^ {0,3}(?:`{3,}|~{3,})/.test(token.raw) && text.endsWith("\n")) text = text.slice(0, -1);
  const language = typeof token.lang === "string" && token.lang ? token.lang : null;
  return { type: "codeBlock", attrs: { language }, ...(text ? { content: [{ type: "text", text }] } : {}) };
}

function readList(token: MarkdownToken, context: Context): ContentNode {
  const items = (token.items as MarkdownToken[] | undefined) ?? [];
  const content = items.map((item): ContentNode => {
    const tokens = item.tokens ?? [];
    // A task box has no node: its text stays in front of the item's text.
    const box = tokens.find((t) => t.type === "checkbox");
    const blocks = readBlocks(box ? tokens.filter((t) => t !== box) : tokens, context);
    if (box) {
      const first = blocks[0];
      const boxText: ContentNode = { type: "text", text: box.raw.trimEnd() + " " };
      if (first?.type === "paragraph") blocks[0] = { ...first, content: mergeText([boxText, ...(first.content ?? [])]) };
      else blocks.unshift(paragraph([{ ...boxText, text: box.raw.trimEnd() }]));
    }
    if (blocks[0]?.type !== "paragraph") blocks.unshift({ type: "paragraph" });
    return { type: "listItem", content: blocks };
  });
  if (!token.ordered) return { type: "bulletList", content };
  const start = Number(token.start);
  return { type: "orderedList", attrs: { start: Number.isFinite(start) ? start : 1 }, content };
}

// Inline ----------------------------------------------------------------------------------------

const NO_MARKS: ContentMark[] = [];
const MARK_RANK = ["link", "bold", "code", "italic", "strike", "underline", "highlight", "subscript", "superscript"];
const MARK_OF: Record<string, string> = {
  strong: "bold",
  em: "italic",
  del: "strike",
  underline: "underline",
  highlight: "highlight",
  superscript: "superscript",
  subscript: "subscript",
};

function sameMark(a: ContentMark, b: ContentMark): boolean {
  return a.type === b.type && JSON.stringify(a.attrs ?? null) === JSON.stringify(b.attrs ?? null);
}

/** The marks with `mark` added as the schema holds them: once, in rank order, none beside code. */
function withMark(marks: ContentMark[], mark: ContentMark): ContentMark[] {
  if (marks.some((m) => m.type === mark.type && (m.type !== "link" || sameMark(m, mark)))) return marks;
  if (marks.some((m) => m.type === "code")) return marks;
  if (mark.type === "code") return [mark];
  // An inner link replaces the outer one: a text has one address.
  const kept = mark.type === "link" ? marks.filter((m) => m.type !== "link") : marks;
  return [...kept, mark].sort((a, b) => MARK_RANK.indexOf(a.type) - MARK_RANK.indexOf(b.type));
}

function textNodes(text: string, marks: ContentMark[]): ContentNode[] {
  if (!text) return [];
  return [marks.length ? { type: "text", text, marks } : { type: "text", text }];
}

function readInline(tokens: MarkdownToken[], context: Context, marks: ContentMark[]): ContentNode[] {
  const out: ContentNode[] = [];
  for (let i = 0; i < tokens.length; i += 1) {
    const token = tokens[i];
    switch (token.type) {
      case "text":
        if (token.tokens) out.push(...readInline(token.tokens, context, marks));
        else out.push(...textNodes(decodeHtmlEntities(token.text ?? token.raw), marks));
        break;
      case "escape":
        out.push(...textNodes(token.text ?? token.raw.slice(1), marks));
        break;
      case "codespan":
        out.push(...textNodes(String(token.text ?? ""), withMark(marks, { type: "code" })));
        break;
      case "br":
        out.push({ type: "hardBreak" });
        break;
      case "link": {
        const mark: ContentMark = { type: "link", attrs: { href: token.href ?? "", title: token.title || null } };
        out.push(...readInline(token.tokens ?? [], context, withMark(marks, mark)));
        break;
      }
      case "footnoteReference": {
        const label = String(token.label ?? "");
        const body = context.definitions.get(label);
        if (body) out.push({ type: "footnoteReference", attrs: { id: `markdown-${label}`, body, label: "" } });
        else out.push(...textNodes(token.raw, marks));
        break;
      }
      default: {
        const mark = MARK_OF[token.type];
        if (mark && token.tokens) out.push(...readInline(token.tokens, context, withMark(marks, { type: mark })));
        // Images, raw HTML and the like: the text as it was written.
        else out.push(...textNodes(token.raw, marks));
      }
    }
  }
  return mergeText(out);
}

function sameMarks(a: ContentMark[] | undefined, b: ContentMark[] | undefined): boolean {
  const left = a ?? NO_MARKS;
  const right = b ?? NO_MARKS;
  return left.length === right.length && left.every((mark, i) => sameMark(mark, right[i]));
}

// A line end in the text beside a hard break or at an end of the block shows nothing of its own,
// nor does a blank line in text that the lexer joined from lines, and written back either would
// end the paragraph there. Nor does the indentation of a line that goes on a paragraph: marked
// keeps it on a lazy line of a quotation, and the writer's next reading would drop it.
function settleLineEnds(nodes: ContentNode[]): ContentNode[] {
  let changed = false;
  const settled = nodes.flatMap((node, i) => {
    if (node.type !== "text" || !node.text!.includes("\n")) return [node];
    let text = node.text!.replace(/\n[ \t]*\n\s*/g, "\n").replace(/\n[ \t]+/g, "\n");
    if (i === nodes.length - 1 || nodes[i + 1].type === "hardBreak") text = text.replace(/[ \t]*\n\s*$/, "");
    if (i === 0 || nodes[i - 1].type === "hardBreak") text = text.replace(/^\s*\n[ \t]*/, "");
    if (text === node.text) return [node];
    changed = true;
    return text ? [{ ...node, text }] : [];
  });
  return changed ? mergeText(settled) : nodes;
}

// Neighbouring texts with the same marks are one text node, as the editor holds them.
function mergeText(nodes: ContentNode[]): ContentNode[] {
  const merged: ContentNode[] = [];
  for (const node of nodes) {
    const last = merged[merged.length - 1];
    if (last && last.type === "text" && node.type === "text" && sameMarks(last.marks, node.marks)) {
      merged[merged.length - 1] = { ...last, text: last.text! + node.text! };
    } else merged.push(node);
  }
  return merged;
}
