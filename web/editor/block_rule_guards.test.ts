import { Marked } from "marked";
import { describe, expect, it } from "vitest";
import { blockRuleGuards } from "./editor_extensions";

// The guards only skip block rules that cannot match: every sample must lex exactly as marked's
// own rules lex it, near misses included.
const samples: [string, string][] = [
  ["rules", "---\n\n * * *\n\n   ___\n\n    ---\n\n-- -\n\ntext\n"],
  ["rule after text", "para\n***\nmore\n"],
  ["quotes", "> one\n> two\n\n   > indented\n\n    > code\nlazy\n> quote\nlazy line\n"],
  ["html blocks", "<div>\nx\n</div>\n\n  <!-- note -->\n\n<span>inline</span> text\n\n    <pre>\n"],
  ["tables", "| a | b |\n| - | - |\n| 1 | 2 |\n\na | b\n--|--\n\nnot | a table\nplain line\n"],
  ["setext headings", "Title\n=====\n\nSub\n---\n\nTwo lines\nof title\n  ===\n\ntext\n\n===\n\nno\n    ---\n"],
  ["near misses", "text with - dash\nand = sign\n\n>not quote? yes it is\n\n<not html\n\n- list\n- items\n"],
  ["empty and blank", "\n\n   \n"],
];

const lex = (guarded: boolean, text: string) => {
  const marked = new Marked();
  if (guarded) marked.use({ tokenizer: blockRuleGuards });
  return marked.lexer(text);
};

describe("the block rule guards", () => {
  it.each(samples)("leave %s as marked reads them", (_name, text) => {
    expect(lex(true, text)).toEqual(lex(false, text));
  });
});
