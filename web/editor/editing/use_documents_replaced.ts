// The project's find and replace rewrote documents ("quorvel:documents-replaced"): when the open
// one is among them, its new content is loaded as the known state of the service, without a
// save, and reported to the workspace as saved.
import { useEffect, type MutableRefObject } from "react";
import type { DocumentNode, Id } from "@/api/model";
import { documentContentText, normalizeHeadingLevels, readStoredContent, type ContentNode } from "../document/document_content";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import type { NoteComment } from "../document/note_comments";
import { loadDocument } from "../document/rich_document";
import { renumberFootnotes } from "../extensions/renumber_footnotes";
import type { Autosave } from "../saving/autosave";
import type { ContentSavedPayload } from "../saving/editor_saving";
import type { SurfaceHandles } from "./surface_handles";
import type { SurfaceText } from "./use_surface_text";

export type DocumentsReplacedInputs = {
  documentId: Id;
  handles: SurfaceHandles;
  autosave: Autosave;
  textSurface: SurfaceText;
  notes: MutableRefObject<NoteComment[]>;
  bump(): void;
  /** The open document's title and the workspace's callback, as they are when the event comes. */
  latest: MutableRefObject<{ document: DocumentNode | null; onContentSaved?: (payload: ContentSavedPayload) => void }>;
};

function toDate(value: unknown): Date | null {
  if (value instanceof Date) return value;
  if (typeof value === "string" && value) {
    const date = new Date(value);
    return Number.isNaN(date.getTime()) ? null : date;
  }
  return null;
}

export function useDocumentsReplaced({ documentId, handles, autosave, textSurface, notes, bump, latest }: DocumentsReplacedInputs): void {
  useEffect(() => {
    const onReplaced = async (event: Event) => {
      const documents = ((event as CustomEvent).detail?.documents ?? []) as Partial<DocumentNode & { contentJson: unknown }>[];
      const replaced = documents.find((d) => d.id === documentId);
      const instance = replaced ? handles.ensureEditor() : null;
      if (!replaced || !instance) return;
      // Typing that waits for its autosave goes out first, so the replacement never swallows it.
      await autosave.flush();
      const updatedAt = toDate(replaced.updatedAt);
      const raw = replaced.contentJson;
      const tree =
        typeof raw === "string" || raw == null
          ? readStoredContent(raw ?? null, replaced.contentText ?? null)
          : normalizeHeadingLevels(raw as ContentNode);
      loadDocument(instance, tree as never);
      renumberFootnotes(instance);
      bump();
      const loadedTree = instance.getJSON() as ContentNode;
      if (handles.surface.current !== "formatted") textSurface.commitMarkdown(serializeDocumentMarkdown(loadedTree, notes.current));
      const replacedText = replaced.contentText ?? documentContentText(loadedTree);
      if (updatedAt) autosave.setKnown(updatedAt, { contentJson: raw ?? loadedTree, contentText: replacedText });
      latest.current.onContentSaved?.({
        documentId,
        contentJson: loadedTree,
        contentText: replacedText,
        title: replaced.title ?? latest.current.document?.title ?? "",
        updatedAt: updatedAt ?? new Date(),
      });
    };
    window.addEventListener("quorvel:documents-replaced", onReplaced);
    return () => window.removeEventListener("quorvel:documents-replaced", onReplaced);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [documentId, bump]);
}
