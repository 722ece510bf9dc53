// One application-wide record of the last write to the service. Every writer (editor,
// workspace, cards, desk, settings sync) reports here; the top-bar text and the activity bar
// show it, and the PDF live preview listens to it as its "something was saved" signal.
// Overlapping writes simply replace each other: the last report wins.

import { create } from "zustand";

export type SaveState = "saving" | "saved" | "error";
export type SaveScope = "document" | "project" | "settings" | "version";

export interface SaveStatus {
  status: SaveState;
  scope: SaveScope;
  /** Text to show; absent means `saveStatusText` of status and scope. */
  message?: string;
  /** A background report (autosave, a save parked on the device) that the activity bar ignores. */
  quiet: boolean;
  /** Milliseconds since the epoch of the last report. */
  updatedAt: number;
}

export interface ReportOptions {
  quiet?: boolean;
}

export interface SaveStatusStore extends SaveStatus {
  reportSaveStatus(status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions): void;
}

export const useSaveStatusStore = create<SaveStatusStore>()((set) => ({
  status: "saved",
  scope: "document",
  message: "Ready",
  quiet: false,
  updatedAt: 0,
  reportSaveStatus: (status, scope, message, options) =>
    set({ status, scope, message, quiet: options?.quiet ?? false, updatedAt: Date.now() }),
}));

/** For writers outside React. */
export function reportSaveStatus(status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions): void {
  useSaveStatusStore.getState().reportSaveStatus(status, scope, message, options);
}

/** English in every interface language: the scope word is the scope value itself. */
export function saveStatusText(status: SaveState, scope: SaveScope): string {
  if (status === "saving") return `Saving ${scope}...`;
  if (status === "error") return `Could not save ${scope}`;
  return `Saved ${scope}`;
}

export type ActivityBarState = "idle" | "active" | "saved" | "error";

/** How long a non-quiet "saved" or "error" stays on the bar before it goes idle. */
export const ACTIVITY_RETURN_MS = 900;

/**
 * The activity bar's state machine, kept apart from the component so that its quiet rules
 * can be driven by plain reports and timers.
 */
export function createActivityBar(onChange: (state: ActivityBarState) => void) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  const returnToIdleLater = () => {
    timer = setTimeout(() => {
      timer = undefined;
      onChange("idle");
    }, ACTIVITY_RETURN_MS);
  };
  return {
    report({ status, quiet }: Pick<SaveStatus, "status" | "quiet">) {
      if (quiet) {
        // A background save never lights the bar up; its outcome only clears it.
        if (status === "saving") return;
        cancel();
        onChange("idle");
        return;
      }
      cancel();
      if (status === "saving") {
        onChange("active");
        return;
      }
      onChange(status === "error" ? "error" : "saved");
      returnToIdleLater();
    },
    dispose: cancel,
  };
}
