// Text alignment, plus reading the aligned blocks that the Markdown writer wraps in a div: the
// block inside is Markdown, read as such, and the paragraph or heading takes the alignment.

import type { JSONContent, MarkdownParseHelpers, MarkdownToken } from "@tiptap/core";
import { TextAlign } from "@tiptap/extension-text-align";
import type { TokenizerExtension, TokenizerThis } from "marked";
import { blockNesting } from "./lexing_depth";
import { lineStartIn } from "./page_break";

// As with break lines, the line end after "</div>" is left to the parser's blank-line counting.
const ALIGNED_BLOCK = /^<div style="text-align: (left|center|right|justify)">\n([\s\S]*?)\n<\/div>[ \t]*(?=\n|$)/;

export const alignedBlockTokenizer: TokenizerExtension = {
  name: "alignedBlock",
  level: "block",
  // As for break lines: only a div that begins a line may stop a paragraph.
  start: (src: string) => lineStartIn(src, /\n<div style="text-align: /),
  tokenizer(this: TokenizerThis, src: string) {
    const match = ALIGNED_BLOCK.exec(src);
    if (!match) return undefined;
    // Inside a list item marked reads loose text as bare text tokens; the aligned block is a
    // paragraph or heading of its own wherever it stands.
    const top = this.lexer.state.top;
    this.lexer.state.top = true;
    try {
      return blockNesting(() => ({ type: "alignedBlock", raw: match[0], align: match[1], tokens: this.lexer.blockTokens(match[2], []) }));
    } finally {
      this.lexer.state.top = top;
    }
  },
};

export const AlignedText = TextAlign.extend({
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
