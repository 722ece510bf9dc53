// Text alignment, plus reading the aligned blocks that the Markdown writer wraps in a div: the
// block inside is Markdown, read as such, and the paragraph or heading takes the alignment.

import type { JSONContent, MarkdownParseHelpers, MarkdownToken } from "@tiptap/core";
import { TextAlign } from "@tiptap/extension-text-align";

const ALIGNED_BLOCK = /^<div style="text-align: (left|center|right|justify)">\n([\s\S]*?)\n<\/div>[ \t]*(?:\n|$)/;

export const AlignedText = TextAlign.extend({
  markdownTokenizer: {
    name: "alignedBlock",
    level: "block",
    // As for break lines: only a div that begins a line may stop a paragraph.
    start: (src: string) => {
      const match = /\n<div style="text-align: /.exec(src);
      return match ? match.index + 1 : -1;
    },
    tokenize(src: string, _tokens: unknown, lexer: { blockTokens: (src: string) => unknown[] }) {
      const match = ALIGNED_BLOCK.exec(src);
      if (!match) return undefined;
      return { type: "alignedBlock", raw: match[0], align: match[1], tokens: lexer.blockTokens(match[2]) };
    },
  },

  markdownTokenName: "alignedBlock",

  parseMarkdown(token: MarkdownToken, helpers: MarkdownParseHelpers) {
    const nodes = (helpers.parseBlockChildren ?? helpers.parseChildren)(token.tokens ?? []);
    return nodes.map((node: JSONContent) =>
      node.type === "paragraph" || node.type === "heading"
        ? { ...node, attrs: { ...node.attrs, textAlign: token.align === "left" ? null : token.align } }
        : node,
    );
  },
});
