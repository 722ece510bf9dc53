import { Marked } from "marked";
import { describe, expect, it } from "vitest";
import { inlineRules } from "./editor_extensions";
import { withFootnoteDefinitions, footnoteReferenceTokenizer } from "./footnote_reference";
import { markedTagTokenizer } from "./tagged_marks";
import { seededRandom } from "../../../tests/support/random";

// The text rule only leaves out the stops where a bare address could begin: every text must lex
// exactly as with marked's own text rule once bare addresses are not read.
const lex = (fast: boolean, text: string) => {
  const marked = new Marked();
  marked.use({
    tokenizer: fast ? inlineRules : { url: () => undefined },
    extensions: [footnoteReferenceTokenizer, markedTagTokenizer({ sup: "superscript", u: "underline" })],
  });
  return withFootnoteDefinitions(new Map([["1", "note"]]), () => marked.lexer(text));
};

const samples: [string, string][] = [
  ["addresses", "mail a@b.org or mailto:a@b.org, xmpp:me@host.net/r, see http://x.org and www.y.org (www.z.org)"],
  ["addresses by marks", "*a@b.org* and _x_@y.org, **www.x.org**, ~~ftp://f.org~~ `a@b.c` done_"],
  ["character references", "&#64; &#x41;b&#0; &amp; &#1234567; x&#64;y@z.org &#x110000; &nope;"],
  ["breaks and escapes", "line  \nnext\\\nthird \\* \\_ two  \n  \n"],
  ["underscores", "snake_case_name _em_ __strong__ a_b_c_ _a@b.c_ 1_000"],
  ["html and footnotes", "x<sup>2</sup> <u>u</u> [^1] [^2] [link](http://x.org) ![i](a.png) <http://auto.org>"],
];

function randomInline(seed: number): string {
  const random = seededRandom(seed);
  const pieces = [
    "word",
    "Word",
    " ",
    " ",
    "*",
    "**",
    "_",
    "__",
    "~",
    "~~",
    "`",
    "\\",
    "[",
    "]",
    "(",
    ")",
    "!",
    "<",
    ">",
    "@",
    "a@b.org",
    ".",
    "-",
    "+",
    "http://x.org",
    "HTTPS://Y.org/p_q",
    "www.",
    "www.x.org",
    "mailto:",
    "xmpp:a@b.c",
    "&#64;",
    "&#x4A;",
    "&amp;",
    "&",
    "#",
    ";",
    "  \n",
    "\n",
    "<u>",
    "</u>",
    "[^1]",
    "<sup>",
    "</sup>",
    "x_y",
    "ü",
    "“",
  ];
  return Array.from({ length: 1 + random(16) }, () => pieces[random(pieces.length)]).join("");
}

describe("the text rule", () => {
  it.each(samples)("lexes %s as marked's own rule", (_name, text) => {
    expect(lex(true, text)).toEqual(lex(false, text));
  });

  it("lexes random texts of marks, addresses and references as marked's own rule", () => {
    for (let seed = 1; seed <= 4000; seed += 1) {
      const text = randomInline(seed);
      expect(lex(true, text), JSON.stringify(text)).toEqual(lex(false, text));
    }
  });
});
