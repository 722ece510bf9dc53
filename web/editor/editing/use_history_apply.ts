// Applying an entry of the shared history on the surface shown now, and saving it: the formatted
// surface loads the entry's tree (an entry taken on a text surface is read into one first) and
// keeps its scroll position; the text surfaces show the entry's Markdown.
import { useEffect, type MutableRefObject } from "react";
import type { Id } from "@/api/model";
import { documentContentText, type ContentNode } from "../document/document_content";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import type { NoteComment } from "../document/note_comments";
import { loadDocument } from "../document/rich_document";
import { renumberFootnotes } from "../extensions/renumber_footnotes";
import type { Autosave } from "../saving/autosave";
import { scrollingAncestor } from "../surfaces/editor_find";
import { nextTask } from "./pending_save";
import type { EditorSnapshot } from "./snapshot_history";
import type { SurfaceHandles } from "./surface_handles";
import type { SurfaceText } from "./use_surface_text";

export type HistoryApplyInputs = {
  /** The shared history's hook for applying an entry. */
  apply: MutableRefObject<(snapshot: EditorSnapshot) => void>;
  documentId: Id;
  handles: SurfaceHandles;
  autosave: Autosave;
  textSurface: SurfaceText;
  notes: MutableRefObject<NoteComment[]>;
  bump(): void;
};

export function useHistoryApply({ apply, documentId, handles, autosave, textSurface, notes, bump }: HistoryApplyInputs): void {
  const { pending } = textSurface;
  // At another document or the end of the editor the pending save is sent at once anyway.
  useEffect(() => () => pending.stopFrame(), [documentId, pending]);

  apply.current = (snapshot: EditorSnapshot) => {
    const instance = handles.ensureEditor();
    if (!instance) return;
    autosave.cancel();
    if (handles.surface.current === "formatted") {
      const scroller = scrollingAncestor(instance.view.dom);
      const top = scroller?.scrollTop ?? 0;
      if (snapshot.surface === "markdown") textSurface.readIntoFormatted(snapshot.markdownText, instance);
      // A state taken from this editor is loaded as it is; only the blocks that differ are redrawn.
      else loadDocument(instance, snapshot.doc?.type.schema === instance.schema ? snapshot.doc : (snapshot.contentJson as never));
      if (scroller) scroller.scrollTop = top;
      renumberFootnotes(instance);
      const loaded = instance.state.doc;
      // Sending a long manuscript holds back the frame that shows the restored text; the save
      // waits as a pending autosave (a close sends it, typing replaces it) until that frame. Even
      // writing the tree out costs that frame, so the save writes out the state loaded here then.
      // Each step of that work is a task of its own, so none holds the page as long as all of them.
      pending.holdUntilFrame(async () => {
        const contentJson = loaded.toJSON() as ContentNode;
        await nextTask();
        const contentText = snapshot.surface === "formatted" ? snapshot.contentText : documentContentText(contentJson);
        await nextTask();
        await textSurface.save({ contentJson, contentText }, false);
      });
    } else {
      const markdown =
        snapshot.surface === "markdown" ? snapshot.markdownText : serializeDocumentMarkdown(snapshot.contentJson, notes.current);
      pending.committed = markdown;
      if (handles.surface.current === "hybrid") handles.hybrid.current?.restoreText(markdown);
      textSurface.showMarkdown(markdown);
      // Parsing a long manuscript would hold back the frame that shows the restored text, so
      // the save waits as a pending autosave (a close sends it, a switch that saves anyway
      // drops it) and is sent as soon as that frame is drawn.
      pending.holdUntilFrame();
    }
    bump();
  };
}
