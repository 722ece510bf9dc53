// Normalising pasted text for the text surfaces (Markdown out) and for the formatted surface
// (a slice of paragraphs). Clipboard HTML is parsed into a detached document, never assigned to a
// live element, so nothing in it runs or loads.

import { Fragment, Slice, type Schema, type Node as PmNode } from "@tiptap/pm/model";

export type PasteMode = "auto" | "paragraphs" | "line-breaks";

const MARKDOWN_PATTERNS = [
  /(^|\n)\s{0,3}#{1,6}\s*\S/,
  /(^|\n)\s{0,3}([-*+]|\d+[.)])\s+\S/,
  /(^|\n)\s{0,3}>\s+\S/,
  /(^|\n)\s{0,3}(```|~~~)/,
  /(^|\n)\s{0,3}(-{3,}|\*{3,}|_{3,})\s*(\n|$)/,
  /\*\*[^*\n]+\*\*/,
  /(^|[^*])\*[^*\n]+\*/,
  /~~[^~\n]+~~/,
  /`[^`\n]+`/,
  /\[[^\]\n]+\]\([^)]+\)/,
];

export function looksLikeMarkdown(text: string): boolean {
  if (!text.trim()) return false;
  return MARKDOWN_PATTERNS.some((pattern) => pattern.test(text));
}

const LINE_END_PUNCTUATION = /[.!?…:;)"'»”’]\s*$/;

function asLineBreaks(text: string): string {
  return text
    .split(/\n\s*\n+/)
    .map((block) =>
      block
        .split("\n")
        .map((line) => line.trim())
        .filter(Boolean)
        .join("  \n"),
    )
    .filter(Boolean)
    .join("\n\n");
}

export function normalizePastedText(text: string, mode: PasteMode = "auto"): string {
  const normalised = text.replace(/\r\n?/g, "\n").trim();
  if (!normalised) return normalised;
  if (mode === "paragraphs") {
    return normalised
      .split(/\n+/)
      .map((piece) => piece.trim())
      .filter(Boolean)
      .join("\n\n");
  }
  if (mode === "line-breaks") return asLineBreaks(normalised);
  if (looksLikeMarkdown(normalised)) return normalised;
  if (/\n\s*\n/.test(normalised)) return asLineBreaks(normalised);
  const lines = normalised
    .split("\n")
    .map((line) => line.trim())
    .filter(Boolean);
  if (lines.length <= 1) return normalised;
  const ended = lines.filter((line) => LINE_END_PUNCTUATION.test(line)).length;
  return ended >= lines.length * 0.6 ? lines.join("\n\n") : lines.join(" ");
}

export function normalizePasteWithHtml(text: string, html: string, mode: PasteMode = "auto"): string {
  const normalised = normalizePastedText(text, mode);
  if (mode !== "auto" || /\n\s*\n/.test(text.replace(/\r\n?/g, "\n"))) return normalised;
  if (html) {
    const fromHtml = htmlBlocksToMarkdown(html);
    if (fromHtml) return fromHtml;
  }
  return normalised;
}

function blockText(node: globalThis.Node): string {
  let text = "";
  node.childNodes.forEach((child) => {
    if (child.nodeType === 3) text += (child.textContent ?? "").replace(/\s+/g, " ");
    else if (child.nodeName === "BR") text += "  \n";
    else if (child.nodeType === 1) text += blockText(child);
  });
  return text;
}

export function htmlBlocksToMarkdown(html: string): string {
  if (typeof DOMParser === "undefined") return "";
  const doc = new DOMParser().parseFromString(html, "text/html");
  const blocks: string[] = [];
  for (const element of Array.from(doc.body.children)) {
    if (element.nodeName === "BR") {
      blocks.push("  \n");
      continue;
    }
    // Spaces around a line break go, but the break itself stays a hard break.
    const text = blockText(element)
      .replace(/[ \t]*\n[ \t]*/g, "  \n")
      .replace(/^\s+|[ \t]+$/g, "")
      .replace(/(?:  \n)+$/, "");
    if (text) blocks.push(text);
  }
  return blocks.filter(Boolean).join("\n\n");
}

export function plainTextToSlice(schema: Schema, text: string): Slice {
  const paragraphs = text
    .replace(/\r\n?/g, "\n")
    .split(/\n{2,}/)
    .map((block) => {
      const inline: PmNode[] = [];
      block.split("\n").forEach((line, i) => {
        if (i > 0) inline.push(schema.nodes.hardBreak.create());
        if (line) inline.push(schema.text(line));
      });
      return schema.nodes.paragraph.create(null, inline);
    });
  return new Slice(Fragment.fromArray(paragraphs), 0, 0);
}
