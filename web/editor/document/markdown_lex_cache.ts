// Reading a manuscript's Markdown again after a small edit. Every save of a text surface reads the
// whole text back into the tree; lexing it is most of that time (half a second for 200,000 words
// in WebKit), and almost all of it gives the same tokens as the reading before. The text is cut
// where no Markdown construct can reach across, each stretch is lexed on its own, and the tokens of
// a stretch the previous reading already lexed are taken again. The tree is then built from all
// the tokens at once, as from the tokens of the whole text.

import type { Editor } from "@tiptap/core";
import type { ContentNode } from "./document_content";
import { withFootnoteDefinitions } from "../extensions/footnote_reference";
import { blocksFromTokens, type MarkdownToken as Token } from "./markdown_tree";

type Lexer = { lex(src: string): Token[] };
type Manager = NonNullable<Editor["markdown"]>;
// The parser's own lexer of its configured tokenizers; the tree is built by `blocksFromTokens`.
type ManagerSteps = {
  createLexer: () => Lexer;
  activeParseLexer?: Lexer | null;
};

// Constructs that may go on across a blank line and a line starting with a letter: fenced code, the
// raw HTML blocks that end only at their closing text, and link definitions, which any text may
// use. A text with any of them is read whole. An "<a" tag changes how the text after it reads.
// Each is looked up by its characters, and only then is its line read: patterns over the whole
// text at every save would cost more than the lexing they spare.
const ANCHOR_TAG = /<a[\s>]/i;
const RAW_HTML_START = /<(?:script|pre|style|textarea|\?|![A-Za-z[])/gi;
// Quote marks, list markers and indentation may stand before them on their line.
const LINE_LEAD = /^(?:[ \t>]|(?:[*+-]|\d+[.)])[ \t])*$/;
const ALIGNED_OPEN = '<div style="text-align: ';
const ALIGNED_CLOSE = "</div>";

const lineStartOf = (body: string, at: number) => body.lastIndexOf("\n", at - 1) + 1;
const lineEndOf = (body: string, at: number) => {
  const end = body.indexOf("\n", at);
  return end < 0 ? body.length : end;
};
const leadsLine = (body: string, at: number) => LINE_LEAD.test(body.slice(lineStartOf(body, at), at));

function someLeadingLine(body: string, text: string, also: (at: number) => boolean = () => true): boolean {
  for (let at = body.indexOf(text); at >= 0; at = body.indexOf(text, at + 1)) if (leadsLine(body, at) && also(at)) return true;
  return false;
}

function readsWhole(body: string): boolean {
  if (body.includes("]:") || ANCHOR_TAG.test(body)) return true;
  if (someLeadingLine(body, "```") || someLeadingLine(body, "~~~")) return true;
  for (const match of body.matchAll(RAW_HTML_START)) if (leadsLine(body, match.index)) return true;
  // A comment that begins a line runs on to its end, which must be on the same line.
  return someLeadingLine(body, "<!--", (at) => !body.slice(at, lineEndOf(body, at)).includes("-->"));
}

const isLetter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);

/**
 * The text cut before every line that starts with a letter and follows a blank line, except inside
 * an aligned block (its closing tag may follow blank lines); null when the text must be read whole.
 * Such a line starts a paragraph at the top level whatever came before: it is no list item, too
 * little indented to go on with one, and after a blank line no continuation of a paragraph or quote.
 */
export function independentStretches(body: string): string[] | null {
  if (readsWhole(body)) return null;
  const stretches: string[] = [];
  let from = 0;
  // Where the next aligned block opens; inside one, where it closes.
  let aligned = -1;
  let nextOpen = body.indexOf(ALIGNED_OPEN);
  for (let lineStart = 0; lineStart < body.length;) {
    const lineEnd = lineEndOf(body, lineStart);
    if (aligned >= 0) {
      if (aligned < lineEnd) aligned = -1;
    } else if (
      lineStart >= 2 &&
      lineStart > from &&
      body.charCodeAt(lineStart - 1) === 10 &&
      body.charCodeAt(lineStart - 2) === 10 &&
      isLetter(body.charCodeAt(lineStart))
    ) {
      stretches.push(body.slice(from, lineStart));
      from = lineStart;
    }
    if (aligned < 0 && nextOpen >= 0 && nextOpen < lineEnd) {
      const close = body.indexOf(ALIGNED_CLOSE, nextOpen);
      // A block without its closing tag keeps the rest of the text in one stretch.
      if (close < 0) break;
      // Closed on the opening line, it holds no line of its own.
      aligned = close < lineEnd ? -1 : close;
      nextOpen = body.indexOf(ALIGNED_OPEN, Math.max(lineEnd, close));
    }
    lineStart = lineEnd + 1;
  }
  stretches.push(body.slice(from));
  return stretches;
}

function lexStretch(steps: ManagerSteps, manager: Manager, stretch: string): Token[] {
  const lexer = steps.createLexer.call(manager);
  // Tokenizers of the parser's extensions read nested text with the lexer of the parse.
  steps.activeParseLexer = lexer;
  return lexer.lex(stretch);
}

// The stretches of the last reading per parser, with the definitions they were lexed with (a
// footnote reference reads as one only when its label is defined).
const lastReading = new WeakMap<Manager, { definitions: string; tokens: Map<string, Token[]> }>();

/** The tree of `body` lexed as one text, as every reading would without the stretches. */
export function readWhole(manager: Manager, body: string, definitions: Map<string, string>): ContentNode {
  const steps = manager as unknown as ManagerSteps;
  const active = steps.activeParseLexer;
  try {
    return { type: "doc", content: blocksFromTokens(lexStretch(steps, manager, body), definitions) };
  } finally {
    steps.activeParseLexer = active;
  }
}

/**
 * The tree of `body`, taking again the tokens of the stretches the previous reading of this parser
 * lexed. Must run inside the footnote definitions of `body`, which the lexer reads.
 */
export function parseMarkdownBody(manager: Manager, body: string, definitions: Map<string, string>): ContentNode {
  const steps = manager as unknown as ManagerSteps;
  const stretches = independentStretches(body);
  if (!stretches) {
    lastReading.delete(manager);
    return readWhole(manager, body, definitions);
  }
  const key = JSON.stringify([...definitions]);
  const previous = lastReading.get(manager);
  const known = previous?.definitions === key ? previous.tokens : new Map<string, Token[]>();
  const kept = new Map<string, Token[]>();
  const tokens: Token[] = [];
  const active = steps.activeParseLexer;
  try {
    for (const stretch of stretches) {
      const lexed = known.get(stretch) ?? kept.get(stretch) ?? lexStretch(steps, manager, stretch);
      kept.set(stretch, lexed);
      for (const token of lexed) tokens.push(token);
    }
  } finally {
    steps.activeParseLexer = active;
  }
  lastReading.set(manager, { definitions: key, tokens: kept });
  return { type: "doc", content: blocksFromTokens(tokens, definitions) };
}

/**
 * Lexes the stretches of `body` that the parser's last reading does not hold into that reading, a
 * part at each call until `until` (one stretch at least); says whether all are lexed. A reading
 * made between two calls gets the rest of them.
 */
export function lexingAhead(manager: Manager, body: string, definitions: Map<string, string>): (until: number) => boolean {
  const steps = manager as unknown as ManagerSteps;
  const stretches = independentStretches(body);
  if (!stretches) return () => true;
  const key = JSON.stringify([...definitions]);
  let next = 0;
  return (until) => {
    let reading = lastReading.get(manager);
    if (reading?.definitions !== key) {
      reading = { definitions: key, tokens: new Map() };
      lastReading.set(manager, reading);
    }
    const { tokens } = reading;
    const active = steps.activeParseLexer;
    try {
      withFootnoteDefinitions(definitions, () => {
        // At least one stretch a call, however short its time.
        do {
          const stretch = stretches[next++];
          if (stretch !== undefined && !tokens.has(stretch)) tokens.set(stretch, lexStretch(steps, manager, stretch));
        } while (next < stretches.length && performance.now() < until);
      });
    } finally {
      steps.activeParseLexer = active;
    }
    return next >= stretches.length;
  };
}
