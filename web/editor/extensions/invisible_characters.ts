// Marks for spaces, hard breaks and paragraph ends, shown while the writer asks for them.

import { Extension } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import { Decoration } from "@tiptap/pm/view";
import type { Node as PmNode } from "@tiptap/pm/model";
import { decorationPlugin, setPluginState, textblocksIn, type DecorationPluginState } from "./decoration_state";

export type InvisibleCharactersState = { showSpaces: boolean; showBlockEndMarks: boolean };

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    invisibleCharacters: {
      setInvisibleCharacters: (options: Partial<InvisibleCharactersState>) => ReturnType;
    };
  }
}

export const invisibleCharactersKey = new PluginKey<DecorationPluginState<InvisibleCharactersState>>("quorvel-invisible-characters");

function markWidget(kind: "break" | "paragraph"): HTMLElement {
  const span = document.createElement("span");
  span.className = `quorvel-invisible-mark quorvel-invisible-mark-${kind}`;
  span.setAttribute("aria-hidden", "true");
  span.textContent = kind === "break" ? "↵" : "¶";
  return span;
}

function blockDecorations(block: PmNode, pos: number, value: InvisibleCharactersState): Decoration[] {
  const decorations: Decoration[] = [];
  block.forEach((child, offset) => {
    const at = pos + 1 + offset;
    if (value.showSpaces && child.isText) {
      const text = child.text ?? "";
      for (let i = text.indexOf(" "); i >= 0; i = text.indexOf(" ", i + 1)) {
        decorations.push(Decoration.inline(at + i, at + i + 1, { class: "quorvel-invisible-space" }));
      }
    }
    if (value.showBlockEndMarks && child.type.name === "hardBreak") {
      decorations.push(Decoration.widget(at, () => markWidget("break"), { side: -1, key: "break" }));
    }
  });
  if (value.showBlockEndMarks && (block.type.name === "paragraph" || block.type.name === "heading")) {
    decorations.push(Decoration.widget(pos + block.nodeSize - 1, () => markWidget("paragraph"), { side: -1, key: "paragraph" }));
  }
  return decorations;
}

const shown = (value: InvisibleCharactersState) => value.showSpaces || value.showBlockEndMarks;

export const InvisibleCharacters = Extension.create({
  name: "invisibleCharacters",

  addCommands() {
    return {
      setInvisibleCharacters: (options) => setPluginState(invisibleCharactersKey, options),
    };
  },

  addProseMirrorPlugins() {
    return [
      decorationPlugin<InvisibleCharactersState>({
        key: invisibleCharactersKey,
        initial: { showSpaces: false, showBlockEndMarks: false },
        normalise: (value) => {
          const options = (value ?? {}) as Partial<InvisibleCharactersState>;
          return { showSpaces: Boolean(options.showSpaces), showBlockEndMarks: Boolean(options.showBlockEndMarks) };
        },
        build: (doc, value, range) => {
          if (!shown(value)) return [];
          const decorations: Decoration[] = [];
          textblocksIn(doc, range, (node, pos) => decorations.push(...blockDecorations(node, pos, value)));
          return decorations;
        },
        buildBlock: (block, pos, value) => (shown(value) ? blockDecorations(block, pos, value) : []),
        nearView: shown,
      }),
    ];
  },
});
