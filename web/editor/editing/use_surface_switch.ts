// Switching surfaces in the page: the surface buttons and menus, and once at the start when the
// writer's preferred surface is not the one the editor was made on.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import type { DocumentNode } from "@/api/model";
import { useWritingPreferencesStore } from "@/typography/writing_preferences";
import { documentContentText, type ContentNode } from "../document/document_content";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import type { NoteComment } from "../document/note_comments";
import type { Autosave } from "../saving/autosave";
import type { SharedHistory } from "./shared_history";
import type { SurfaceHandles } from "./surface_handles";
import { switchSurface, type Surface } from "./surface_switch";
import type { SurfaceText } from "./use_surface_text";

/** The surface the editor is made on: the writer's preference. */
export function useSurfaceState() {
  return useState<Surface>(() => useWritingPreferencesStore.getState().editorViewMode);
}

function formattedPayload(tree: ContentNode) {
  return { contentJson: tree, contentText: documentContentText(tree) };
}

export type SurfaceSwitchInputs = {
  editor: Editor | null;
  setSurface(surface: Surface): void;
  handles: SurfaceHandles;
  textSurface: SurfaceText;
  autosave: Autosave;
  history: SharedHistory;
  notes: MutableRefObject<NoteComment[]>;
  latest: MutableRefObject<{ document: DocumentNode | null }>;
};

export function useSurfaceSwitch({ editor, setSurface, handles, textSurface, autosave, history, notes, latest }: SurfaceSwitchInputs) {
  // The page's tree when its Markdown was last written for a text surface. Coming back to the same
  // text, the page still shows it: reading a long manuscript again would only rebuild that tree.
  const written = useRef<{ doc: PmNode; markdown: string } | null>(null);
  const switchTo = useCallback(
    (next: Surface) => {
      const instance = handles.editor.current;
      if (!instance) return;
      switchSurface(handles.surface.current, next, {
        remember: (mode) => useWritingPreferencesStore.getState().setPreference("editorViewMode", mode),
        markdown: () => handles.markdown.current,
        writeMarkdown: () => {
          const markdown = serializeDocumentMarkdown(instance.getJSON() as ContentNode, notes.current);
          written.current = { doc: instance.state.doc, markdown };
          return markdown;
        },
        readIntoFormatted: (markdown) => {
          const last = written.current;
          written.current = null;
          if (last && last.doc === instance.state.doc && last.markdown === markdown) return null;
          return textSurface.readIntoFormatted(markdown, instance);
        },
        commitMarkdown: textSurface.commitMarkdown,
        cancelAutosave: () => autosave.cancel(),
        // Sent once the page is drawn: writing out and sending a long manuscript would hold the
        // switch's frame back. Until then it waits as the pending autosave, which a close sends.
        save: (payload) =>
          textSurface.pending.holdUntilFrame(() => textSurface.save(payload ?? formattedPayload(instance.getJSON() as ContentNode), false)),
        show: (mode) => {
          handles.surface.current = mode;
          setSurface(mode);
        },
      });
    },
    [handles, textSurface, autosave, notes, setSurface],
  );

  const startSwitched = useRef(false);
  useEffect(() => {
    if (!editor || startSwitched.current) return;
    startSwitched.current = true;
    const preferred = useWritingPreferencesStore.getState().editorViewMode;
    if (preferred !== handles.surface.current) switchTo(preferred);
    // On the text surfaces the first load runs before the Markdown exists.
    else if (preferred !== "formatted" && !handles.markdown.current) {
      const markdown = textSurface.writeStoredMarkdown(latest.current.document);
      textSurface.commitMarkdown(markdown);
      history.reset({ surface: "markdown", markdownText: markdown });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, switchTo]);

  return switchTo;
}
