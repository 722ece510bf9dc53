// @vitest-environment jsdom
import { afterAll, describe, expect, it, vi } from "vitest";
import { generateManuscript } from "../../../tests/support/manuscript";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { withFootnoteDefinitions } from "../extensions/footnote_reference";
import { independentStretches, parseMarkdownBody, readWhole } from "./markdown_lex_cache";
import { markdownToDocument, prepareReading } from "./markdown_reader";
import { serializeDocumentMarkdown } from "./markdown_writer";
import { seededRandom } from "../../../tests/support/random";

const editor = createHeadlessEditor();
const manager = editor.markdown!;
afterAll(() => editor.destroy());

const definitions = new Map([
  ["1", "A note"],
  ["2", "Another"],
]);
const byStretches = (body: string) => withFootnoteDefinitions(definitions, () => parseMarkdownBody(manager, body, definitions));
const whole = (body: string) => withFootnoteDefinitions(definitions, () => readWhole(manager, body, definitions));

function random(seed: number) {
  const next = seededRandom(seed);
  return { next, pick: <T>(list: T[]): T => list[next(list.length)] };
}

// Lines of every kind that can stand next to a paragraph start, the ones that reach across blank
// lines included (fences, open comments, raw HTML, aligned blocks, link definitions).
const LINES = [
  "Letter line with *em* and [^1].",
  "Another one[^2] and **bold**",
  "lazy words",
  "word  ",
  "\\",
  "",
  "",
  "",
  "- item",
  "* item",
  "1. one",
  "2) two",
  "  - nested",
  "    indented",
  "  continued",
  "> quote",
  "> > deeper",
  "# Heading",
  "Title",
  "===",
  "---",
  "***",
  "```",
  "~~~",
  "  ```js",
  "<!-- open comment",
  "end -->",
  "<!-- quorvel-page-break -->",
  "<pre>",
  "</pre>",
  '<div style="text-align: center">',
  "</div>",
  "<div>",
  "<u>under</u> line",
  "| a | b |",
  "|---|---|",
  "[ref]: http://x.org",
  "see [ref] here",
  '<a href="x">',
  "é accented",
  "9 words",
  "\t tab",
  '<div style="text-align: right">\nInside\n\nMore inside\n</div>',
];

// Most texts keep to the lines that leave it cut into stretches, so that most take that path.
const CUTTABLE = LINES.filter((line) => (independentStretches(`A\n\n${line}\n\nB`)?.length ?? 0) >= 2);

function randomBody(seed: number): string {
  const { next, pick } = random(seed);
  const lines = next(10) < 7 ? CUTTABLE : LINES;
  return Array.from({ length: 1 + next(24) }, () => pick(lines)).join("\n");
}

describe("reading Markdown by stretches", () => {
  it("gives the tree of the whole-text parse for random texts", () => {
    let cut = 0;
    for (let seed = 1; seed <= 400; seed += 1) {
      const body = randomBody(seed);
      if (independentStretches(body)) cut += 1;
      expect(byStretches(body), JSON.stringify(body)).toEqual(whole(body));
    }
    expect(cut).toBeGreaterThan(200);
  }, 30_000);

  it("gives the tree of the whole-text parse after edits that reuse the earlier stretches", () => {
    const { next, pick } = random(7);
    let body = Array.from({ length: 60 }, (_, i) => pick(LINES) + (i % 3 === 0 ? "\n" : "")).join("\n");
    for (let round = 0; round < 150; round += 1) {
      const at = next(body.length + 1);
      const cut = next(6);
      const typed = pick(["", "x", "\n", "\n\n", "\n\nWord ", "- ", "```", "> ", "*", "<!--", "]:"]);
      body = body.slice(0, at) + typed + body.slice(at + cut);
      expect(byStretches(body), JSON.stringify(body)).toEqual(whole(body));
    }
  }, 30_000);

  it("keeps the tokens of a stretch unchanged by a reading that takes them again", () => {
    const body = "Same words here.\n\nSame words here.\n\n- item\n\nSame words here.";
    const first = byStretches(body);
    expect(byStretches(`${body}\n\nMore.`)).toEqual(whole(`${body}\n\nMore.`));
    expect(byStretches(body)).toEqual(first);
  });

  it("reads footnote references by the definitions of the reading, not of the one before", () => {
    const body = "Text[^1] and[^3].";
    const withThird = new Map([...definitions, ["3", "Third"]]);
    byStretches(body);
    const read = withFootnoteDefinitions(withThird, () => parseMarkdownBody(manager, body, withThird));
    expect(read).toEqual(withFootnoteDefinitions(withThird, () => readWhole(manager, body, withThird)));
  });

  it("cuts a written manuscript into stretches and gives its whole-text tree", () => {
    const { tree, notes } = generateManuscript({ words: 6000, footnotes: 0, notes: 0 });
    const body = serializeDocumentMarkdown(tree, notes);
    expect(independentStretches(body)?.length).toBeGreaterThan(40);
    const first = byStretches(body);
    expect(first).toEqual(whole(body));
    const middle = body.indexOf(" ", body.length / 2);
    const edited = `${body.slice(0, middle)} *typed*${body.slice(middle)}`;
    expect(byStretches(edited)).toEqual(whole(edited));
    expect(byStretches(body)).toEqual(first);
  });

  it("reads whole a text where a construct may run across blank lines", () => {
    const across = ["A\n\n```\nB\n\nC\n```", "A\n\n<!-- x\n\nB -->", "A\n\n> <pre>\n\nB", "[x]: http://y\n\nA [x]", 'A <a href="y">\n\nB'];
    for (const body of across) {
      expect(independentStretches(body), body).toBeNull();
    }
    expect(independentStretches('A\n\n<div style="text-align: right">\nB\n\nC\n</div>\n\nD')).toEqual([
      'A\n\n<div style="text-align: right">\nB\n\nC\n</div>\n\n',
      "D",
    ]);
  });

  it("lexes a text ahead in parts, so that reading it after an edit lexes the edited stretch alone", () => {
    const { tree, notes } = generateManuscript({ words: 3000, footnotes: 4, notes: 3 });
    const markdown = serializeDocumentMarkdown(tree, notes);
    const ahead = createHeadlessEditor();
    try {
      const step = prepareReading(markdown, ahead);
      let calls = 0;
      // A step given no time still gets on; each stops when its time is up.
      while (!step(0)) calls += 1;
      expect(calls).toBeGreaterThan(10);
      const middle = markdown.indexOf(" ", markdown.length / 2);
      const edited = `${markdown.slice(0, middle)} typed${markdown.slice(middle)}`;
      const lexers = vi.spyOn(ahead.markdown as unknown as { createLexer(): unknown }, "createLexer");
      const read = markdownToDocument(edited, ahead);
      // The edited stretch alone.
      expect(lexers).toHaveBeenCalledTimes(1);
      const fresh = createHeadlessEditor();
      expect(read).toEqual(markdownToDocument(edited, fresh));
      fresh.destroy();
    } finally {
      ahead.destroy();
    }
  });
});
