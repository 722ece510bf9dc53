// Made-up inputs for the tests of reading and writing Markdown, the same for the same seed: texts
// built from fragments of every construct the reader may meet, and trees of every node and mark
// the editor can hold.

import type { ContentMark, ContentNode } from "../../web/editor/document/document_content";
import { seededRandom } from "./random";
import { aligned, br, code, doc, fn, h, link, ol, p, pageBreak, quote, rule, t, ul } from "./content_trees";

// The words a reader sees. Every fragment below puts them only where Markdown shows them, and
// keeps them out of addresses, labels, languages, tag names and notes, so each must be in the
// document read as often as in the text.
export const WORDS = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"];

export function wordCounts(text: string): number[] {
  return WORDS.map((word) => text.split(word).length - 1);
}

type Pick = <T>(list: readonly T[]) => T;

/** A Markdown text made of fragments of every construct, the same for the same seed. */
export function randomMarkdown(seed: number): string {
  const next = seededRandom(seed);
  const pick: Pick = (list) => list[next(list.length)];
  const word = () => pick(WORDS);
  let labels = 0;
  const inlineFragments: (() => string)[] = [
    word,
    () => `${word()} ${word()}`,
    () => `*${word()}*`,
    () => `**${word()} ${word()}**`,
    () => `_${word()}_`,
    () => `***${word()}***`,
    () => `~~${word()}~~`,
    () => `==${word()}==`,
    () => `\`${word()}\``,
    () => `\` ${word()} \``,
    () => `\`\` a\`b ${word()} \`\``,
    () => `[${word()}](http://x.org/y_(z))`,
    () => `[${word()}](<http://x.org/a b> "tt")`,
    () => `[${word()}][ref]`,
    () => `![${word()}](pic.png)`,
    () => `<http://x.org/${word()}>`,
    () => `<u>${word()}</u>`,
    () => `<sup>${word()}</sup>`,
    () => `<span class="c">${word()}</span>`,
    () => `<b>${word()}</b>`,
    () => `<!-- ${word()} -->`,
    () => `\\*${word()}\\*`,
    () => `&amp; &copy; &#35; &#x41; &bogus;`,
    () => `[^d${1 + next(3)}]`,
    () => "[^nodef]",
    () => "  \n",
    () => "\\\n",
    () => "<br>",
    () => "*",
    () => "**",
    () => "_",
    () => "`",
    () => "[",
    () => "]",
    () => "<",
    () => "==",
    () => "~",
    () => "\t",
    () => " <!-- quorvel-note:n1 a note -->",
    () => "\\<!-- quorvel-note:x typed -->",
    () => "*".repeat(1 + next(30)),
  ];
  // Fragments run together or stand apart; a tilde or backtick never runs into the next one, where
  // a fence opening could take the words after it for its language.
  const inline = (count = 1 + next(5)) => {
    const apart = next(3) > 0;
    return Array.from({ length: count }, () => pick(inlineFragments)()).reduce((text, piece) =>
      apart || /[~`]$/.test(text) ? `${text} ${piece}` : text + piece,
    );
  };
  const blockFragments: ((depth: number) => string)[] = [
    () => inline(),
    () => `${inline()}\n${inline()}`,
    () => `${"#".repeat(1 + next(7))} ${inline()}`,
    () => `${inline()}\n${pick(["===", "---", "  ==="])}`,
    () => `${word()}\n${word()}\n===`,
    (d) => prefix(block(d + 1), pick(["> ", ">", "   > "])),
    (d) => list(d),
    () => fence(),
    () => `    ${word()}\n    ${word()}`,
    () => pick(["---", "***", "_ _ _", "- - -"]),
    () => `${word()} | ${word()}\n--- | ---\n${word()} | ${word()}`,
    () => `| ${word()} |\n| :-: |`,
    () =>
      pick(["<div>", '<div class="x">', "<pre>", "<script>", "<style>", "<!--", "<?php", "<![CDATA[", "<!DOCTYPE html>", "<textarea>"]) +
      `\n${word()}\n\n${word()}`,
    () => `<!--\n${word()}\n-->`,
    () => `<div>\n${word()}\n</div>`,
    () => `<div style="text-align: ${pick(["center", "right", "left"])}">\n${inline()}\n</div>`,
    () => `<div style="text-align: center">\n${word()}`,
    () => pick(["<!-- quorvel-page-break -->", "<!-- quorvel-section-break -->", "<!--quorvel-page-break-->  "]),
    () => "<!-- quorvel-note:n2 body -->",
    () => `<!-- quorvel-note:n3 never closed ${word()}`,
    () => {
      labels += 1;
      return `${word()}[^d${labels}]\n\n[^d${labels}]: ${word()} *${word()}*`;
    },
    () => "[ref]: http://x.org/r",
    () => "",
    () => "   ",
    () => "\\",
    () => `${"> ".repeat(30 + next(400))}${word()}`,
    () => `${"- ".repeat(30 + next(300))}${word()}`,
    () => `${"*".repeat(50 + next(2000))}${word()}`,
    () => `${"[".repeat(50 + next(500))}${word()}${"](u)".repeat(next(50))}`,
    () => `${"<sup>".repeat(20 + next(100))}${word()}`,
    () => "&nbsp;",
  ];
  function prefix(text: string, marker: string): string {
    return text
      .split("\n")
      .map((line) => marker + line)
      .join("\n");
  }
  function fence(): string {
    const char = pick(["`", "~"]);
    const fenceText = char.repeat(3 + next(2));
    const indent = " ".repeat(next(4));
    const language = pick(["", "js", "a`b", "x y", "c\\_d"]);
    const body = Array.from({ length: next(4) }, () => pick([word(), "", "  indented", "```", "~~~~~", "# hash"])).join("\n");
    const close = next(5) ? `\n${indent}${fenceText}` : "";
    return `${indent}${fenceText}${char === "~" || !language.includes("`") ? language : ""}\n${body}${close}`;
  }
  function list(depth: number): string {
    const ordered = next(2) === 0;
    const start = pick([0, 1, 2, 9, 10, 123]);
    const delimiter = pick([".", ")"]);
    const items = Array.from({ length: 1 + next(3) }, (_, i) => {
      const marker = ordered ? `${start + i}${delimiter} ` : `${pick(["-", "*", "+"])} `;
      const task = next(6) === 0 ? pick(["[ ] ", "[x] "]) : "";
      const firstEmpty = next(5) === 0;
      const body = firstEmpty ? `\n${block(depth + 1)}` : task + block(depth + 1);
      return prefix(body, " ".repeat(marker.length)).replace(/^ +/, marker);
    });
    return items.join(pick(["\n", "\n\n"]));
  }
  function block(depth: number): string {
    if (depth > 3) return inline();
    return pick(blockFragments)(depth);
  }
  const blocks = Array.from({ length: 1 + next(8) }, () => block(0));
  let text = blocks.join(pick(["\n\n", "\n", "\n\n\n", "\n\n\n\n"]));
  if (next(10) === 0) text = `\uFEFF${text}`;
  if (next(10) === 0) text = text.replace(/\n/g, "\r\n");
  return text;
}

// Trees the editor can hold: every block and mark, empty paragraphs and items, code that ends in
// line ends, nested lists and quotations, notes' quotes, footnotes and breaks.
export function randomTree(seed: number): ContentNode {
  const next = seededRandom(seed);
  const pick: Pick = (list) => list[next(list.length)];
  const pieces = [
    "a",
    "Word",
    "1",
    " ",
    "\t",
    "  ",
    "*",
    "**",
    "_",
    "=",
    "==",
    "!",
    "<",
    "<a",
    "</",
    "<!",
    "<?",
    "< b",
    "&",
    "&amp;",
    "&#35;",
    "&nbsp;",
    "&x",
    "# ",
    "#",
    ">",
    "-",
    "+",
    "3.",
    "2)",
    "\\",
    "`",
    "```",
    "~~~",
    "[",
    "]",
    "^",
    "~",
    "~~",
    "é",
    "😀",
    "(",
    ")",
    '"',
    ".",
    "---",
    "|",
    " | ",
    "--- | ---",
    ":-:",
    "<!-- x -->",
    "<!-- quorvel-note:x y -->",
    "<br>",
    "<u>",
    "[^1]",
    "  x  ",
  ];
  const marks: ContentMark[][] = [
    [{ type: "bold" }],
    [{ type: "italic" }],
    [{ type: "strike" }],
    [{ type: "underline" }],
    [{ type: "highlight" }],
    [{ type: "subscript" }],
    [{ type: "superscript" }],
    [{ type: "code" }],
    [link("https://a.org/x_(y)")],
    [link("https://a.org/x y", 'say "hi"')],
    [{ type: "bold" }, { type: "italic" }],
    [link("https://b.org"), { type: "bold" }],
  ];
  const text = () => Array.from({ length: 1 + next(3) }, () => pick(pieces)).join("");
  const inline = (): ContentNode[] =>
    Array.from({ length: next(5) }, (): ContentNode => {
      const roll = next(12);
      if (roll === 0) return br();
      if (roll === 1) {
        const [id, body] = pick([
          ["f1", "body *1*"],
          ["f2", "two"],
          ["f3", "x ] y"],
        ]);
        return fn(id, body);
      }
      return roll < 6 ? t(text()) : t(text(), ...pick(marks));
    });
  const codeText = () =>
    pick(["", "x", "x\n", "\n", "\n\n", "a\n\nb", "```\n````", "~~~", "  lead", "[^1]: no", "<!-- quorvel-page-break -->"]);
  const block = (depth: number): ContentNode => {
    const roll = next(depth > 2 ? 6 : 12);
    const align = pick(["center", "right", "justify", null]);
    if (roll < 2) return align && next(3) === 0 ? aligned(p(...inline()), align) : p(...inline());
    if (roll === 2) return p();
    if (roll === 3) return h(1 + next(6), ...inline());
    if (roll === 4) return code(codeText(), pick([null, "ts", "a`b", "c\\_d"]));
    if (roll === 5) return pick([pageBreak(), pageBreak("section"), rule()]);
    if (roll === 6) return quote(...blocks(depth + 1));
    if (roll === 7 || roll === 8) return ul(...items(depth + 1));
    return ol(pick([0, 1, 3, 10]), ...items(depth + 1));
  };
  const blocks = (depth: number) => Array.from({ length: 1 + next(3) }, () => block(depth));
  const items = (depth: number) =>
    Array.from({ length: 1 + next(3) }, () => {
      const rest = next(2) ? blocks(depth) : [];
      return [next(4) === 0 ? p() : p(...inline()), ...rest];
    });
  return doc(...Array.from({ length: 1 + next(7) }, () => block(0)));
}
