// The hybrid surface: the Markdown form in a code editor that keeps the markup visible but styles
// it like the page. The editor keeps no history of its own; the undo keys go to the parent, which
// owns the one history of all three surfaces.

import { useEffect, useImperativeHandle, useRef, type Ref } from "react";
import { standardKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import {
  Annotation,
  type ChangeSet,
  Compartment,
  EditorSelection,
  EditorState,
  Prec,
  RangeSetBuilder,
  StateEffect,
  StateField,
  type Extension,
  type Text,
  type Transaction,
} from "@codemirror/state";
import {
  Decoration,
  EditorView,
  ViewPlugin,
  WidgetType,
  drawSelection,
  highlightWhitespace,
  keymap,
  placeholder as placeholderExtension,
  type DecorationSet,
  type KeyBinding,
  type ViewUpdate,
} from "@codemirror/view";
import { tags } from "@lezer/highlight";
import {
  classifyLines,
  findMatches,
  findNoteComments,
  insertFootnoteEdits,
  lineStylesBetween,
  minimalChange,
  noteIdOf,
  setHeadingEdits,
  smartQuote,
  toggleLinePrefixEdits,
  toggleOrderedListEdits,
  toggleWrapEdit,
  updateLineInfos,
  updateMatches,
  updateNoteComments,
  type LineInfo,
  type TextChange,
  type TextRange,
} from "./hybrid_text";

export type HybridEditorProps = {
  value: string;
  /**
   * The parent's text as it is now. A render may have read `value` before the last keys were
   * typed and commit after them: applied, that older text would take the keys back out and the
   * next render would put them back behind the caret.
   */
  currentValue?: () => string;
  placeholder?: string;
  className?: string;
  onChange?: (text: string) => void;
  onSelectionChange?: (text: string) => void;
  onBlur?: (text: string) => void;
  onHistoryCommand?: (command: "undo" | "redo") => void;
  transformPaste?: (plain: string, html: string) => string;
  onContextMenu?: (x: number, y: number, hasSelection: boolean) => void;
  onOpenNote?: (noteId: string) => void;
  showSpaces?: boolean;
  ref?: Ref<HybridEditorHandle>;
};

export type HybridEditorHandle = {
  focus(): void;
  getValue(): string;
  getSelectionText(): string;
  getSelectionRange(): { from: number; to: number };
  focusEnd(): void;
  select(from: number, to: number): void;
  setSearchHighlight(query: string, activeIndex: number): void;
  restoreText(text: string): void;
  reveal(from: number, to: number): void;
  toggleWrap(marker: string): void;
  setHeading(level: number): void;
  toggleLinePrefix(prefix: string): void;
  toggleOrderedList(): void;
  wrapSelection(before: string, after: string): void;
  insertText(text: string): void;
  insertFootnote(text: string): void;
  copy(): Promise<void>;
  cut(): Promise<void>;
  paste(): Promise<void>;
  /** Takes the parent's text now, as its next render would give it. */
  takeText(): void;
  /** The code editor itself, for measurements and tests. */
  view(): EditorView | null;
};

/** Marks a transaction as the parent's: it changes the text without reporting it back. */
const fromParent = Annotation.define<boolean>();

/** One span over all of a transaction's changes: the old [from, to] became [from, end]. */
function changedSpan(changes: ChangeSet): { from: number; to: number; end: number } {
  let from = Infinity;
  let to = -Infinity;
  let end = -Infinity;
  changes.iterChangedRanges((fromA, toA, _fromB, toB) => {
    from = Math.min(from, fromA);
    to = Math.max(to, toA);
    end = Math.max(end, toB);
  });
  return { from, to, end };
}

// Find matches ------------------------------------------------------------------------------

// The matches are kept up to date through each edit (a search of the whole manuscript on every
// keystroke costs more than the keystroke), and marked only where the editor draws lines.
type SearchState = { query: string; index: number; matches: TextRange[] };
const setSearch = StateEffect.define<{ query: string; index: number }>();

const searchField = StateField.define<SearchState>({
  create: () => ({ query: "", index: 0, matches: [] }),
  update(value, tr) {
    let next = value;
    for (const effect of tr.effects) {
      if (!effect.is(setSearch)) continue;
      const { query, index } = effect.value;
      const sameQuery = query.trim().toLocaleLowerCase() === next.query.trim().toLocaleLowerCase();
      next = { query, index, matches: sameQuery && !tr.docChanged ? next.matches : findMatches(tr.state.doc.toString(), query) };
    }
    if (next === value && tr.docChanged && value.query.trim()) {
      const { doc } = tr.state;
      const source = { length: doc.length, slice: (a: number, b: number) => doc.sliceString(a, b) };
      next = { ...value, matches: updateMatches(value.matches, changedSpan(tr.changes), source, value.query) };
    }
    return next;
  },
});

const matchMark = Decoration.mark({ class: "cm-quorvel-match" });
const activeMatchMark = Decoration.mark({ class: "cm-quorvel-match-active" });

function visibleMatches(view: EditorView): DecorationSet {
  const { matches, index } = view.state.field(searchField);
  if (matches.length === 0) return Decoration.none;
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const range of view.visibleRanges) {
    let low = Math.max(last + 1, 0);
    let high = matches.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (matches[middle].to > range.from) high = middle;
      else low = middle + 1;
    }
    for (let i = low; i < matches.length && matches[i].from <= range.to; i += 1) {
      builder.add(matches[i].from, matches[i].to, i === index ? activeMatchMark : matchMark);
      last = i;
    }
  }
  return builder.finish();
}

const searchHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = visibleMatches(view);
    }
    update(update: ViewUpdate) {
      if (update.viewportChanged || update.state.field(searchField) !== update.startState.field(searchField)) {
        this.decorations = visibleMatches(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// The restored range of an undo step ---------------------------------------------------------

const markRestored = StateEffect.define<{ from: number; to: number } | null>();
const restoredMark = Decoration.mark({ class: "cm-quorvel-restored" });

const restoredField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    for (const effect of tr.effects) {
      if (!effect.is(markRestored)) continue;
      const range = effect.value;
      return range && range.to > range.from ? Decoration.set([restoredMark.range(range.from, range.to)]) : Decoration.none;
    }
    // The wash belongs to the restored text as it came back; the next edit ends it.
    return tr.docChanged ? Decoration.none : value;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// Note comments --------------------------------------------------------------------------------

const noteMark = Decoration.mark({ class: "cm-quorvel-note-comment" });

// The comments are kept through each edit: only the stretch an edit can change is read again.
type NoteState = { notes: TextRange[]; decorations: DecorationSet };

function noteState(notes: TextRange[]): NoteState {
  return { notes, decorations: Decoration.set(notes.map((note) => noteMark.range(note.from, note.to))) };
}

const noteField = StateField.define<NoteState>({
  create: (state) => noteState(findNoteComments(state.doc.toString())),
  update(value, tr) {
    if (!tr.docChanged) return value;
    const { doc } = tr.state;
    return noteState(updateNoteComments(value.notes, changedSpan(tr.changes), doc.length, (a, b) => doc.sliceString(a, b)));
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.decorations),
});

const noteAtomicRanges = EditorView.atomicRanges.of((view) => view.state.field(noteField).decorations);

/** The position itself, or the end of the note comment it lies inside: edits never go in one. */
function outsideNote(state: EditorState, pos: number): number {
  let at = pos;
  state.field(noteField).decorations.between(pos, pos, (from, to) => {
    if (pos > from && pos < to) at = to;
  });
  return at;
}

function noteAt(state: EditorState, pos: number): string | null {
  let id: string | null = null;
  state.field(noteField).decorations.between(pos, pos, (from, to) => {
    if (pos > from && pos < to) id = noteIdOf(state.doc.sliceString(from, to));
  });
  return id;
}

// Line styling -----------------------------------------------------------------------------------

class IndentWidget extends WidgetType {
  eq(): boolean {
    return true;
  }
  toDOM(): HTMLElement {
    const span = document.createElement("span");
    span.className = "cm-md-indent";
    span.setAttribute("aria-hidden", "true");
    return span;
  }
  ignoreEvent(): boolean {
    return false;
  }
}
const indentWidget = Decoration.widget({ widget: new IndentWidget(), side: -1 });

function documentLines(doc: Text): string[] {
  const lines: string[] = [];
  for (const iter = doc.iterLines(); !iter.next().done;) lines.push(iter.value);
  return lines;
}

// The line kinds are kept through each edit (only the edited lines are read again), and the styles
// (numbers count from the top, blank runs span lines) are worked out for the visible lines only,
// so a keystroke in a long manuscript costs a screenful.
const lineStyling = ViewPlugin.fromClass(
  class {
    infos: LineInfo[];
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.infos = classifyLines(documentLines(view.state.doc));
      this.decorations = this.build(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged) this.infos = this.reclassify(update);
      if (update.docChanged || update.selectionSet || update.viewportChanged) this.decorations = this.build(update.view);
    }
    reclassify(update: ViewUpdate): LineInfo[] {
      const { from, to, end } = changedSpan(update.changes);
      const before = update.startState.doc;
      const doc = update.state.doc;
      return updateLineInfos(
        this.infos,
        { from: before.lineAt(from).number - 1, oldTo: before.lineAt(to).number - 1, newTo: doc.lineAt(end).number - 1 },
        doc.lines,
        (index) => doc.line(index + 1).text,
      );
    }
    build(view: EditorView): DecorationSet {
      const { state } = view;
      const selection = state.selection.main;
      const caretLine = selection.empty ? state.doc.lineAt(selection.head).number - 1 : -1;
      const builder = new RangeSetBuilder<Decoration>();
      let last = -1;
      for (const { from, to } of view.visibleRanges) {
        const first = Math.max(state.doc.lineAt(from).number - 1, last + 1);
        const end = state.doc.lineAt(to).number - 1;
        if (first > end) continue;
        lineStylesBetween(this.infos, first, end, caretLine).forEach((style, offset) => {
          const line = state.doc.line(first + offset + 1);
          if (style.className || style.number !== null) {
            const attributes: Record<string, string> = {};
            if (style.className) attributes.class = style.className;
            if (style.number !== null) attributes["data-md-num"] = String(style.number);
            builder.add(line.from, line.from, Decoration.line({ attributes }));
          }
          if (style.indent) builder.add(line.from, line.from, indentWidget);
        });
        last = end;
      }
      return builder.finish();
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// Look ---------------------------------------------------------------------------------------------

const markupStyle = HighlightStyle.define([
  { tag: tags.strong, fontWeight: "700" },
  { tag: tags.emphasis, fontStyle: "italic" },
  { tag: tags.strikethrough, textDecoration: "line-through" },
  { tag: tags.heading, fontWeight: "700" },
  { tag: tags.quote, color: "var(--muted-foreground)" },
  { tag: tags.monospace, color: "var(--muted-foreground)", fontFamily: "ui-monospace, monospace" },
  { tag: tags.link, color: "var(--accent-foreground)" },
  { tag: tags.url, color: "var(--muted-foreground)" },
  { tag: [tags.processingInstruction, tags.punctuation, tags.meta], color: "var(--muted-foreground)", opacity: "0.55" },
]);

const hybridTheme = EditorView.theme({
  "&": { height: "100%", fontSize: "inherit", backgroundColor: "transparent", color: "var(--foreground)" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "inherit", lineHeight: "inherit", overflow: "auto" },
  ".cm-content": { padding: "0", caretColor: "var(--foreground)" },
  ".cm-line": { padding: "0" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--foreground)" },
  ".cm-placeholder": { color: "var(--muted-foreground)", display: "inline", textIndent: "0" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection": {
    backgroundColor: "Highlight",
  },
});

// Commands -------------------------------------------------------------------------------------------

function applyEdits(view: EditorView, changes: TextChange[], selection?: EditorSelection | { anchor: number; head?: number }): void {
  view.dispatch({ changes, selection, scrollIntoView: true, userEvent: "input" });
  view.focus();
}

function replaceSelection(view: EditorView, text: string, userEvent = "input"): void {
  view.dispatch(view.state.replaceSelection(text), { scrollIntoView: true, userEvent });
}

function backspaceJoin(view: EditorView): boolean {
  const { state } = view;
  const range = state.selection.main;
  if (!range.empty) return false;
  const line = state.doc.lineAt(range.head);
  if (range.head !== line.from || line.number < 3) return false;
  const previous = state.doc.line(line.number - 1);
  if (previous.length > 0) return false;
  const before = state.doc.line(line.number - 2);
  view.dispatch({
    changes: { from: before.to, to: range.head },
    selection: { anchor: before.to },
    scrollIntoView: true,
    userEvent: "delete",
  });
  return true;
}

type Latest = { current: HybridEditorProps };

function bindings(latest: Latest, commands: () => HybridEditorHandle): KeyBinding[] {
  const history = (command: "undo" | "redo") => () => {
    latest.current.onHistoryCommand?.(command);
    return true;
  };
  const wrap = (marker: string) => () => {
    commands().toggleWrap(marker);
    return true;
  };
  return [
    { key: "Enter", run: (view) => (replaceSelection(view, "\n\n"), true) },
    { key: "Shift-Enter", run: (view) => (replaceSelection(view, "  \n"), true) },
    { key: "Backspace", run: backspaceJoin },
    { key: "Mod-b", run: wrap("**") },
    { key: "Mod-i", run: wrap("*") },
    { key: "Mod-Shift-x", run: wrap("~~") },
    { key: "Mod-e", run: wrap("`") },
    { key: "Mod-z", run: history("undo"), preventDefault: true },
    { key: "Mod-y", run: history("redo"), preventDefault: true },
    { key: "Mod-Shift-z", run: history("redo"), preventDefault: true },
  ];
}

function smartQuotes(): Extension {
  return EditorView.inputHandler.of((view, from, to, text) => {
    if (text !== '"' && text !== "'") return false;
    const before = from > 0 ? view.state.doc.sliceString(from - 1, from) : "";
    const quote = smartQuote(text, before);
    view.dispatch({ changes: { from, to, insert: quote }, selection: { anchor: from + quote.length }, userEvent: "input.type" });
    return true;
  });
}

function domHandlers(latest: Latest): Extension {
  return EditorView.domEventHandlers({
    paste(event, view) {
      const plain = event.clipboardData?.getData("text/plain") ?? "";
      if (!plain) return false;
      event.preventDefault();
      const html = event.clipboardData?.getData("text/html") ?? "";
      const text = latest.current.transformPaste ? latest.current.transformPaste(plain, html) : plain;
      replaceSelection(view, text, "input.paste");
      return true;
    },
    blur(_event, view) {
      latest.current.onBlur?.(view.state.doc.toString());
      return false;
    },
    mousedown(event, view) {
      if (event.button === 2) {
        event.preventDefault();
        return true;
      }
      if (event.button !== 0) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      const id = pos === null ? null : noteAt(view.state, pos);
      if (!id) return false;
      event.preventDefault();
      latest.current.onOpenNote?.(id);
      return true;
    },
    contextmenu(event, view) {
      event.preventDefault();
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      const selection = view.state.selection.main;
      if (pos !== null && (pos < selection.from || pos > selection.to))
        view.dispatch({ selection: { anchor: outsideNote(view.state, pos) } });
      view.focus();
      latest.current.onContextMenu?.(event.clientX, event.clientY, !view.state.selection.main.empty);
      return true;
    },
  });
}

function selectedText(state: EditorState): string {
  const range = state.selection.main;
  return state.sliceDoc(range.from, range.to).trim();
}

function isFullyVisible(view: EditorView, from: number, to: number): boolean {
  const viewport = view.scrollDOM.getBoundingClientRect();
  const start = view.coordsAtPos(from);
  const end = view.coordsAtPos(to);
  return !!start && !!end && start.top >= viewport.top && end.bottom <= viewport.bottom;
}

export function HybridEditor(props: HybridEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const whitespace = useRef(new Compartment());
  const restoredTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const handle = useRef<HybridEditorHandle | null>(null);
  const known = useRef(props.value);

  const withView = (run: (view: EditorView) => void) => {
    const view = viewRef.current;
    if (view) run(view);
  };
  // A parent value that is the text the editor last reported (or was last given) needs no
  // comparison with the whole document; any other value is applied, even one the parent gave
  // before, since the editor may have moved on from it.
  const takeText = () =>
    withView((view) => {
      const value = latest.current.currentValue?.() ?? latest.current.value;
      if (value === known.current) return;
      known.current = value;
      const change = minimalChange(view.state.doc.toString(), value);
      if (change) view.dispatch({ changes: change, annotations: fromParent.of(true) });
    });

  const commands: HybridEditorHandle = {
    focus: () => withView((view) => view.focus()),
    getValue: () => viewRef.current?.state.doc.toString() ?? "",
    getSelectionText: () => (viewRef.current ? selectedText(viewRef.current.state) : ""),
    getSelectionRange: () => {
      const range = viewRef.current?.state.selection.main;
      return range ? { from: range.from, to: range.to } : { from: 0, to: 0 };
    },
    focusEnd: () =>
      withView((view) => {
        view.focus();
        view.dispatch({ selection: { anchor: view.state.doc.length }, scrollIntoView: true });
      }),
    select: (from, to) =>
      withView((view) => {
        view.focus();
        commands.reveal(from, to);
      }),
    reveal: (from, to) =>
      withView((view) => {
        const length = view.state.doc.length;
        const start = Math.max(0, Math.min(from, length));
        const end = Math.max(start, Math.min(to, length));
        view.dispatch({ selection: { anchor: start, head: end }, effects: EditorView.scrollIntoView(start, { y: "center" }) });
      }),
    setSearchHighlight: (query, activeIndex) =>
      withView((view) => {
        // The matches follow the text by themselves; the same query again changes nothing.
        const current = view.state.field(searchField);
        if (current.query === query && current.index === activeIndex) return;
        view.dispatch({ effects: setSearch.of({ query, index: activeIndex }) });
      }),
    restoreText: (text) =>
      withView((view) => {
        const change = minimalChange(view.state.doc.toString(), text);
        if (!change) return;
        const end = change.from + change.insert.length;
        view.dispatch({
          changes: change,
          selection: { anchor: end },
          annotations: fromParent.of(true),
          effects: markRestored.of({ from: change.from, to: end }),
        });
        if (restoredTimer.current) clearTimeout(restoredTimer.current);
        restoredTimer.current = setTimeout(() => viewRef.current?.dispatch({ effects: markRestored.of(null) }), 1400);
        if (!isFullyVisible(view, change.from, end)) {
          view.dispatch({ effects: EditorView.scrollIntoView(change.from, { y: "center" }) });
        }
      }),
    toggleWrap: (marker) =>
      withView((view) => {
        const range = view.state.selection.main;
        const edit = toggleWrapEdit(view.state.doc.toString(), range.from, range.to, marker);
        // The selection is given in the new text, after every change.
        view.dispatch({ changes: edit.changes, userEvent: "input" });
        view.dispatch({ selection: { anchor: edit.selection.from, head: edit.selection.to }, scrollIntoView: true });
        view.focus();
      }),
    setHeading: (level) =>
      withView((view) => {
        const range = view.state.selection.main;
        applyEdits(view, setHeadingEdits(view.state.doc.toString(), range.from, range.to, level));
      }),
    toggleLinePrefix: (prefix) =>
      withView((view) => {
        const range = view.state.selection.main;
        applyEdits(view, toggleLinePrefixEdits(view.state.doc.toString(), range.from, range.to, prefix));
      }),
    toggleOrderedList: () =>
      withView((view) => {
        const range = view.state.selection.main;
        applyEdits(view, toggleOrderedListEdits(view.state.doc.toString(), range.from, range.to));
      }),
    wrapSelection: (before, after) =>
      withView((view) => {
        const range = view.state.selection.main;
        const inner = view.state.sliceDoc(range.from, range.to);
        applyEdits(view, [{ from: range.from, to: range.to, insert: before + inner + after }]);
      }),
    insertText: (text) =>
      withView((view) => {
        replaceSelection(view, text);
        view.focus();
      }),
    insertFootnote: (text) =>
      withView((view) => {
        const range = view.state.selection.main;
        const edit = insertFootnoteEdits(view.state.doc.toString(), range.from, range.to, text);
        applyEdits(view, edit.changes);
        view.dispatch({ selection: { anchor: edit.caret } });
      }),
    copy: async () => {
      const text = viewRef.current
        ? viewRef.current.state.sliceDoc(viewRef.current.state.selection.main.from, viewRef.current.state.selection.main.to)
        : "";
      if (text) await navigator.clipboard.writeText(text);
    },
    cut: async () => {
      const view = viewRef.current;
      if (!view) return;
      const range = view.state.selection.main;
      const text = view.state.sliceDoc(range.from, range.to);
      if (!text) return;
      await navigator.clipboard.writeText(text);
      view.dispatch({ changes: { from: range.from, to: range.to }, userEvent: "delete.cut" });
    },
    paste: async () => {
      const text = await navigator.clipboard.readText();
      if (text && viewRef.current) replaceSelection(viewRef.current, text, "input.paste");
    },
    takeText,
    view: () => viewRef.current,
  };
  handle.current = commands;
  useImperativeHandle(props.ref, () => commands);

  useEffect(() => {
    const text = latest.current.value;
    const state = EditorState.create({
      doc: text,
      extensions: [
        Prec.lowest([searchField, searchHighlighter]),
        restoredField,
        smartQuotes(),
        keymap.of([...bindings(latest, () => handle.current!), ...standardKeymap]),
        markdown({ addKeymap: false }),
        syntaxHighlighting(markupStyle),
        lineStyling,
        // The text as given: the editor's own copy would be joined into one text again to be read.
        noteField.init(() => noteState(findNoteComments(text))),
        noteAtomicRanges,
        whitespace.current.of(latest.current.showSpaces ? highlightWhitespace() : []),
        hybridTheme,
        drawSelection(),
        EditorView.lineWrapping,
        placeholderExtension(latest.current.placeholder ?? ""),
        EditorView.contentAttributes.of({ spellcheck: "true" }),
        domHandlers(latest),
        EditorView.updateListener.of((update) => {
          const parentOnly = update.transactions.every((tr: Transaction) => tr.annotation(fromParent));
          if (update.docChanged && !parentOnly) {
            known.current = update.state.doc.toString();
            latest.current.onChange?.(known.current);
          }
          if (update.docChanged || update.selectionSet) latest.current.onSelectionChange?.(selectedText(update.state));
        }),
      ],
    });
    const view = new EditorView({ state, parent: host.current! });
    viewRef.current = view;
    return () => {
      if (restoredTimer.current) clearTimeout(restoredTimer.current);
      view.destroy();
      viewRef.current = null;
    };
  }, []);

  useEffect(takeText);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: whitespace.current.reconfigure(props.showSpaces ? highlightWhitespace() : []) });
  }, [props.showSpaces]);

  return <div ref={host} className={props.className} />;
}
