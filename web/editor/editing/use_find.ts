// Find and replace in the open document: the bar's state, the matches of the current surface,
// their highlight, moving between them and replacing them, the reveal search shown while the bar
// is closed, and the keys that open and close the bar.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Editor } from "@tiptap/core";
import type { Id } from "@/api/model";
import { replaceRanges, richTextMatches, scrollClientTopToMiddle } from "../surfaces/editor_find";
import type { TextRange } from "../surfaces/hybrid_text";
import { findKey } from "./editing_keys";
import { activeSearch, currentMatch, replaceFieldEnter, stepMatch, type RevealSearch } from "./find";
import type { FindMatchTracking } from "./match_tracking";
import type { Surface } from "./surface_switch";
import { RevealedSearches } from "./reveal";
import type { SurfaceHandles } from "./surface_handles";

export type FindInputs = {
  documentId: Id;
  surface: Surface;
  editor: Editor | null;
  /** The text surfaces' text as last rendered. */
  markdownText: string;
  /** Bumped by the formatted surface's changes that find must see. */
  revision: number;
  handles: SurfaceHandles;
  tracking: FindMatchTracking;
  /** A change of the text surfaces' text made here, as if typed. */
  changeMarkdown(text: string): void;
};

export function useFind({ documentId, surface, editor, markdownText, revision, handles, tracking, changeMarkdown }: FindInputs) {
  const [open, setOpen] = useState(false);
  const [findQuery, setFindQuery] = useState("");
  const [replacement, setReplacement] = useState("");
  const [findIndex, setFindIndex] = useState(0);
  const [revealSearch, setRevealSearch] = useState<RevealSearch | null>(null);
  const findInput = useRef<HTMLInputElement | null>(null);

  const { query, wantedIndex } = activeSearch({ open, query: findQuery, index: findIndex }, revealSearch, documentId);
  tracking.query = query;
  const matches = useMemo<TextRange[]>(() => {
    if (!query.trim()) return [];
    if (surface === "formatted") return editor ? tracking.richMatches(editor.state.doc, query) : [];
    return tracking.markdownMatches(markdownText, query);
    // The revision stands for the rich text's changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, surface, markdownText, revision, editor]);
  const currentIndex = currentMatch(wantedIndex, matches.length);

  // Clearing the hidden rich text's highlight is a transaction of its own: once is enough, not at
  // every keystroke on a text surface.
  const richHighlighted = useRef(false);
  useEffect(() => {
    if (!editor) return;
    if (surface === "formatted" && query.trim()) {
      editor.commands.setSearchHighlight({ query, activeIndex: currentIndex });
      richHighlighted.current = true;
    } else if (richHighlighted.current) {
      editor.commands.clearSearchHighlight();
      richHighlighted.current = false;
    }
    handles.hybrid.current?.setSearchHighlight(surface === "hybrid" ? query : "", currentIndex);
  }, [editor, surface, query, currentIndex, revision, handles]);

  const revealMatch = useCallback(
    (match: TextRange | undefined) => {
      if (!match) return;
      const mode = handles.surface.current;
      const instance = handles.editor.current;
      if (mode === "hybrid") handles.hybrid.current?.reveal(match.from, match.to);
      else if (mode === "markup") handles.markupArea.current?.scrollToOffset(match.from);
      else if (mode === "formatted" && instance) scrollClientTopToMiddle(instance.view.dom, instance.view.coordsAtPos(match.from).top);
    },
    [handles],
  );

  // Typing may move the matches without a render (see `FindMatchTracking`): the commands take
  // them as they are now.
  const currentMatches = (): TextRange[] => {
    if (handles.surface.current !== "formatted") return tracking.markdownMatches(handles.markdown.current, query);
    return handles.editor.current ? richTextMatches(handles.editor.current.state.doc, query) : [];
  };

  const step = (delta: number) => {
    const list = currentMatches();
    const next = stepMatch(currentIndex, delta, list.length);
    if (next === null) return;
    setFindIndex(next);
    revealMatch(list[next]);
  };

  const replaceCurrent = (keepFocus = false) => {
    const match = currentMatches()[currentIndex];
    if (!match) return;
    if (handles.surface.current === "formatted") {
      const instance = handles.editor.current;
      if (!instance) return;
      instance.view.dispatch(instance.state.tr.insertText(replacement, match.from, match.to));
      if (!keepFocus) instance.commands.focus();
      return;
    }
    changeMarkdown(replaceRanges(handles.markdown.current, [match], replacement));
    if (keepFocus) return;
    const caret = match.from + replacement.length;
    requestAnimationFrame(() => {
      const area = handles.markupArea.current;
      if (handles.surface.current === "hybrid") handles.hybrid.current?.select(caret, caret);
      else if (area) {
        area.focus();
        area.setSelectionRange(caret, caret);
      }
    });
  };

  const replaceAll = () => {
    const list = currentMatches();
    if (list.length === 0) return;
    if (handles.surface.current === "formatted") {
      const instance = handles.editor.current;
      if (!instance) return;
      const tr = instance.state.tr;
      for (const match of [...list].reverse()) tr.insertText(replacement, match.from, match.to);
      instance.view.dispatch(tr.scrollIntoView());
      instance.commands.focus();
      return;
    }
    changeMarkdown(replaceRanges(handles.markdown.current, list, replacement));
  };

  const revealed = useRef(new RevealedSearches());
  useEffect(() => {
    if (open || !revealSearch || revealSearch.documentId !== documentId) return;
    if (revealed.current.isShown(revealSearch, surface)) return;
    // Typing since the last render may have moved the matches.
    const match = currentMatches()[currentIndex];
    if (!match) return;
    revealed.current.markShown(revealSearch, surface);
    revealMatch(match);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, revealSearch, documentId, matches, currentIndex, revealMatch, surface]);

  const openFind = useCallback(() => {
    setOpen(true);
    setRevealSearch(null);
    requestAnimationFrame(() => findInput.current?.select());
  }, []);
  const closeFind = useCallback(() => {
    setOpen(false);
    handles.editor.current?.commands.focus();
  }, [handles]);

  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const action = findKey(event, openRef.current);
      if (!action) return;
      event.preventDefault();
      if (action === "open") openFind();
      else {
        event.stopPropagation();
        closeFind();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [openFind, closeFind]);

  return {
    open,
    query,
    matches,
    currentIndex,
    findInput,
    findQuery,
    replacement,
    toggle: () => (open ? setOpen(false) : openFind()),
    showRevealSearch: setRevealSearch,
    /** Typing in the find field starts again from the first match. */
    typeQuery: (text: string) => {
      setFindQuery(text);
      setFindIndex(0);
    },
    setReplacement,
    step,
    replaceFieldEnter: (shiftKey: boolean) => {
      const action = replaceFieldEnter(shiftKey, replacement);
      if (action === "replace") replaceCurrent(true);
      else step(action.step);
    },
    replaceCurrent,
    replaceAll,
  };
}

export type FindControls = ReturnType<typeof useFind>;
