// The writer's display settings, kept on this device. The editor, the preferences sheet,
// local font registration and the settings sync read and write them.

import { create } from "zustand";
import { persist } from "zustand/middleware";
import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import { persistedRecord } from "./persisted_store";

export const fontPresets = ["literary-serif", "system-serif", "system-sans", "mono", "custom"] as const;
export type FontPreset = (typeof fontPresets)[number];
export const paragraphStyles = ["book", "web", "compact"] as const;
export type ParagraphStyle = (typeof paragraphStyles)[number];
export const markupPasteModes = ["paragraphs", "line-breaks", "auto"] as const;
export type MarkupPasteMode = (typeof markupPasteModes)[number];
export type EditorViewMode = "formatted" | "hybrid" | "markup";

export interface WritingPreferences {
  fontPreset: FontPreset;
  /** A CSS font-family list, used while the preset is "custom". */
  customFontFamily: string;
  /** CSS pixels. */
  fontSize: number;
  /** Unitless multiple. */
  lineHeight: number;
  /** Percent of the writing surface's width. */
  columnWidth: number;
  /** CSS pixels: the upper bound of the column width. */
  maxTextWidth: number;
  paragraphStyle: ParagraphStyle;
  /** em: first-line indent of "book" paragraphs. */
  paragraphIndent: number;
  markupPasteMode: MarkupPasteMode;
  editorViewMode: EditorViewMode;
  showParagraphNumbers: boolean;
  showSpaces: boolean;
  showBlockEndMarks: boolean;
}

export const defaultWritingPreferences: WritingPreferences = {
  fontPreset: "literary-serif",
  customFontFamily: "",
  fontSize: 18,
  lineHeight: 1.85,
  columnWidth: 72,
  maxTextWidth: 760,
  paragraphStyle: "book",
  paragraphIndent: 1.45,
  markupPasteMode: "paragraphs",
  editorViewMode: "hybrid",
  showParagraphNumbers: false,
  showSpaces: false,
  showBlockEndMarks: false,
};

export interface WritingPreferencesState extends WritingPreferences {
  setPreference<K extends keyof WritingPreferences>(key: K, value: WritingPreferences[K]): void;
  /** Sets every field of the given object (the settings sync's "writing" part). */
  setPreferences(partial: Partial<WritingPreferences>): void;
  resetPreferences(): void;
}

export const useWritingPreferencesStore = create<WritingPreferencesState>()(
  persist(
    (set) => ({
      ...defaultWritingPreferences,
      setPreference: (key, value) => set({ [key]: value } as Partial<WritingPreferences>),
      setPreferences: (partial) => set(partial),
      resetPreferences: () => set(defaultWritingPreferences),
    }),
    persistedRecord<WritingPreferencesState>("quorvel:writing-preferences:v1"),
  ),
);

export const fontPresetStacks: Record<Exclude<FontPreset, "custom">, string> = {
  "literary-serif": 'Georgia, "Times New Roman", Times, serif',
  "system-serif": 'ui-serif, Georgia, Cambria, "Times New Roman", Times, serif',
  "system-sans": 'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif',
  mono: '"SFMono-Regular", Consolas, "Liberation Mono", ui-monospace, monospace',
};

/**
 * The editor's font stack. An unknown preset gives none, so the surface falls back to the
 * style sheet's default, which is the literary-serif stack.
 */
export function resolveEditorFontFamily(preferences: Pick<WritingPreferences, "fontPreset" | "customFontFamily">): string | undefined {
  if (preferences.fontPreset === "custom") {
    const custom = (preferences.customFontFamily ?? "").trim();
    return custom || fontPresetStacks["literary-serif"];
  }
  return (fontPresetStacks as Record<string, string>)[preferences.fontPreset];
}

export const fontPresetLabels: Record<FontPreset, MessageDescriptor> = {
  "literary-serif": msg`Literary serif`,
  "system-serif": msg`System serif`,
  "system-sans": msg`System sans`,
  mono: msg`Monospace`,
  custom: msg`Custom`,
};

export const paragraphStyleLabels: Record<ParagraphStyle, MessageDescriptor> = {
  book: msg`Book`,
  web: msg`Web`,
  compact: msg`Compact`,
};

export const markupPasteModeLabels: Record<MarkupPasteMode, MessageDescriptor> = {
  paragraphs: msg`Paste as paragraphs`,
  "line-breaks": msg`Preserve line breaks`,
  auto: msg`Auto-detect`,
};
