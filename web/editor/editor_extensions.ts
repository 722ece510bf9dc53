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
function markdownTokenizer(): Marked {
  const marked = new Marked();
  marked.use({
    tokenizer: { url: () => undefined },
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
