// Which of the editor's suggestions the writer has answered, and when a tip was last answered,
// kept on this device and carried to the account by the settings sync so that a tip answered
// on one computer is not offered again on the next.

import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistedRecord } from "@/typography/persisted_store";

export interface Tips {
  scanSuggestionDismissed: boolean;
  briefSuggestionDismissed: boolean;
  connectorSuggestionDismissed: boolean;
  /** ISO time of the last answered tip. */
  lastTipShownAt: string | null;
}

export interface TipsState extends Tips {
  dismissScanSuggestion(): void;
  dismissBriefSuggestion(): void;
  dismissConnectorSuggestion(): void;
  noteTipShown(): void;
  /** Merges another device's copy: a dismissal made on either side stays made. */
  setTips(tips: Partial<Tips>): void;
}

export const tipsStoreKey = "quorvel:tips:v1";

export function defaultTips(): Tips {
  return { scanSuggestionDismissed: false, briefSuggestionDismissed: false, connectorSuggestionDismissed: false, lastTipShownAt: null };
}

/** ISO texts of one format order as their instants, so the later text is the later time. */
function laterTime(a: string | null | undefined, b: string | null | undefined): string | null {
  const left = typeof a === "string" && a !== "" ? a : null;
  const right = typeof b === "string" && b !== "" ? b : null;
  if (left === null || right === null) return left ?? right;
  return left >= right ? left : right;
}

export function mergeTips(current: Tips, other: Partial<Tips>): Tips {
  return {
    scanSuggestionDismissed: current.scanSuggestionDismissed || other.scanSuggestionDismissed === true,
    briefSuggestionDismissed: current.briefSuggestionDismissed || other.briefSuggestionDismissed === true,
    connectorSuggestionDismissed: current.connectorSuggestionDismissed || other.connectorSuggestionDismissed === true,
    lastTipShownAt: laterTime(current.lastTipShownAt, other.lastTipShownAt),
  };
}

export const useTipsStore = create<TipsState>()(
  persist(
    (set) => ({
      ...defaultTips(),
      dismissScanSuggestion: () => set({ scanSuggestionDismissed: true }),
      dismissBriefSuggestion: () => set({ briefSuggestionDismissed: true }),
      dismissConnectorSuggestion: () => set({ connectorSuggestionDismissed: true }),
      noteTipShown: () => set({ lastTipShownAt: new Date().toISOString() }),
      setTips: (tips) => set((state) => mergeTips(state, tips)),
    }),
    persistedRecord<TipsState>(tipsStoreKey),
  ),
);
