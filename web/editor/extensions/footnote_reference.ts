// The footnote reference: an inline atom carrying its own body, shown as a raised number.

import { mergeAttributes, Node, type Editor } from "@tiptap/core";
import type { TokenizerExtension } from "marked";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    footnoteReference: {
      insertFootnoteReference: (attrs: { id?: string | null; body?: string; label?: string }) => ReturnType;
    };
  }
}

// Definitions of the Markdown text being read. Reading is synchronous, so one holder serves every
// editor: only references with a definition become footnotes, the others stay literal text.
let readingDefinitions: Map<string, string> | null = null;

export function withFootnoteDefinitions<T>(definitions: Map<string, string>, read: () => T): T {
  const previous = readingDefinitions;
  readingDefinitions = definitions;
  try {
    return read();
  } finally {
    readingDefinitions = previous;
  }
}

type FootnoteDoc = { descendants: Editor["state"]["doc"]["descendants"] };

// Ordinals by position, one walk per version of the document: every unlabelled reference asks,
// and a walk each would make loading a manuscript with hundreds of footnotes quadratic.
const ordinals = new WeakMap<FootnoteDoc, number[]>();

/** How many references stand at `pos` or before it, this one included. */
export function footnoteOrdinal(doc: FootnoteDoc, pos: number): number {
  let positions = ordinals.get(doc);
  if (!positions) {
    const found: number[] = [];
    doc.descendants((node, at) => {
      if (node.type.name === "footnoteReference") found.push(at);
    });
    positions = found;
    ordinals.set(doc, positions);
  }
  let low = 0;
  let high = positions.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (positions[middle] <= pos) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * Marked's tokenizer for "[^label]" with a definition; an escaped bracket is an escape token first,
 * so it stays text, and an undefined label is left to the other rules (a link's text may start so).
 */
export const footnoteReferenceTokenizer: TokenizerExtension = {
  name: "footnoteReference",
  level: "inline",
  // No start: a "[" ends every run of text, so the tokenizer is asked there anyway.
  tokenizer(src: string) {
    const match = /^\[\^([^\]\n]+)\]/.exec(src);
    if (!match || !readingDefinitions?.has(match[1].trim())) return undefined;
    return { type: "footnoteReference", raw: match[0], label: match[1].trim() };
  },
};

export const FootnoteReference = Node.create({
  name: "footnoteReference",
  group: "inline",
  inline: true,
  atom: true,
  selectable: true,

  addAttributes() {
    return {
      id: {
        default: null,
        parseHTML: (element) => element.getAttribute("data-footnote-id"),
        renderHTML: (attributes) => (attributes.id ? { "data-footnote-id": attributes.id } : {}),
      },
      body: {
        default: "",
        parseHTML: (element) => element.getAttribute("data-footnote-body") ?? "",
        renderHTML: (attributes) => ({ "data-footnote-body": attributes.body ?? "" }),
      },
      label: {
        default: "",
        parseHTML: (element) => element.getAttribute("data-footnote-label") ?? "",
        renderHTML: (attributes) => ({ "data-footnote-label": attributes.label ?? "" }),
      },
    };
  },

  // Above Superscript's "sup" rule, so a pasted footnote stays a footnote and not raised text.
  parseHTML() {
    return [{ tag: "sup[data-quorvel-footnote]", priority: 100 }];
  },

  renderHTML({ node, HTMLAttributes }) {
    return [
      "sup",
      mergeAttributes(HTMLAttributes, {
        "data-quorvel-footnote": "true",
        class: "quorvel-footnote-reference",
        title: node.attrs.body || "Footnote",
      }),
      String(node.attrs.label ?? ""),
    ];
  },

  renderText({ node }) {
    return node.attrs.label ? `[${node.attrs.label}]` : "";
  },

  addNodeView() {
    return ({ node, getPos, editor }) => {
      const dom = document.createElement("sup");
      dom.setAttribute("data-quorvel-footnote", "true");
      dom.className = "quorvel-footnote-reference";
      const show = (current: typeof node) => {
        let text = String(current.attrs.label ?? "");
        if (!text) {
          const pos = typeof getPos === "function" ? getPos() : undefined;
          text = typeof pos === "number" ? String(footnoteOrdinal(editor.state.doc, pos)) : "";
        }
        dom.textContent = text;
        dom.title = current.attrs.body || "Footnote";
      };
      show(node);
      return {
        dom,
        update: (updated) => {
          if (updated.type !== node.type) return false;
          show(updated);
          return true;
        },
      };
    };
  },

  addCommands() {
    return {
      insertFootnoteReference:
        (attrs) =>
        ({ commands }) =>
          commands.insertContent({ type: this.name, attrs: { id: attrs.id ?? null, body: attrs.body ?? "", label: attrs.label ?? "" } }),
    };
  },

  parseMarkdown(token, helpers) {
    const label = String(token.label ?? "");
    const body = readingDefinitions?.get(label);
    if (!body) return helpers.createTextNode(token.raw ?? `[^${label}]`);
    return helpers.createNode("footnoteReference", { id: `markdown-${label}`, body, label: "" });
  },
});
