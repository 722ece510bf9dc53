// Showing a content the editor did not load itself (a parked text about to be sent, a restored
// version, a part after a split) on the current surface, and splitting the document at the caret.
import { useLingui } from "@lingui/react/macro";
import type { MutableRefObject } from "react";
import type { DocumentNode, Id } from "@/api/model";
import { splitDocument } from "@/api/routes";
import type { ContentNode } from "../document/document_content";
import { markdownToDocument } from "../document/markdown_reader";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import type { NoteComment } from "../document/note_comments";
import { loadDocument } from "../document/rich_document";
import { renumberFootnotes } from "../extensions/renumber_footnotes";
import type { Autosave } from "../saving/autosave";
import type { ContentPayload, ContentSavedPayload } from "../saving/editor_saving";
import { reportSaveStatus } from "../saving/save_status";
import { splitHere, textSplitPoint } from "../saving/split";
import type { SurfaceHandles } from "./surface_handles";
import type { SurfaceText } from "./use_surface_text";

export type ContentShowInputs = {
  handles: SurfaceHandles;
  textSurface: SurfaceText;
  notes: MutableRefObject<NoteComment[]>;
  bump(): void;
};

/** Loads a content into the rich-text instance and, on a text surface, shows its Markdown. */
export function showContentOn({ handles, textSurface, notes, bump }: ContentShowInputs, content: ContentPayload): void {
  const instance = handles.ensureEditor();
  if (!instance) return;
  loadDocument(instance, content.contentJson as never);
  renumberFootnotes(instance);
  bump();
  if (handles.surface.current === "formatted") return;
  const markdown = serializeDocumentMarkdown(instance.getJSON() as ContentNode, notes.current);
  textSurface.pending.committed = markdown;
  if (handles.surface.current === "hybrid") handles.hybrid.current?.restoreText(markdown);
  textSurface.showMarkdown(markdown);
}

export type SplitInputs = {
  documentId: Id;
  handles: SurfaceHandles;
  textSurface: SurfaceText;
  autosave: Autosave;
  show(content: ContentPayload): void;
  latest: MutableRefObject<{
    document: DocumentNode | null;
    onDocumentSplit?: (documentId: Id) => Promise<void>;
    onContentSaved?: (payload: ContentSavedPayload) => void;
  }>;
};

/** Split here: the blocks from the caret's become a new document, opened by the workspace. */
export function useSplitAtCaret({ documentId, handles, textSurface, autosave, show, latest }: SplitInputs) {
  const { t } = useLingui();
  return async () => {
    const instance = handles.ensureEditor();
    const onDocumentSplit = latest.current.onDocumentSplit;
    if (!instance || !onDocumentSplit) return;
    let tree: ContentNode;
    let index: number;
    if (handles.surface.current === "formatted") {
      tree = instance.getJSON() as ContentNode;
      index = instance.state.doc.resolve(instance.state.selection.from).index(0);
    } else {
      const markdown = handles.markdown.current;
      const caret =
        handles.surface.current === "hybrid"
          ? (handles.hybrid.current?.getSelectionRange().from ?? 0)
          : (handles.markupArea.current?.selectionStart ?? 0);
      ({ tree, index } = textSplitPoint(markdown, caret, (source) => markdownToDocument(source, textSurface.parser()).contentJson));
      textSurface.pending.committed = markdown;
    }
    await splitHere(
      {
        autosave,
        documentId,
        title: latest.current.document?.title ?? "",
        splitDocument,
        sizeOf: (part) => instance.schema.nodeFromJSON(part).content.size,
        show: (part) => show({ contentJson: part, contentText: "" }),
        onContentSaved: latest.current.onContentSaved,
        onDocumentSplit,
        report: reportSaveStatus,
        log: (message, error) => console.warn(message, error),
        texts: {
          noPlace: t`Put the cursor where the next chapter starts`,
          splitting: t`Splitting...`,
          failed: t`Could not split this document`,
          done: t`Split`,
        },
      },
      tree,
      index,
    );
  };
}
