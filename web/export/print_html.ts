// The print HTML of a manuscript: one section per document, rendered by our own small
// renderer from the rich-text JSON (never through the editor), with every text escaped.
import type { ContentNode } from "@/editor/document/document_content";
import type { PdfExportOptions, PdfStyle } from "./pdf_style";
import { normalizePdfExportOptions, resolvePdfStyle } from "./pdf_style";
import { buildBareExportCss, buildExportCss, stylesheetForPrint } from "./print_css";

/** A node of the editor's rich-text JSON. */
export type RichTextNode = ContentNode;

export interface ManuscriptDocument {
  id: string;
  contentJson: string | null;
  contentText: string | null;
  createdAt?: Date | string;
  [field: string]: unknown;
}

export interface Manuscript {
  projectName: string;
  language: string;
  documents: ManuscriptDocument[];
}

export function escapeHtml(value: unknown): string {
  return String(value ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

interface FootnoteContext {
  notes: { label: number; body: string }[];
  labels: Map<string, number>;
  fallbackBodies: string[];
  cursor: number;
}

/** The note texts of contentText's tail: a blank line, "Footnotes:", then "[n] text" lines. */
export function fallbackFootnotes(contentText: string | null): string[] {
  const text = contentText ?? "";
  const match = /(?:^|\n)[ \t]*\n[ \t]*Footnotes:[ \t]*\n([\s\S]*)$/.exec(text);
  if (!match) return [];
  return match[1]
    .split("\n")
    .map((line) => /^\s*\[\d+\]\s?(.*)$/.exec(line))
    .filter((found): found is RegExpExecArray => found !== null)
    .map((found) => found[1].trim());
}

const markTags: Record<string, string | undefined> = { bold: "strong", italic: "em", strike: "s", code: "code" };

function inlineText(nodes: RichTextNode[] | undefined): string {
  return (nodes ?? []).map((node) => (node.type === "text" ? (node.text ?? "") : inlineText(node.content))).join("");
}

function renderFootnoteReference(node: RichTextNode, context: FootnoteContext): string {
  const id = typeof node.attrs?.id === "string" && node.attrs.id !== "" ? node.attrs.id : null;
  const key = id ?? `fallback-${context.cursor + 1}`;
  const ownBody = typeof node.attrs?.body === "string" ? node.attrs.body.trim() : "";
  const body = ownBody || context.fallbackBodies[context.cursor] || "";
  if (!body) return "";
  context.cursor += 1;
  let label = context.labels.get(key);
  if (label === undefined) {
    label = context.notes.length + 1;
    context.labels.set(key, label);
    context.notes.push({ label, body });
  }
  return `<sup class="footnote-ref">${label}</sup>`;
}

function renderInline(nodes: RichTextNode[] | undefined, context: FootnoteContext): string {
  return (nodes ?? [])
    .map((node) => {
      if (node.type === "text") {
        let html = escapeHtml(node.text ?? "");
        for (const mark of node.marks ?? []) {
          const tag = markTags[mark.type];
          if (tag) html = `<${tag}>${html}</${tag}>`;
        }
        return html;
      }
      if (node.type === "hardBreak") return "<br>";
      if (node.type === "footnoteReference") return renderFootnoteReference(node, context);
      return renderInline(node.content, context);
    })
    .join("");
}

const dashStart = /^\s*[\u2014\u2013\u2015]\s*/;

/** Splits a closing "— Name" line off a blockquote's last paragraph. */
function splitAttribution(quote: RichTextNode): { blocks: RichTextNode[]; attribution: RichTextNode[] | null } {
  const blocks = [...(quote.content ?? [])];
  const last = blocks[blocks.length - 1];
  if (!last || last.type !== "paragraph") return { blocks, attribution: null };
  const inline = last.content ?? [];
  let lastBreak = -1;
  inline.forEach((node, index) => {
    if (node.type === "hardBreak") lastBreak = index;
  });
  const tail = inline.slice(lastBreak + 1);
  const first = tail[0];
  if (!first || first.type !== "text" || !dashStart.test(first.text ?? "")) return { blocks, attribution: null };
  const attribution = [{ ...first, text: (first.text ?? "").replace(dashStart, "") }, ...tail.slice(1)];
  if (inlineText(attribution).trim() === "") return { blocks, attribution: null };
  const kept = inline.slice(0, Math.max(lastBreak, 0));
  if (lastBreak > 0) blocks[blocks.length - 1] = { ...last, content: kept };
  else blocks.pop();
  return { blocks, attribution };
}

function renderBlocks(nodes: RichTextNode[] | undefined, context: FootnoteContext): string {
  return (nodes ?? [])
    .map((node) => renderBlock(node, context))
    .filter((html) => html !== "")
    .join("\n");
}

function renderBlock(node: RichTextNode, context: FootnoteContext): string {
  switch (node.type) {
    case "paragraph":
      return inlineText(node.content).trim() === "" ? "" : `<p>${renderInline(node.content, context)}</p>`;
    case "heading": {
      if (inlineText(node.content).trim() === "") return "";
      const level = Number(node.attrs?.level);
      const tag = Number.isInteger(level) && level >= 1 && level <= 6 ? `h${level}` : "h3";
      return `<${tag}>${renderInline(node.content, context)}</${tag}>`;
    }
    case "pageBreak":
      return `<div class="quorvel-page-break" data-break-kind="${node.attrs?.kind === "section" ? "section" : "page"}"></div>`;
    case "horizontalRule":
      return "<hr>";
    case "blockquote": {
      const { blocks, attribution } = splitAttribution(node);
      const lines = ["<blockquote>"];
      const inner = renderBlocks(blocks, context);
      if (inner) lines.push(inner);
      if (attribution) lines.push(`<footer class="attribution">${renderInline(attribution, context)}</footer>`);
      lines.push("</blockquote>");
      return lines.join("\n");
    }
    case "bulletList":
    case "orderedList": {
      const items = node.content ?? [];
      if (items.length === 0) return "";
      const start = Number(node.attrs?.start ?? 1);
      const open =
        node.type === "bulletList" ? "<ul>" : Number.isFinite(start) && start !== 1 ? `<ol start="${escapeHtml(start)}">` : "<ol>";
      const close = node.type === "bulletList" ? "</ul>" : "</ol>";
      const body = items.map((item) => `<li>${renderBlocks(item.content, context)}</li>`).join("\n");
      return `${open}\n${body}\n${close}`;
    }
    case "codeBlock": {
      const code = inlineText(node.content);
      return code.trim() === "" ? "" : `<pre><code>${escapeHtml(code)}</code></pre>`;
    }
    case "hardBreak":
      return "<br>";
    default:
      return renderInline(node.content, context);
  }
}

function renderFootnotes(context: FootnoteContext): string {
  const items = context.notes.map((note) => `<li><span class="footnote-label">${note.label}</span>${escapeHtml(note.body)}</li>`);
  return `<section class="footnotes">\n<ol>\n${items.join("\n")}\n</ol>\n</section>`;
}

/** The document from contentText: chunks between blank lines, "# Title" lines as headings. */
function renderPlainText(contentText: string | null): string {
  const text = (contentText ?? "").trim();
  if (text === "") return "<p></p>";
  return text
    .split(/\n{2,}/)
    .map((chunk) => chunk.trim())
    .filter((chunk) => chunk !== "")
    .map((chunk) => {
      const heading = /^(#{1,6})\s+(.+)$/.exec(chunk);
      if (heading && !chunk.includes("\n")) {
        const tag = `h${heading[1].length}`;
        return `<${tag}>${escapeHtml(heading[2].trim())}</${tag}>`;
      }
      return `<p>${chunk.split("\n").map(escapeHtml).join("<br>")}</p>`;
    })
    .join("\n");
}

function parseBlocks(contentJson: string | null): RichTextNode[] | null {
  if (!contentJson) return null;
  try {
    const root = JSON.parse(contentJson) as RichTextNode | null;
    const blocks = root && Array.isArray(root.content) ? root.content : null;
    return blocks && blocks.length > 0 ? blocks : null;
  } catch {
    return null;
  }
}

/** One document's body: from its rich-text JSON, or from its plain text when that has no blocks. */
export function renderExportBlock(document: ManuscriptDocument): string {
  const blocks = parseBlocks(document.contentJson);
  if (!blocks) return renderPlainText(document.contentText);
  const context: FootnoteContext = {
    notes: [],
    labels: new Map(),
    fallbackBodies: fallbackFootnotes(document.contentText),
    cursor: 0,
  };
  const parts = [renderBlocks(blocks, context)].filter((html) => html !== "");
  if (context.notes.length > 0) parts.push(renderFootnotes(context));
  return parts.join("\n");
}

/** The print CSS of a style and options, with the user's stylesheet after it. */
export function printCss(style: PdfStyle, options: PdfExportOptions): string {
  const base = options.stylesheet?.base === "none" ? buildBareExportCss(options) : buildExportCss(style, options);
  return options.stylesheet ? `${base}\n${stylesheetForPrint(options.stylesheet.css)}` : base;
}

export function renderExportHtml(manuscript: Manuscript, style: PdfStyle, options: PdfExportOptions): string {
  const css = printCss(style, options)
    .split("\n")
    .map((line) => `    ${line}`)
    .join("\n");
  const sections = manuscript.documents.map(
    (document) =>
      `<section class="export-document" data-document-id="${escapeHtml(document.id)}">\n${renderExportBlock(document)}\n</section>`,
  );
  return [
    "<!doctype html>",
    `<html lang="${escapeHtml(manuscript.language)}">`,
    "<head>",
    '  <meta charset="utf-8">',
    `  <title>${escapeHtml(manuscript.projectName)}</title>`,
    "  <style>",
    css,
    "  </style>",
    "</head>",
    "<body>",
    sections.length > 0 ? sections.join("\n") : "<p></p>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

export function buildExportHtml(manuscript: Manuscript, partial: Partial<PdfExportOptions> = {}): string {
  const options = normalizePdfExportOptions(partial);
  return renderExportHtml(manuscript, resolvePdfStyle(options), options);
}
