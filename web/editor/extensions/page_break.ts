// Page and section breaks: a block atom that the exports turn into a new page or section.

import { mergeAttributes, Node } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import type { TokenizerExtension } from "marked";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    pageBreak: {
      insertPageBreak: (options?: { kind?: string }) => ReturnType;
    };
  }
}

export type BreakKind = "page" | "section";

export const breakKind = (value: unknown): BreakKind => (value === "section" ? "section" : "page");
export const breakLabel = (kind: unknown) => (breakKind(kind) === "section" ? "Section break" : "Page break");

/**
 * Where a line matching `pattern` (which begins with "\n") starts inside the paragraph at the head
 * of `src`, or -1. Only the paragraph is searched: marked asks this for every paragraph, and a
 * search to the end of the document each time would make reading quadratic.
 */
export function lineStartIn(src: string, pattern: RegExp): number {
  const end = src.indexOf("\n\n");
  const match = pattern.exec(end < 0 ? src : src.slice(0, end + 1));
  return match ? match.index + 1 : -1;
}

// The line end stays outside the token: the blank lines after a break are counted by the parser
// as empty paragraphs, as they are after a paragraph.
const BREAK_LINE = /^ {0,3}<!--[ \t]*quorvel-(page|section)-break[ \t]*-->[ \t]*(?=\n|$)/;

/**
 * Marked's tokenizer for a break comment on a line of its own, at any depth (inside a list item or
 * a quotation too); fenced code is tokenised before this is ever asked, so a break line there
 * stays code.
 */
export const pageBreakTokenizer: TokenizerExtension = {
  name: "pageBreak",
  level: "block",
  start: (src: string) => lineStartIn(src, /\n {0,3}<!--[ \t]*quorvel-(?:page|section)-break/),
  tokenizer(src: string) {
    const match = BREAK_LINE.exec(src);
    if (!match) return undefined;
    return { type: "pageBreak", raw: match[0], kind: match[1] };
  },
};

export const PageBreak = Node.create({
  name: "pageBreak",
  group: "block",
  atom: true,
  selectable: true,
  draggable: true,

  addAttributes() {
    return {
      kind: {
        default: "page",
        parseHTML: (element) => breakKind(element.getAttribute("data-quorvel-break-kind")),
        renderHTML: (attributes) => ({ "data-quorvel-break-kind": breakKind(attributes.kind) }),
      },
    };
  },

  parseHTML() {
    return [{ tag: "div[data-quorvel-page-break]" }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "div",
      mergeAttributes(HTMLAttributes, {
        "data-quorvel-page-break": "true",
        "data-label": breakLabel(node.attrs.kind),
        class: "quorvel-page-break",
        contenteditable: "false",
      }),
    ];
  },

  addNodeView() {
    return ({ node }) => {
      const dom = document.createElement("div");
      dom.className = "quorvel-page-break";
      dom.setAttribute("contenteditable", "false");
      dom.setAttribute("data-quorvel-page-break", "true");
      const show = (kind: unknown) => {
        dom.setAttribute("data-quorvel-break-kind", breakKind(kind));
        dom.setAttribute("data-label", breakLabel(kind));
        dom.setAttribute("aria-label", breakLabel(kind));
      };
      show(node.attrs.kind);
      return {
        dom,
        update: (updated) => {
          if (updated.type !== node.type) return false;
          show(updated.attrs.kind);
          return true;
        },
      };
    };
  },

  addCommands() {
    return {
      insertPageBreak:
        (options) =>
        ({ state, commands }) => {
          const node = { type: this.name, attrs: { kind: breakKind(options?.kind) } };
          // With a block selected (a break just inserted), the next break goes after it instead of
          // replacing it.
          const { selection } = state;
          if (selection instanceof NodeSelection && selection.node.isBlock) return commands.insertContentAt(selection.to, node);
          return commands.insertContent(node);
        },
    };
  },

  parseMarkdown(token, helpers) {
    return helpers.createNode("pageBreak", { kind: breakKind(token.kind) });
  },
});
