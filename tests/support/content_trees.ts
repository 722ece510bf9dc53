// Small builders for document trees (the rich-text document JSON) in tests, fixtures, benchmarks
// and the stand-in service.

import type { ContentMark, ContentNode } from "../../web/editor/document/document_content";

export const doc = (...content: ContentNode[]): ContentNode => ({ type: "doc", content });
export const p = (...content: (ContentNode | string)[]): ContentNode => ({ type: "paragraph", content: inline(content) });
export const h = (level: number, ...content: (ContentNode | string)[]): ContentNode => ({
  type: "heading",
  attrs: { level },
  content: inline(content),
});
export const quote = (...content: ContentNode[]): ContentNode => ({ type: "blockquote", content });
export const ul = (...items: ContentNode[][]): ContentNode => ({ type: "bulletList", content: items.map(li) });
export const ol = (start: number, ...items: ContentNode[][]): ContentNode => ({
  type: "orderedList",
  attrs: { start },
  content: items.map(li),
});
const li = (content: ContentNode[]): ContentNode => ({ type: "listItem", content });
export const code = (text: string, language: string | null = null): ContentNode => ({
  type: "codeBlock",
  attrs: { language },
  content: text ? [{ type: "text", text }] : undefined,
});
export const pageBreak = (kind: "page" | "section" = "page"): ContentNode => ({ type: "pageBreak", attrs: { kind } });
export const rule = (): ContentNode => ({ type: "horizontalRule" });
export const br = (): ContentNode => ({ type: "hardBreak" });
export const fn = (id: string | null, body: string, label = ""): ContentNode => ({
  type: "footnoteReference",
  attrs: { id, body, label },
});
export const t = (text: string, ...marks: (string | ContentMark)[]): ContentNode => ({
  type: "text",
  text,
  ...(marks.length ? { marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) } : {}),
});
export const link = (href: string, title: string | null = null): ContentMark => ({ type: "link", attrs: { href, title } });
export const aligned = (node: ContentNode, textAlign: string): ContentNode => ({ ...node, attrs: { ...node.attrs, textAlign } });

function inline(content: (ContentNode | string)[]): ContentNode[] | undefined {
  const nodes = content.filter((c) => c !== "").map((c) => (typeof c === "string" ? t(c) : c));
  return nodes.length ? nodes : undefined;
}

/** The document of a plain text: one paragraph per block between blank lines, one empty paragraph for none. */
export function documentOfText(text: string): ContentNode {
  const blocks = text.split(/\n{2,}/).filter((block) => block.trim() !== "");
  return blocks.length ? doc(...blocks.map((block) => p(block))) : doc({ type: "paragraph" });
}
