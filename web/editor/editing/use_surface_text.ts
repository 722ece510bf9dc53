// The text surfaces' Markdown in the page: showing a text, typing, the quiet autosave that parses
// the text when it fires, the save at once on leaving a surface with a new text, and the hidden
// parser that reads the text for those saves.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { DocumentNode, Id } from "@/api/model";
import { readStoredContent, readStoredContentStart, type ContentNode } from "../document/document_content";
import { markdownToDocument, prepareReading } from "../document/markdown_reader";
import { documentMarkdownHead, serializeDocumentMarkdown } from "../document/markdown_writer";
import type { NoteComment } from "../document/note_comments";
import { loadDocument } from "../document/rich_document";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import type { Autosave } from "../saving/autosave";
import type { ContentPayload } from "../saving/editor_saving";
import { LexAhead } from "./lex_ahead";
import { PendingSave } from "./pending_save";
import type { FindMatchTracking } from "./match_tracking";
import type { SharedHistory } from "./shared_history";
import type { EditorSnapshot } from "./snapshot_history";
import type { SurfaceHandles } from "./surface_handles";

// At least this much of a long text is shown first: more than the tallest window holds.
const OPENING_LENGTH = 24_000;

/** `make`'s result, made on the first call only; `done` tells whether it is made. */
type Once<T> = (() => T) & { done(): boolean };
function once<T>(make: () => T): Once<T> {
  let made: { value: T } | null = null;
  return Object.assign(() => (made ??= { value: make() }).value, { done: () => made !== null });
}

export type SurfaceTextInputs = {
  handles: SurfaceHandles;
  autosave: Autosave;
  /** The id of the document open now, asked when a timer fires. */
  openDocumentId(): Id | undefined;
  notes: MutableRefObject<NoteComment[]>;
  history: SharedHistory;
  tracking: FindMatchTracking;
  /** Tells find that the text changed. */
  bump(): void;
};

export function useSurfaceText({ handles, autosave, openDocumentId, notes, history, tracking, bump }: SurfaceTextInputs) {
  // A change made from here re-renders, and the surface takes it from the handles' text.
  const [, setShownText] = useState(0);
  const showMarkdown = useCallback(
    (text: string) => {
      handles.markdown.current = text;
      setShownText((n) => n + 1);
    },
    [handles],
  );
  // Writing a long manuscript's Markdown is most of opening it on a text surface: the render that
  // makes the surface and the load that follows share one writing of the same stored content,
  // written when first needed.
  const stored = useRef<{ json: unknown; text: unknown; notes: NoteComment[]; tree: Once<ContentNode>; markdown: Once<string> } | null>(
    null,
  );
  const storedMarkdown = useCallback(
    (current: DocumentNode | null | undefined) => {
      const [json, text, shown] = [current?.contentJson, current?.contentText, notes.current];
      const last = stored.current;
      if (last && last.json === json && last.text === text && last.notes === shown) return last;
      const tree = once(() => readStoredContent(json, text));
      stored.current = { json, text, notes: shown, tree, markdown: once(() => serializeDocumentMarkdown(tree(), shown)) };
      return stored.current;
    },
    [notes],
  );
  const writeStoredMarkdown = useCallback(
    (current: DocumentNode | null | undefined) => storedMarkdown(current).markdown(),
    [storedMarkdown],
  );
  /**
   * The text surface made for a document holds its text; a long one's first blocks only, with the
   * rest given after the first frame (`finishOpening`), so the writer sees the text without waiting
   * for the whole of it to be written.
   */
  const openStoredMarkdown = useCallback(
    (current: DocumentNode | null | undefined) => {
      const { tree, markdown } = storedMarkdown(current);
      // Reading the whole stored tree is a good part of writing it: the first blocks are read alone.
      const start = markdown.done()
        ? null
        : tree.done()
          ? { tree: tree(), continues: false }
          : (readStoredContentStart(current?.contentJson, current?.contentText, OPENING_LENGTH * 2) ?? { tree: tree(), continues: false });
      const head = start && documentMarkdownHead(start.tree, notes.current, OPENING_LENGTH, { continues: start.continues });
      if (head === null) handles.markdown.current = markdown();
      else handles.markdown.open(head, markdown);
    },
    [handles, notes, storedMarkdown],
  );
  const finishOpening = useCallback(() => {
    if (!handles.markdown.partial) return;
    handles.markdown.showWhole();
    setShownText((n) => n + 1);
  }, [handles]);

  const save = useCallback((payload: ContentPayload, quiet: boolean) => autosave.save(payload, { quiet }), [autosave]);

  // The text surfaces parse their Markdown in an editor that is never shown: loading a long
  // manuscript into the hidden formatted surface builds its whole page, as long again as the parse.
  // The hidden surface gets the tree when a switch to it parses the text.
  const textParser = useRef<Editor | null>(null);
  const parser = useCallback(() => (textParser.current ??= createHeadlessEditor()), []);
  const [pending] = useState(
    () =>
      new PendingSave({
        autosave,
        openDocumentId,
        markdown: () => handles.markdown.current,
        parseAndSave: async (markdown, quiet) => {
          await autosave.save(markdownToDocument(markdown, parser()), { quiet });
        },
        prepareReading: (markdown) => prepareReading(markdown, parser()),
        now: () => performance.now(),
        requestFrame: (run) => requestAnimationFrame(run),
        cancelFrame: (frame) => cancelAnimationFrame(frame),
        setTimer: (run, ms) => setTimeout(run, ms),
      }),
  );
  /** Takes a text as the one last saved from the text surfaces, and shows it there unless told not to. */
  const commitMarkdown = useCallback(
    (text: string, show = true) => {
      pending.committed = text;
      // A text the surfaces already hold (the one an opening render was made with) needs no
      // render: on a long manuscript that render would hold the first frame back.
      if (show && text !== handles.markdown.current) showMarkdown(text);
    },
    [handles, pending, showMarkdown],
  );
  /** The history's state of a stored document's text, written when the history first reads it. */
  const storedSnapshot = useCallback(
    (current: DocumentNode): EditorSnapshot => {
      const { markdown } = storedMarkdown(current);
      return {
        surface: "markdown",
        get markdownText() {
          return markdown();
        },
      };
    },
    [storedMarkdown],
  );
  /** Loads a stored document's text as the one last saved; the text an opening showed is not written for it. */
  const commitStored = useCallback(
    (current: DocumentNode) => {
      const { markdown } = storedMarkdown(current);
      if (!handles.markdown.holds(markdown)) return commitMarkdown(markdown());
      pending.commitLater(markdown);
    },
    [handles, pending, storedMarkdown, commitMarkdown],
  );

  const lexAhead = useRef<LexAhead | null>(null);
  lexAhead.current ??= new LexAhead({
    now: () => performance.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer),
    startReading: () => prepareReading(handles.markdown.current, parser()),
  });
  useEffect(
    () => () => {
      lexAhead.current?.stop();
      textParser.current?.destroy();
      textParser.current = null;
    },
    [],
  );

  // The hidden parser keeps the tokens of its last reading, which the saves on a text surface keep
  // up to date: reading the text there and loading the tree lexes only the stretches typed since.
  const readIntoFormatted = useCallback(
    (markdown: string, instance: Editor) => {
      const result = markdownToDocument(markdown, parser());
      loadDocument(instance, result.contentJson as never);
      return result;
    },
    [parser],
  );

  // `typed`: the surface itself made the change and already shows it. Typed into the first blocks
  // of an opening, the text goes on with the rest, which the surface is given with the render.
  const change = useCallback(
    (typedText: string, typed = false) => {
      const text = typed && handles.markdown.partial ? handles.markdown.withRest(typedText) : typedText;
      if (typed && text === typedText) handles.markdown.current = text;
      else showMarkdown(text);
      history.changed();
      if (!typed || tracking.typingShows(handles.surface.current, text)) bump();
      pending.scheduleText();
    },
    [handles, history, tracking, bump, pending, showMarkdown],
  );
  const type = useCallback(
    (text: string) => {
      change(text, true);
      lexAhead.current!.typed(pending.committed);
    },
    [change, pending],
  );

  /** Leaving a text surface saves a new text at once, as any other save is reported. */
  const leave = useCallback(
    (text: string) => {
      if (!handles.markdown.partial) return void pending.leaveText(text);
      // What a surface holding an opening's first blocks shows is not the whole text.
      const whole = handles.markdown.withRest(text);
      if (whole !== handles.markdown.current) change(whole);
      void pending.leaveText(whole);
    },
    [handles, pending, change],
  );

  return useMemo(
    () => ({
      showMarkdown,
      pending,
      commitMarkdown,
      commitStored,
      storedSnapshot,
      writeStoredMarkdown,
      openStoredMarkdown,
      finishOpening,
      save,
      parser,
      readIntoFormatted,
      change,
      type,
      leave,
    }),
    [
      showMarkdown,
      pending,
      commitMarkdown,
      commitStored,
      storedSnapshot,
      writeStoredMarkdown,
      openStoredMarkdown,
      finishOpening,
      save,
      parser,
      readIntoFormatted,
      change,
      type,
      leave,
    ],
  );
}

export type SurfaceText = ReturnType<typeof useSurfaceText>;
