// The document's notes shown over the passages they were stored with.

import { Extension } from "@tiptap/core";
import { PluginKey } from "@tiptap/pm/state";
import { Decoration } from "@tiptap/pm/view";
import { decorationPlugin, setPluginState, type DecorationPluginState } from "./decoration_state";

export type HighlightedAnnotation = { id: string; rangeFrom: number; rangeTo: number; state: string };
export type AnnotationHighlightState = { annotations: HighlightedAnnotation[] };

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    annotationHighlight: {
      setAnnotationHighlight: (options: { annotations: HighlightedAnnotation[] }) => ReturnType;
      clearAnnotationHighlight: () => ReturnType;
    };
  }
}

export const annotationHighlightKey = new PluginKey<DecorationPluginState<AnnotationHighlightState>>("quorvel-annotation-highlight");

const position = (value: unknown) => {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
};

export const AnnotationHighlight = Extension.create({
  name: "annotationHighlight",

  addCommands() {
    return {
      setAnnotationHighlight: (options) => setPluginState(annotationHighlightKey, options),
      clearAnnotationHighlight: () => setPluginState(annotationHighlightKey, { annotations: [] }),
    };
  },

  addProseMirrorPlugins() {
    return [
      decorationPlugin<AnnotationHighlightState>({
        key: annotationHighlightKey,
        initial: { annotations: [] },
        normalise: (value) => {
          const list = (value as Partial<AnnotationHighlightState> | null)?.annotations;
          return {
            annotations: (Array.isArray(list) ? list : []).map((a) => ({
              id: String(a.id),
              rangeFrom: position(a.rangeFrom),
              rangeTo: position(a.rangeTo),
              state: String(a.state ?? "open"),
            })),
          };
        },
        build: (doc, value) => {
          const size = doc.content.size;
          const decorations: Decoration[] = [];
          for (const annotation of value.annotations) {
            const from = Math.min(Math.max(annotation.rangeFrom, 1), size);
            const to = Math.min(Math.max(annotation.rangeTo, from), size);
            if (to <= from) continue;
            decorations.push(
              Decoration.inline(from, to, {
                class: `quorvel-annotation-mark quorvel-annotation-mark-${annotation.state}`,
                "data-annotation-id": annotation.id,
              }),
            );
          }
          return decorations;
        },
      }),
    ];
  },
});
