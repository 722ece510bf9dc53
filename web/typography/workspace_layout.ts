// The widths and collapsed states of the workspace columns and the AI panel's width, kept on
// this device. The workspace, the AI panel and the settings sync read and write them.

import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistedRecord } from "./persisted_store";

export interface WorkspaceLayout {
  /** Percent of the viewport width; null means the default width. */
  leftWidth: number | null;
  /** Percent of the viewport width; null means the default width. */
  rightWidth: number | null;
  /** CSS pixels. */
  aiChatWidth: number;
  leftCollapsed: boolean;
  rightCollapsed: boolean;
}

export function defaultWorkspaceLayout(): WorkspaceLayout {
  return { leftWidth: null, rightWidth: null, aiChatWidth: 384, leftCollapsed: false, rightCollapsed: false };
}

export interface WorkspaceLayoutState extends WorkspaceLayout {
  setLeftWidth(value: number | null): void;
  setRightWidth(value: number | null): void;
  setAiChatWidth(value: number): void;
  setLeftCollapsed(flag: boolean): void;
  setRightCollapsed(flag: boolean): void;
  /** Sets every field of the given object (the settings sync's "workspace" part). */
  setLayout(partial: Partial<WorkspaceLayout>): void;
  /** Back to the defaults: also expands collapsed columns and restores the AI panel width. */
  resetWidths(): void;
}

export const useWorkspaceLayoutStore = create<WorkspaceLayoutState>()(
  persist(
    (set) => ({
      ...defaultWorkspaceLayout(),
      setLeftWidth: (leftWidth) => set({ leftWidth }),
      setRightWidth: (rightWidth) => set({ rightWidth }),
      setAiChatWidth: (aiChatWidth) => set({ aiChatWidth }),
      setLeftCollapsed: (leftCollapsed) => set({ leftCollapsed }),
      setRightCollapsed: (rightCollapsed) => set({ rightCollapsed }),
      setLayout: (partial) => set(partial),
      resetWidths: () => set(defaultWorkspaceLayout()),
    }),
    persistedRecord<WorkspaceLayoutState>("quorvel:workspace-layout:v3"),
  ),
);
