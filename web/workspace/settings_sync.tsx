// The six stores whose values make the user's settings document, each with how its part is
// read and how the service's copy is laid over it, and the component that runs the sync for
// as long as the workspace is shown. The AI part is built field by field, so a key held in
// the AI store's memory can never reach the document.

import { useEffect, useRef } from "react";
import { useAiSettingsStore } from "@/ai/settings_store";
import { saveUserSettings } from "@/api/routes";
import { useTipsStore } from "@/editor/chrome/tips_store";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { useExportPreferencesStore, type ExportPreferences } from "@/export/export_preferences";
import { createSettingsSync, type SyncedPart, type SyncedStore } from "@/shell/settings_sync";
import { useThemeStore, type ThemeMode } from "@/shell/theme_store";
import { useWorkspaceLayoutStore } from "@/typography/workspace_layout";
import { useWritingPreferencesStore, type WritingPreferences } from "@/typography/writing_preferences";

interface PersistedStore {
  persist: { hasHydrated(): boolean; onFinishHydration(listener: () => void): () => void };
  subscribe(listener: () => void): () => void;
}

const synced = (store: PersistedStore): SyncedStore => ({
  hasHydrated: () => store.persist.hasHydrated(),
  onHydrated: (listener) => store.persist.onFinishHydration(listener),
  subscribe: (listener) => store.subscribe(listener),
});

const themeModes: readonly string[] = ["light", "dark", "system"] satisfies ThemeMode[];

const writingFields = [
  "fontPreset",
  "customFontFamily",
  "fontSize",
  "lineHeight",
  "columnWidth",
  "maxTextWidth",
  "paragraphStyle",
  "paragraphIndent",
  "markupPasteMode",
  "editorViewMode",
  "showParagraphNumbers",
  "showSpaces",
  "showBlockEndMarks",
] as const satisfies readonly (keyof WritingPreferences)[];

/** A null leaves the field out of the document. */
const unlessNull = <T,>(value: T | null) => (value === null ? undefined : value);

export const syncedParts: SyncedPart[] = [
  {
    key: "theme",
    store: synced(useThemeStore),
    read: () => ({ mode: useThemeStore.getState().themeMode }),
    apply: (part) => {
      if (typeof part.mode === "string" && themeModes.includes(part.mode)) useThemeStore.getState().setThemeMode(part.mode as ThemeMode);
    },
  },
  {
    key: "writing",
    store: synced(useWritingPreferencesStore),
    read: () => {
      const state = useWritingPreferencesStore.getState();
      return Object.fromEntries(writingFields.map((field) => [field, state[field]]));
    },
    apply: (part) => useWritingPreferencesStore.getState().setPreferences(part as Partial<WritingPreferences>),
  },
  {
    key: "workspace",
    store: synced(useWorkspaceLayoutStore),
    read: () => {
      const { leftWidth, rightWidth, aiChatWidth, leftCollapsed, rightCollapsed } = useWorkspaceLayoutStore.getState();
      return { leftWidth: unlessNull(leftWidth), rightWidth: unlessNull(rightWidth), aiChatWidth, leftCollapsed, rightCollapsed };
    },
    apply: (part) => useWorkspaceLayoutStore.getState().setLayout(part),
  },
  {
    key: "ai",
    store: synced(useAiSettingsStore),
    read: () => {
      const state = useAiSettingsStore.getState();
      return {
        activeProvider: state.activeProvider,
        models: state.models,
        reasoningEfforts: state.reasoningEfforts,
        activeResearchProvider: state.activeResearchProvider,
        contextLevel: state.contextLevel,
        useQuorvelRouter: state.useQuorvelRouter,
        boundedTurns: state.boundedTurns,
      };
    },
    apply: (part) => useAiSettingsStore.getState().setAIUserPreferences(part),
  },
  {
    key: "tips",
    store: synced(useTipsStore),
    read: () => {
      const { scanSuggestionDismissed, briefSuggestionDismissed, connectorSuggestionDismissed, lastTipShownAt } = useTipsStore.getState();
      return { scanSuggestionDismissed, briefSuggestionDismissed, connectorSuggestionDismissed, lastTipShownAt };
    },
    apply: (part) => useTipsStore.getState().setTips(part),
  },
  {
    key: "export",
    store: synced(useExportPreferencesStore),
    read: () => {
      const state = useExportPreferencesStore.getState();
      return {
        pdfStyleId: unlessNull(state.pdfStyleId),
        pdfPageSize: unlessNull(state.pdfPageSize),
        pdfPageNumbers: unlessNull(state.pdfPageNumbers),
        pdfShowFirstPageNumber: unlessNull(state.pdfShowFirstPageNumber),
        pdfStyles: state.pdfStyles,
      };
    },
    apply: (part) => {
      const given = part as Partial<ExportPreferences>;
      useExportPreferencesStore.getState().setPreferences({
        pdfStyles: given.pdfStyles ?? {},
        pdfStyleId: given.pdfStyleId ?? null,
        pdfPageSize: given.pdfPageSize ?? null,
        pdfPageNumbers: given.pdfPageNumbers ?? null,
        pdfShowFirstPageNumber: given.pdfShowFirstPageNumber ?? null,
      });
    },
  },
];

export interface SettingsSyncProps {
  initialSettings: Record<string, unknown> | null;
  /** True once the AI settings are the signed-in owner's; nothing is applied or sent before. */
  ownerSwitched: boolean;
}

/** Renders nothing. The service's copy is applied once per mount; a later one is not. */
export function SettingsSync({ initialSettings, ownerSwitched }: SettingsSyncProps) {
  const first = useRef(initialSettings);
  const sync = useRef<ReturnType<typeof createSettingsSync> | null>(null);
  useEffect(() => {
    const running = createSettingsSync({
      initialSettings: first.current,
      parts: syncedParts,
      save: saveUserSettings,
      report: (status) => reportSaveStatus(status, "settings"),
    });
    sync.current = running;
    return () => {
      running.stop();
      sync.current = null;
    };
  }, []);
  useEffect(() => {
    if (ownerSwitched) sync.current?.ownerReady();
  }, [ownerSwitched]);
  return null;
}
