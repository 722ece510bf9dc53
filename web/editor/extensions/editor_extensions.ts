// The formatted surface's extension list, in its fixed order. The editor, the Markdown reader and
// every headless conversion build from this one list, so they all share one schema.

import { Editor, type AnyExtension, type Content } from "@tiptap/core";
import { Highlight } from "@tiptap/extension-highlight";
import { OrderedList } from "@tiptap/extension-list";
import { Underline } from "@tiptap/extension-underline";
import { Placeholder } from "@tiptap/extensions";
import { Markdown } from "@tiptap/markdown";
import { StarterKit } from "@tiptap/starter-kit";
import { Marked, Tokenizer, type TokenizerExtension, type TokenizerThis, type Tokens } from "marked";
import { emptyDocument } from "../document/document_content";
import { alignedBlockTokenizer, AlignedText } from "./aligned_blocks";
import { AnnotationHighlight } from "./annotation_highlight";
import { DrawnCaret } from "./drawn_caret";
import { FootnoteReference, footnoteReferenceTokenizer } from "./footnote_reference";
import { InvisibleCharacters } from "./invisible_characters";
import { PageBreak, pageBreakTokenizer } from "./page_break";
import { ParagraphNumbers } from "./paragraph_numbers";
import { SearchHighlight } from "./search_highlight";
import { SmartQuotes } from "./smart_quotes";
import { blockNesting, inlineNesting } from "./lexing_depth";
import { markedTagTokenizer, SubscriptMark, SuperscriptMark } from "./tagged_marks";

export type EditorExtensionOptions = {
  /** The text shown while the document is empty (the empty string shows none). */
  placeholder?: string;
};

// Each list gets its own Markdown tokenizer instance, so the tokenizers of one editor never pile
// up on another's. Our own syntax (break lines, aligned blocks, footnote references, the tags the
// writer uses) is tokenised here and read by the extensions' Markdown handlers. Bare addresses stay text: the writer writes every link in brackets, and an
// address the writer left as text must read back as text.
//
// Marked hands each block rule the whole rest of the text, and WebKit runs several of its block
// patterns in time that grows with that rest, not with the block: a long manuscript then reads in
// time that grows with its square (over a minute for 200,000 words). Those rules are asked only
// where the block's first characters allow a match; `undefined` is marked's "no such block" and
// `false` hands the text to marked's own rule, so every block still reads as marked reads it.
const startsWithin3Spaces = (src: string, marks: string): boolean => {
  let i = 0;
  while (i < 3 && src[i] === " ") i += 1;
  return marks.includes(src[i] ?? "\n");
};
// A setext underline follows its text before any blank line.
const firstStretch = (src: string): string => {
  const end = src.indexOf("\n\n");
  return end < 0 ? src : src.slice(0, end + 2);
};
const secondLineHasDash = (src: string): boolean => {
  const first = src.indexOf("\n");
  if (first < 0) return false;
  const second = src.indexOf("\n", first + 1);
  return src.slice(first + 1, second < 0 ? undefined : second).includes("-");
};
// Marked's rule pattern is one WebKit runs in its regex interpreter, in time that grows with the
// whole rest of the text: every list item started it. A rule is the whole first line, so only the
// line is tested.
const RULE_LINE = /^ {0,3}(?:(?:-[\t ]*){3,}|(?:_[ \t]*){3,}|(?:\*[ \t]*){3,})$/;
const firstLine = (src: string): string => {
  const end = src.indexOf("\n");
  return end < 0 ? src : src.slice(0, end);
};
// A list ends at the latest before a blank line followed by a line that starts at its first
// column with a letter or digit and is no list item: such a line is too little indented to go on
// with an item, and a blank line before it rules out a lazy continuation. The text after that line
// can change nothing of the list. The scan stops there, so a text of many lists is read in one pass.
const LIST_MARKER = /^ {0,3}(?:[*+-]|\d{1,9}[.)])(?:[ \t]|\n|$)/;
const NEXT_LIST_MARKER = /(?:[*+-]|\d{1,9}[.)])(?:[ \t]|\n|$)/y;
const endsList = (src: string, at: number): boolean => {
  const c = src.charCodeAt(at);
  const letter = (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  if (letter) return true;
  if (c < 48 || c > 57) return false;
  NEXT_LIST_MARKER.lastIndex = at;
  return !NEXT_LIST_MARKER.test(src);
};
const listStretch = (src: string): string => {
  for (let at = src.indexOf("\n\n"); at >= 0; at = src.indexOf("\n\n", at + 1)) {
    if (!endsList(src, at + 2)) continue;
    const end = src.indexOf("\n", at + 2);
    return end < 0 ? src : src.slice(0, end + 1);
  }
  return src;
};

// A raw HTML block of script, style, comment, processing instruction, declaration or CDATA runs
// on to its closing text, and without one to the end of the text: one unclosed "<!--" would hide
// everything after it. Such a start without its end is read as the text of a paragraph instead.
const RAW_HTML_ENDS: [RegExp, RegExp][] = [
  [/^ {0,3}<(script|pre|style|textarea)[\s>]/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /^ {0,3}<!---?>|-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];
const unclosedRawHtml = (raw: string): boolean =>
  RAW_HTML_ENDS.some(([start, end]) => start.test(raw) && !end.test(raw.replace(start, "")));

const markedList = Tokenizer.prototype.list;
const markedBlockquote = Tokenizer.prototype.blockquote;
const markedHtml = Tokenizer.prototype.html;
export const blockRuleGuards = {
  hr: (src: string) => (startsWithin3Spaces(src, "-_*") && RULE_LINE.test(firstLine(src)) ? false : undefined),
  blockquote(this: Tokenizer, src: string): Tokens.Blockquote | undefined {
    if (!startsWithin3Spaces(src, ">")) return undefined;
    return blockNesting(() => markedBlockquote.call(this, src));
  },
  html(this: Tokenizer, src: string): Tokens.HTML | undefined {
    if (!startsWithin3Spaces(src, "<")) return undefined;
    const token = markedHtml.call(this, src);
    return token && token.block && unclosedRawHtml(token.raw) ? undefined : token;
  },
  table: (src: string) => (secondLineHasDash(src) ? false : undefined),
  lheading: (src: string) => (/\n {0,3}[=-]/.test(firstStretch(src)) ? false : undefined),
  // Marked's list rule tests the rule pattern against the rest of the text at every item: it gets the
  // list's stretch instead, and the lexer goes on after the list in the whole text.
  list(this: Tokenizer, src: string): Tokens.List | undefined {
    if (!LIST_MARKER.test(src)) return undefined;
    const stretch = listStretch(src);
    return blockNesting(() => markedList.call(this, stretch));
  },
};

// Marked's text rule stops wherever a bare address could begin, so that its address rule may take
// it; ours never does (bare addresses stay text), so those stops only split a text into pieces that
// marked joins again. Its lookbehinds and address lookaheads make WebKit run the rule in its slow
// regex interpreter, twenty times slower over a manuscript; this pattern stops at the same places
// but those, and marked's own text step reads it, so the text decodes as marked decodes it. Only a
// piece with an ampersand goes to marked's rule: marked decodes each piece on its own, and whether
// a bare ampersand is escaped depends on a character reference in the same piece.
//
// A "<" before another "<" or a space begins no tag, comment or address, so a run of them is one
// text: stopping at each would take every inline rule once per character.
const TEXT_RUN = /^(`+|~+|[^`~])(?:(?=[`~])|(?= {2,}\n)|[\s\S]*?(?:(?=[\\!\[`*~_]|<(?![< \t\n\r\f\v])|\b_|$)|[^ ](?= {2,}\n)))/;
const markedInlineText = Tokenizer.prototype.inlineText;
// One for every run of text: a text of single characters between stops asks for it a million
// times, and a new one each time was most of the collector's work.
const textRunTokenizer: { rules: { inline: { text: RegExp } }; lexer: unknown } = { rules: { inline: { text: TEXT_RUN } }, lexer: null };
// Marked's link patterns, which WebKit also runs in its interpreter, begin with "[" or "![": an
// exclamation mark that ends a sentence need not ask them.
const notLink = (src: string) => src.charCodeAt(0) === 33 && src.charCodeAt(1) !== 91;
const markedLink = Tokenizer.prototype.link;
const markedReflink = Tokenizer.prototype.reflink;
const markedEmStrong = Tokenizer.prototype.emStrong;
const markedDel = Tokenizer.prototype.del;
type Args<F> = F extends (...args: infer A) => unknown ? A : never;
export const inlineRules = {
  url: () => undefined,
  link(this: Tokenizer, ...args: Args<Tokenizer["link"]>) {
    return notLink(args[0]) ? undefined : inlineNesting(() => markedLink.apply(this, args));
  },
  reflink(this: Tokenizer, ...args: Args<Tokenizer["reflink"]>) {
    return notLink(args[0]) ? undefined : inlineNesting(() => markedReflink.apply(this, args));
  },
  emStrong(this: Tokenizer, ...args: Args<Tokenizer["emStrong"]>) {
    return inlineNesting(() => markedEmStrong.apply(this, args));
  },
  del(this: Tokenizer, ...args: Args<Tokenizer["del"]>) {
    return inlineNesting(() => markedDel.apply(this, args));
  },
  inlineText(this: Tokenizer, src: string): Tokens.Text | undefined {
    const run = TEXT_RUN.exec(src);
    if (!run || run[0].includes("&")) return markedInlineText.call(this, src);
    textRunTokenizer.lexer = this.lexer;
    return markedInlineText.call(textRunTokenizer as unknown as Tokenizer, src);
  },
};

function markdownTokenizer(): Marked {
  const marked = new Marked();
  marked.use({
    tokenizer: { ...inlineRules, ...blockRuleGuards },
    extensions: [
      pageBreakTokenizer,
      alignedBlockTokenizer,
      footnoteReferenceTokenizer,
      highlightTokenizer,
      markedTagTokenizer({
        sup: "superscript",
        sub: "subscript",
        strong: "strong",
        b: "strong",
        em: "em",
        i: "em",
        s: "del",
        del: "del",
        u: "underline",
        mark: "highlight",
      }),
    ],
  });
  return marked;
}

// The library's own tokenizer of numbered lists reads every list as starting at 1 and runs lists
// of "1." and "1)" together; marked's list rule reads them as Markdown does. Its tokenizers of
// underline and highlight search the rest of the paragraph at every piece of text (the underline
// one through a lower-cased copy of it), which makes a long paragraph read in quadratic time; ours
// read "<u>" with the other tags and "==" with a search that ends with the piece.
const OrderedListByMarked = OrderedList.extend({ markdownTokenizer: null as never });
const UnderlineByTag = Underline.extend({ markdownTokenizer: null as never });
const HighlightByMarked = Highlight.extend({ markdownTokenizer: null as never });

// Where marked's text run stops; a "==" after one of these is found when the lexer gets there.
const TEXT_STOPS = new Set([..."\\<![`*~_"].map((c) => c.charCodeAt(0)));
// The text run goes on past a "<" before another "<" or a space (or tab, or line end).
const runsOnAfterLessThan = (next: number) =>
  next === 60 || next === 32 || next === 9 || next === 10 || next === 13 || next === 12 || next === 11;
const highlightTokenizer: TokenizerExtension = {
  name: "highlight",
  level: "inline",
  start(src: string) {
    for (let i = 0; i < src.length; i += 1) {
      const c = src.charCodeAt(i);
      if (c === 61 && src.charCodeAt(i + 1) === 61) return i;
      if (TEXT_STOPS.has(c) && !(c === 60 && runsOnAfterLessThan(src.charCodeAt(i + 1)))) return -1;
    }
    return -1;
  },
  tokenizer(this: TokenizerThis, src: string) {
    const match = /^==(?!\s)([^=]*[^=\s])==/.exec(src);
    if (!match) return undefined;
    return inlineNesting(() => ({ type: "highlight", raw: match[0], text: match[1], tokens: this.lexer.inlineTokens(match[1]) }));
  },
};

export function createEditorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({
      undoRedo: false,
      link: { openOnClick: false },
      orderedList: false,
      underline: false,
      // A heading that ends the document is followed by nothing: Enter at its end makes the
      // paragraph, and a stored document must not gain an empty one each time it is opened.
      trailingNode: { notAfter: ["paragraph", "heading"] },
    }),
    OrderedListByMarked,
    UnderlineByTag,
    HighlightByMarked.configure({ multicolor: false }),
    Placeholder.configure({
      dataAttribute: "placeholder",
      emptyEditorClass: "quorvel-empty-editor",
      emptyNodeClass: "quorvel-placeholder",
      showOnlyCurrent: false,
      placeholder: options.placeholder ?? "",
    }),
    SubscriptMark,
    SuperscriptMark,
    AlignedText.configure({ types: ["heading", "paragraph"] }),
    InvisibleCharacters,
    SmartQuotes,
    SearchHighlight,
    AnnotationHighlight,
    FootnoteReference,
    PageBreak,
    DrawnCaret,
    ParagraphNumbers,
    Markdown.configure({ marked: markdownTokenizer() as unknown as NonNullable<Parameters<typeof Markdown.configure>[0]>["marked"] }),
  ];
}

/** An editor that is never shown, for conversions outside the formatted surface. */
export function createHeadlessEditor(content?: Content): Editor {
  // A tree, never an HTML string, so that an editor can be made where there is no DOM.
  return new Editor({ element: null, extensions: createEditorExtensions(), content: content ?? emptyDocument() });
}
