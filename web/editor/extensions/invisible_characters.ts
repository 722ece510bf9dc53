// Marks for spaces, hard breaks and paragraph ends, shown while the writer asks for them.

import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";
import { Decoration, type EditorView } from "@tiptap/pm/view";
import type { Node as PmNode, ResolvedPos } from "@tiptap/pm/model";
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

/** Whether a break or paragraph mark is drawn at the position, just before it. */
export function markAt($pos: ResolvedPos): boolean {
  if ($pos.nodeAfter?.type.name === "hardBreak") return true;
  const block = $pos.parent;
  return (block.type.name === "paragraph" || block.type.name === "heading") && $pos.parentOffset === block.content.size;
}

// A caret at a mark stands after the mark's element in the page, so the engine writes a typed
// character into a new text node beside it; reading that back makes the editor parse the whole
// block again, every space mark included, which on a long paragraph costs more than the keystroke
// itself. Typed there, the character goes into the document directly (as the editor does for a
// node selection), and the view only updates the text node before the mark. Compositions never
// reach this handler.
function typeAtMark(view: EditorView, event: KeyboardEvent): boolean {
  if (!invisibleCharactersKey.getState(view.state)?.value.showBlockEndMarks) return false;
  const { selection } = view.state;
  if (!(selection instanceof TextSelection) || !selection.empty || !markAt(selection.$head)) return false;
  if (!event.charCode) return false;
  const text = String.fromCodePoint(event.charCode);
  if (/[\r\n]/.test(text)) return false;
  const { from, to } = selection;
  const insert = () => view.state.tr.insertText(text, from, to).scrollIntoView();
  if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, text, insert))) view.dispatch(insert());
  return true;
}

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
      new Plugin({ props: { handleKeyPress: typeAtMark } }),
    ];
  },
});
