// Loading the open document into the current surface: when the editor opens (on the formatted
// surface once its rich-text instance is ready), when another document takes the editor's place
// and when a reload is asked for (an update from elsewhere, a conflict). A document that only got
// its service id keeps everything it shows.
import { useLayoutEffect, useRef, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { DocumentNode, Id } from "@/api/model";
import { resolveLocalId } from "@/api/offline_store";
import { readStoredContent } from "../document/document_content";
import { loadDocument } from "../document/rich_document";
import { renumberFootnotes } from "../extensions/renumber_footnotes";
import type { Autosave } from "../saving/autosave";
import type { SharedHistory } from "./shared_history";
import { formattedSnapshot } from "./snapshot_history";
import type { SurfaceHandles } from "./surface_handles";
import type { SurfaceText } from "./use_surface_text";

export type ContentLoadingInputs = {
  editor: Editor | null;
  documentId: Id;
  reloadCount: number;
  latest: MutableRefObject<{ document: DocumentNode | null }>;
  handles: SurfaceHandles;
  autosave: Autosave;
  history: SharedHistory;
  textSurface: SurfaceText;
  bump(): void;
};

export function useContentLoading({
  editor,
  documentId,
  reloadCount,
  latest,
  handles,
  autosave,
  history,
  textSurface,
  bump,
}: ContentLoadingInputs): void {
  const loaded = useRef<{ id: Id | null; historyKey: string | null }>({ id: null, historyKey: null });
  // The load last made, by document and reload: an instance made later (a text surface makes it
  // after its first frame, a switch may make it sooner and read the text into it) gets no load.
  const done = useRef<string | null>(null);
  useLayoutEffect(() => {
    // The formatted surface loads into its instance, and waits for it; the text surfaces need none.
    if (!editor && handles.surface.current === "formatted") return;
    if (done.current === `${documentId}:${reloadCount}`) return;
    done.current = `${documentId}:${reloadCount}`;
    const current = latest.current.document;
    // Only this document's: the previous one's pending autosave is still to be sent.
    autosave.cancel(documentId);
    if (current && loaded.current.id && current.id !== loaded.current.id && resolveLocalId(loaded.current.id) === current.id) {
      loaded.current = { id: current.id, historyKey: `${current.id}:${reloadCount}` };
      return;
    }
    bump();
    history.cancel();
    if (!current) {
      textSurface.commitMarkdown("");
      editor?.commands.clearContent(false);
      history.reportFlags();
      return;
    }
    const key = `${current.id}:${reloadCount}`;
    const resetHistory = loaded.current.historyKey !== key;
    if (handles.surface.current === "formatted" && editor) {
      // A reload redraws only the blocks that changed.
      loadDocument(editor, readStoredContent(current.contentJson, current.contentText) as never);
      renumberFootnotes(editor);
      if (resetHistory) history.reset(formattedSnapshot(editor.state.doc, current.contentText ?? undefined));
    } else {
      // The Markdown writer reads a stored tree as the loaded one (it numbers footnotes itself).
      textSurface.commitStored(current);
      if (resetHistory) history.reset(textSurface.storedSnapshot(current));
    }
    loaded.current = { id: current.id, historyKey: key };
    // Loading follows the document's id and explicit reloads, not every new copy of its record.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, documentId, reloadCount]);
}
