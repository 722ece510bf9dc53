// Reading the HTML tags that the Markdown writer puts around marks Markdown has no syntax for
// (superscript, subscript) or where its delimiters cannot express a mark's boundary (<strong>,
// <em>, <s>, <mark>). The content between the tags is Markdown, read as such. Reading these few
// tags directly keeps them exact (an HTML parse loses the spaces at a fragment's ends) and fast
// (the generic HTML path builds a schema for every fragment).

import type { MarkdownParseHelpers, MarkdownToken } from "@tiptap/core";
import { Subscript } from "@tiptap/extension-subscript";
import { Superscript } from "@tiptap/extension-superscript";
import type { TokenizerExtension, TokenizerThis } from "marked";
import { inlineNesting } from "./lexing_depth";

/** End of the content of `<tag>` that opens at 0, or -1; escapes and code spans are skipped. */
export function closingTagAt(src: string, tag: string): { contentEnd: number; end: number } | null {
  const open = `<${tag}>`;
  const close = `</${tag}>`;
  if (!src.startsWith(open)) return null;
  let depth = 1;
  let i = open.length;
  while (i < src.length) {
    const c = src[i];
    if (c === "\\") {
      i += 2;
      continue;
    }
    if (c === "`") {
      let run = 1;
      while (src[i + run] === "`") run += 1;
      const fence = "`".repeat(run);
      let closeAt = src.indexOf(fence, i + run);
      while (closeAt >= 0 && src[closeAt + run] === "`") closeAt = src.indexOf(fence, closeAt + run + 1);
      i = closeAt >= 0 ? closeAt + run : i + run;
      continue;
    }
    if (c === "\n" && src[i + 1] === "\n") return null;
    if (src.startsWith(open, i)) {
      depth += 1;
      i += open.length;
      continue;
    }
    if (src.startsWith(close, i)) {
      depth -= 1;
      if (depth === 0) return { contentEnd: i, end: i + close.length };
      i += close.length;
      continue;
    }
    i += 1;
  }
  return null;
}

function tagToken(src: string, tag: string, type: string, inline: (src: string) => unknown[]) {
  const found = closingTagAt(src, tag);
  if (!found) return undefined;
  const text = src.slice(tag.length + 2, found.contentEnd);
  return { type, raw: src.slice(0, found.end), text, tokens: inline(text) };
}

/**
 * One tokenizer for marked itself covering every tag in `types` (tag name to the token type that
 * the library's mark already reads), and the writer's "<br>"; one extension instead of one per tag
 * keeps lexing cheap.
 */
export function markedTagTokenizer(types: Record<string, string>): TokenizerExtension {
  const atStart = new RegExp(`^<(${Object.keys(types).join("|")})>`);
  return {
    name: "quorvel-tags",
    level: "inline",
    // No start: a "<" ends every run of text, so the tokenizer is asked there anyway, and a search
    // of the rest of the paragraph at every piece of text made reading a long one quadratic.
    tokenizer(this: TokenizerThis, src: string) {
      if (src.startsWith("<br>")) return { type: "br", raw: "<br>" };
      const tag = atStart.exec(src)?.[1];
      if (!tag) return undefined;
      return inlineNesting(() => tagToken(src, tag, types[tag], (text) => this.lexer.inlineTokens(text))) as ReturnType<
        TokenizerExtension["tokenizer"]
      >;
    },
  };
}

function markExtension<T extends typeof Superscript | typeof Subscript>(base: T) {
  return base.extend({
    markdownTokenName: base.name,
    parseMarkdown: (token: MarkdownToken, helpers: MarkdownParseHelpers) =>
      helpers.applyMark(base.name, helpers.parseInline(token.tokens ?? [])),
  });
}

export const SuperscriptMark = markExtension(Superscript);
export const SubscriptMark = markExtension(Subscript);
