// The writing preferences as the CSS variables the writing surfaces and the reading view are
// styled by.
import type { CSSProperties } from "react";
import { resolveEditorFontFamily, type useWritingPreferencesStore } from "@/typography/writing_preferences";

export function typographyStyle(preferences: ReturnType<typeof useWritingPreferencesStore.getState>): CSSProperties {
  const indent = Number.isFinite(preferences.paragraphIndent) ? preferences.paragraphIndent : 1.45;
  const style: Record<string, string> = {
    "--quorvel-editor-font-size": `${preferences.fontSize}px`,
    "--quorvel-editor-line-height": String(preferences.lineHeight),
    "--quorvel-editor-column-width": `${preferences.columnWidth}cqi`,
    "--quorvel-editor-max-width": `${preferences.maxTextWidth}px`,
    "--quorvel-editor-paragraph-indent": `${indent}em`,
  };
  const family = resolveEditorFontFamily(preferences);
  if (family) style["--quorvel-editor-font-family"] = family;
  return style as CSSProperties;
}
