// The markup surface: the Markdown form as plain text, with no styling of the markup. Enter writes
// a blank line and Shift+Enter a hard break; paste is normalised to Markdown; the undo keys go to
// the editor's shared history. It is a code editor set up as plain text rather than a text area:
// a text area lays out every line after the caret again at each key, which on a manuscript costs
// the better part of a second per key, where the code editor lays out only what is on screen.
import { useEffect, useRef, type MutableRefObject } from "react";
import { standardKeymap } from "@codemirror/commands";
import { Annotation, EditorState, StateEffect, StateField, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, drawSelection, keymap, placeholder as placeholderExtension, type DecorationSet } from "@codemirror/view";
import { historyKey, markupEnterText } from "../editing/editing_keys";
import { minimalChange, type TextRange } from "./hybrid_text";
import { normalizePasteWithHtml, type PasteMode } from "./paste";

/** What the rest of the editor reads and does on the markup surface. */
export interface MarkupAreaHandle {
  /** The whole text (a copy: read it once). */
  readonly value: string;
  readonly selectionStart: number;
  readonly selectionEnd: number;
  focus(): void;
  setSelectionRange(from: number, to: number): void;
  /** Scrolls the line of `offset` to the middle of the surface. */
  scrollToOffset(offset: number): void;
  /** Takes the parent's text now, as its next render would give it. */
  takeText(): void;
}

export interface MarkupAreaProps {
  areaRef: MutableRefObject<MarkupAreaHandle | null>;
  /** The text to show; the surface's own typing is already in it. */
  text: string;
  /** The parent's text as it is now, which a render that read `text` before the last keys lacks. */
  currentText?: () => string;
  matches: TextRange[];
  activeIndex: number;
  placeholder: string;
  pasteMode: PasteMode;
  /** A change made on the surface: typing, a key, a paste. */
  onType(text: string): void;
  onLeave(text: string): void;
  onHistory(direction: "undo" | "redo"): void;
  onSelection(): void;
}

const fromParent = Annotation.define<boolean>();

// Find matches ----------------------------------------------------------------------------------------

const setMatches = StateEffect.define<{ matches: TextRange[]; activeIndex: number }>();

const matchMark = Decoration.mark({ tagName: "mark", class: "quorvel-markup-match" });
const activeMatchMark = Decoration.mark({ tagName: "mark", class: "quorvel-markup-match quorvel-markup-match-active" });

/** The matches as marks; one starting before the end of the previous one is left out. */
export function matchDecorations(matches: TextRange[], activeIndex: number, length: number): DecorationSet {
  const ranges = [];
  let cursor = 0;
  for (let i = 0; i < matches.length; i += 1) {
    const match = matches[i]!;
    if (match.from < cursor || match.to > length || match.from >= match.to) continue;
    ranges.push((i === activeIndex ? activeMatchMark : matchMark).range(match.from, match.to));
    cursor = match.to;
  }
  return Decoration.set(ranges);
}

const matchField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setMatches)) return matchDecorations(effect.value.matches, effect.value.activeIndex, tr.state.doc.length);
    }
    return tr.docChanged ? marks.map(tr.changes) : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The surface -----------------------------------------------------------------------------------------

type Latest = { current: MarkupAreaProps };

function replaceSelection(view: EditorView, text: string, userEvent: string): void {
  view.dispatch(view.state.replaceSelection(text), { scrollIntoView: true, userEvent });
}

function surfaceExtensions(latest: Latest) {
  return [
    matchField,
    EditorView.domEventHandlers({
      keydown(event, view) {
        const direction = historyKey(event);
        if (direction) {
          event.preventDefault();
          latest.current.onHistory(direction);
          return true;
        }
        const text = markupEnterText(event);
        if (text === null) return false;
        event.preventDefault();
        replaceSelection(view, text, "input");
        return true;
      },
      paste(event, view) {
        const plain = event.clipboardData?.getData("text/plain") ?? "";
        if (!plain) return false;
        event.preventDefault();
        const html = event.clipboardData?.getData("text/html") ?? "";
        replaceSelection(view, normalizePasteWithHtml(plain, html, latest.current.pasteMode), "input.paste");
        return true;
      },
      blur(_event, view) {
        latest.current.onLeave(view.state.doc.toString());
        return false;
      },
    }),
    keymap.of(standardKeymap),
    drawSelection(),
    EditorView.lineWrapping,
    placeholderExtension(latest.current.placeholder),
    EditorView.editorAttributes.of({ class: "quorvel-markup-surface" }),
    EditorView.contentAttributes.of({ class: "quorvel-markup-column quorvel-editor", spellcheck: "true" }),
  ];
}

function handleOf(view: EditorView, takeText: () => void): MarkupAreaHandle {
  return {
    takeText,
    get value() {
      return view.state.doc.toString();
    },
    get selectionStart() {
      return view.state.selection.main.from;
    },
    get selectionEnd() {
      return view.state.selection.main.to;
    },
    focus: () => view.focus(),
    setSelectionRange(from, to) {
      const length = view.state.doc.length;
      const clamp = (at: number) => Math.max(0, Math.min(at, length));
      view.dispatch({ selection: { anchor: clamp(from), head: clamp(to) } });
    },
    scrollToOffset(offset) {
      const at = Math.max(0, Math.min(offset, view.state.doc.length));
      view.dispatch({ effects: EditorView.scrollIntoView(at, { y: "center" }) });
    },
  };
}

export function MarkupArea(props: MarkupAreaProps) {
  const { areaRef } = props;
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  // The text the surface holds as far as the parent knows: its own typing or the last text given.
  const known = useRef(props.text);
  // A text from outside (a switch, an undo, a replace) is applied as the one change it makes.
  const takeText = useRef(() => {
    const view = viewRef.current;
    const text = latest.current.currentText?.() ?? latest.current.text;
    if (!view || text === known.current) return;
    known.current = text;
    const change = minimalChange(view.state.doc.toString(), text);
    if (change) view.dispatch({ changes: change, annotations: fromParent.of(true) });
  });

  useEffect(() => {
    const state = EditorState.create({
      doc: latest.current.text,
      extensions: [
        surfaceExtensions(latest),
        EditorView.updateListener.of((update) => {
          const parentOnly = update.transactions.every((tr: Transaction) => tr.annotation(fromParent));
          if (update.docChanged && !parentOnly) {
            known.current = update.state.doc.toString();
            latest.current.onType(known.current);
          }
          if (update.selectionSet || (update.docChanged && !parentOnly)) latest.current.onSelection();
        }),
      ],
    });
    const view = new EditorView({ state, parent: host.current! });
    viewRef.current = view;
    areaRef.current = handleOf(view, () => takeText.current());
    return () => {
      view.destroy();
      viewRef.current = null;
      areaRef.current = null;
    };
  }, [areaRef]);

  useEffect(() => takeText.current());

  const { matches, activeIndex } = props;
  useEffect(() => {
    viewRef.current?.dispatch({ effects: setMatches.of({ matches, activeIndex }) });
  }, [matches, activeIndex]);

  return <div ref={host} className="quorvel-writing-edges quorvel-writing-edges-markup relative h-full" />;
}
