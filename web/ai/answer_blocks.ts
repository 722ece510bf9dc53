// Splitting a streamed answer into Markdown blocks without reading it all again on every
// update. While text is only appended, only the end can change: the last block grows, and the
// one before it may take it back in (a list that a paragraph seemed to end goes on when that
// paragraph turns out to be "3. …"). So those two are split again and every earlier block is
// closed, kept as the very string it was. Footnotes and link
// definitions tie distant blocks together, and carriage returns shift offsets, so an answer
// holding either is split whole, as one block, as the renderer itself does.
import { parseMarkdownIntoBlocks } from "streamdown/core";

// What the renderer treats as one document: footnote references or definitions, and link
// reference definitions.
const tiesBlocks = /\[\^[\w-]{1,200}\]|^ {0,3}\[[^\]]+\]:/m;
// A match can start this far before the appended text and still end inside it.
const tieReach = 205;

// What can open a block other than a paragraph at the start of a line: indentation, a heading,
// quotation, list, rule or setext underline, a code fence, HTML, a table row, a definition,
// display maths. "**" and "__" opening a line are emphasis, not a list or a rule.
const blockOpener = /(?![*_]{2}[^\s*_])(?:[\s#>*+\-_=`~<|[:$]|\d{1,9}[.)])/y;

/**
 * The blocks of a text made only of paragraphs, as the renderer's own split gives them (each
 * paragraph with the blank lines after it); null when a line could open any other block. Most
 * of an answer is prose, and the Markdown lexer's setext-heading rule is slow on long paragraphs
 * in WebKit's JavaScript engine, so prose is split here without the lexer.
 */
export function splitParagraphs(text: string): string[] | null {
  if (text.includes("$$")) return null;
  const blocks: string[] = [];
  let start = 0;
  let afterBlank = false;
  for (let at = 0; at < text.length;) {
    const end = text.indexOf("\n", at);
    const next = end === -1 ? text.length : end + 1;
    if (text[at] === "\n") afterBlank = true;
    else {
      blockOpener.lastIndex = at;
      if (blockOpener.test(text)) return null;
      if (afterBlank && at > start) {
        blocks.push(text.slice(start, at));
        start = at;
      }
      afterBlank = false;
    }
    at = next;
  }
  if (start < text.length) blocks.push(text.slice(start));
  return blocks;
}

/** The renderer's split of a text into blocks, without the lexer for plain prose. */
export const splitAnswerBlocks = (markdown: string): string[] => splitParagraphs(markdown) ?? parseMarkdownIntoBlocks(markdown);

export interface BlockSplitter {
  /** The blocks of the text; closed blocks are the very strings an earlier call gave. */
  split(text: string): string[];
}

// The blocks at the end that later text may still change.
const reopened = 2;

const lengthOf = (pieces: string[]) => pieces.reduce((sum, piece) => sum + piece.length, 0);

export function createBlockSplitter(split: (markdown: string) => string[] = splitAnswerBlocks): BlockSplitter {
  let last = "";
  let blocks: string[] = [];
  // Where the blocks that are split again start in the text.
  let openAt = 0;
  // Split whole each time: the text ties its blocks together, or the blocks did not add up to it.
  let whole = false;

  const restart = (text: string) => {
    whole = text.includes("\r") || tiesBlocks.test(text);
    blocks = whole ? [text] : split(text);
    if (!whole && lengthOf(blocks) !== text.length) {
      whole = true;
      blocks = split(text);
    }
    openAt = text.length - lengthOf(blocks.slice(-reopened));
  };

  const extend = (text: string) => {
    const appended = text.slice(Math.max(0, last.length - tieReach));
    if (appended.includes("\r") || tiesBlocks.test(appended)) return restart(text);
    const open = text.slice(openAt);
    const reread = split(open);
    if (lengthOf(reread) !== open.length) return restart(text);
    blocks = blocks.slice(0, -reopened).concat(reread);
    openAt = text.length - lengthOf(blocks.slice(-reopened));
  };

  return {
    split(text) {
      if (text === last && blocks.length > 0) return blocks;
      if (last === "" || whole || !text.startsWith(last)) restart(text);
      else extend(text);
      last = text;
      return blocks;
    },
  };
}

/** A run of a prose paragraph: plain text, or text in bold. */
export type ProseRun = { text: string; bold: boolean };

// Letters, digits, spaces and the punctuation of prose: none of it is Markdown syntax on its own.
const proseOnly = /^[\p{L}\p{M}\p{N} \n.,;:!?'"‘’“”()—–*-]*$/u;
// A line opens with a letter, a digit that no list marker follows, an opening quote or bracket, or
// a bold run.
const proseLineStart = /^(?:\*\*)?(?:[\p{L}"'‘“(]|\p{N}+(?![\p{N}.)]))/u;
// Where an address would become a link by itself.
const linkLike = /:\/\/|www\./i;
const wordlike = /[\p{L}\p{N}]/u;

/**
 * A finished block that is a paragraph of plain prose, with bold runs that Markdown reads the same
 * whatever surrounds them (a word character just inside each "**", a space, a line's edge or a
 * closing punctuation mark just outside), as its runs; null for anything else. Such a paragraph
 * is drawn as the renderer would draw it, without running the renderer, which is most of the cost
 * of a long streamed answer.
 */
export function proseRuns(markdown: string): ProseRun[] | null {
  const text = markdown.replace(/\n+$/, "");
  if (!text || text.includes("\n\n") || !proseOnly.test(text) || linkLike.test(text)) return null;
  for (const line of text.split("\n")) {
    if (!proseLineStart.test(line) || line.endsWith(" ")) return null;
  }
  const parts = text.split("**");
  if (parts.length % 2 === 0) return null;
  const runs: ProseRun[] = [];
  for (let i = 0; i < parts.length; i += 1) {
    const part = parts[i];
    if (part.includes("*")) return null;
    if (i % 2 === 1) {
      if (!wordlike.test(part[0] ?? "") || !wordlike.test(part[part.length - 1])) return null;
      const before = parts[i - 1];
      const after = parts[i + 1];
      if (before && !/[ \n]$/.test(before)) return null;
      if (after && !/^[ \n.,;:!?)'"’”]/.test(after)) return null;
    }
    if (part) runs.push({ text: part, bold: i % 2 === 1 });
  }
  return runs;
}

/**
 * The runs of a paragraph of plain prose still streaming, as the renderer draws it with its repair
 * of unfinished Markdown: the spaces it ends with are not drawn and a bold still open is drawn as
 * closed where the text ends; null for anything else, and where a repair could do more than that.
 */
export function streamingProseRuns(markdown: string): ProseRun[] | null {
  const text = markdown.replace(/[ \t]+$/, "");
  const boldOpen = text.split("**").length % 2 === 0;
  return proseRuns(boldOpen ? `${text}**` : text);
}
