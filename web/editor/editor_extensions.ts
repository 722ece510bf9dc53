// The formatted surface's extension list, in its fixed order. The editor, the Markdown reader and
// every headless conversion build from this one list, so they all share one schema.

import { Editor, type AnyExtension, type Content } from "@tiptap/core";
import { Highlight } from "@tiptap/extension-highlight";
import { Placeholder } from "@tiptap/extensions";
import { Markdown } from "@tiptap/markdown";
import { StarterKit } from "@tiptap/starter-kit";
import { Marked } from "marked";
import { emptyDocument } from "./document_content";
import { alignedBlockTokenizer, AlignedText } from "./extensions/aligned_blocks";
import { AnnotationHighlight } from "./extensions/annotation_highlight";
import { DrawnCaret } from "./extensions/drawn_caret";
import { FootnoteReference, footnoteReferenceTokenizer } from "./extensions/footnote_reference";
import { InvisibleCharacters } from "./extensions/invisible_characters";
import { PageBreak, pageBreakTokenizer } from "./extensions/page_break";
import { ParagraphNumbers } from "./extensions/paragraph_numbers";
import { SearchHighlight } from "./extensions/search_highlight";
import { SmartQuotes } from "./extensions/smart_quotes";
import { markedTagTokenizer, SubscriptMark, SuperscriptMark } from "./extensions/tagged_marks";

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
export const blockRuleGuards = {
  hr: (src: string) => (startsWithin3Spaces(src, "-_*") ? false : undefined),
  blockquote: (src: string) => (startsWithin3Spaces(src, ">") ? false : undefined),
  html: (src: string) => (startsWithin3Spaces(src, "<") ? false : undefined),
  table: (src: string) => (secondLineHasDash(src) ? false : undefined),
  lheading: (src: string) => (/\n {0,3}[=-]/.test(firstStretch(src)) ? false : undefined),
};

function markdownTokenizer(): Marked {
  const marked = new Marked();
  marked.use({
    tokenizer: { url: () => undefined, ...blockRuleGuards },
    extensions: [
      pageBreakTokenizer,
      alignedBlockTokenizer,
      footnoteReferenceTokenizer,
      markedTagTokenizer({ sup: "superscript", sub: "subscript", strong: "strong", em: "em", s: "del", mark: "highlight" }),
    ],
  });
  return marked;
}

export function createEditorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [
    StarterKit.configure({ undoRedo: false, link: { openOnClick: false } }),
    Highlight.configure({ multicolor: false }),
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
