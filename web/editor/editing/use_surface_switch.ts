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

const nextTask = () => new Promise<void>((done) => setTimeout(done, 0));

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
  // The page's tree and notes when their Markdown was last written for a text surface. While the
  // page shows that tree, going to a text surface takes that Markdown again, and coming back with
  // the same text keeps the page as it is: writing or reading a long manuscript again would only
  // make the same text or the same tree.
  const written = useRef<{ doc: PmNode; notes: NoteComment[]; markdown: string } | null>(null);
  const switchTo = useCallback(
    (next: Surface) => {
      // A switch early in a text surface's life may come before the instance was made.
      const instance = handles.ensureEditor();
      if (!instance) return;
      switchSurface(handles.surface.current, next, {
        remember: (mode) => useWritingPreferencesStore.getState().setPreference("editorViewMode", mode),
        markdown: () => handles.markdown.current,
        writeMarkdown: () => {
          const [doc, shown, last] = [instance.state.doc, notes.current, written.current];
          if (last && last.doc === doc && last.notes === shown) return last.markdown;
          const markdown = serializeDocumentMarkdown(doc.toJSON() as ContentNode, shown);
          written.current = { doc, notes: shown, markdown };
          return markdown;
        },
        readIntoFormatted: (markdown) => {
          const last = written.current;
          if (last && last.doc === instance.state.doc && last.markdown === markdown) return null;
          written.current = null;
          return textSurface.readIntoFormatted(markdown, instance);
        },
        commitMarkdown: textSurface.commitMarkdown,
        cancelAutosave: () => autosave.cancel(),
        // Sent once the page is drawn, a step per task: writing out and sending a long manuscript
        // would hold the switch's frame back. Until then it waits as the pending autosave, which a
        // close sends and typing replaces.
        save: (payload) => {
          const shown = instance.state.doc;
          textSurface.pending.holdUntilFrame(async () => {
            if (payload) return textSurface.save(payload, false);
            const contentJson = shown.toJSON() as ContentNode;
            await nextTask();
            await textSurface.save({ contentJson, contentText: documentContentText(contentJson) }, false);
          });
        },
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
    // On a text surface this comes before the instance is made, which the switch makes if it must.
    if ((!editor && handles.surface.current === "formatted") || startSwitched.current) return;
    startSwitched.current = true;
    const preferred = useWritingPreferencesStore.getState().editorViewMode;
    if (preferred !== handles.surface.current) switchTo(preferred);
    // On the text surfaces the first load runs before the Markdown exists.
    else if (preferred !== "formatted" && !handles.markdown.shown) {
      const markdown = textSurface.writeStoredMarkdown(latest.current.document);
      textSurface.commitMarkdown(markdown);
      history.reset({ surface: "markdown", markdownText: markdown });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [editor, switchTo]);

  return switchTo;
}
