import { Marked } from "marked";
import { describe, expect, it } from "vitest";
import { blockRuleGuards } from "./editor_extensions";
import { seededRandom } from "../../../tests/support/random";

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
  ["rule lines", "- - -\n\n* * *  \n\n_ _ _ x\n\n--\n\n  ----\t\n\n- item\n---\n"],
  ["lists", "- a\n- b\n\n  more of b\n\nText\n\n1. one\n2) two\n\n+ plus\n* star\n"],
  ["lazy and nested lists", "- a\nlazy\n  - inner\n\n    inner more\nlazy again\n\nafter\n- next\n"],
  ["fences in items", "- item\n\n  ```\n  code\n\nnot code?\n  ```\n\nText\n"],
  ["list then blocks", "- a\n\n# heading\n\n- b\n\n> quote\n\n- c\n\n<!-- c -->\n\nWord\n"],
];

// Small random documents made of the pieces where the guards decide: list items of every marker,
// indents, blank lines, lazy lines and the blocks that can end or interrupt a list.
function randomMarkdown(seed: number): string {
  const random = seededRandom(seed);
  const pieces = [
    "- item",
    "* item",
    "+ item",
    "1. one",
    "2) two",
    "10. ten",
    "-",
    "- [ ] task",
    "-item",
    "  - nested",
    "    - deep",
    "   indented text",
    "    code?",
    "\tTabbed",
    "Letter line",
    "lazy words",
    "",
    "",
    "",
    "   ",
    "# Heading",
    "> quote",
    "```",
    "~~~",
    "---",
    "***",
    "_ _ _",
    "- - -",
    "===",
    "<div>",
    "<!-- c -->",
    "| a | b |",
    "|---|---|",
    "[^1]: note",
    "9 words",
  ];
  const lines = Array.from({ length: 1 + random(14) }, () => pieces[random(pieces.length)]);
  return lines.join("\n") + ["", "\n", "\n\n"][random(3)];
}

const lex = (guarded: boolean, text: string) => {
  const marked = new Marked();
  if (guarded) marked.use({ tokenizer: blockRuleGuards });
  return marked.lexer(text);
};

describe("the block rule guards", () => {
  it.each(samples)("leave %s as marked reads them", (_name, text) => {
    expect(lex(true, text)).toEqual(lex(false, text));
  });

  it("leave random documents of lists, rules and blocks as marked reads them", () => {
    for (let seed = 1; seed <= 3000; seed += 1) {
      const text = randomMarkdown(seed);
      expect(lex(true, text), JSON.stringify(text)).toEqual(lex(false, text));
    }
  });
});
