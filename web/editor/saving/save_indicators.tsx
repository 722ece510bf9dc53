// The two views of the save status: the top bar's text and the thin bar along the window's
// top edge. Both are mounted once by the workspace. The animated class "quorvel-activity-bar"
// lives in the shared style sheet.

import { Check, CircleAlert, LoaderCircle } from "lucide-react";
import { useEffect, useState } from "react";
import { useLingui } from "@lingui/react/macro";
import { createActivityBar, saveStatusText, useSaveStatusStore, type ActivityBarState } from "./save_status";

export function SaveStatusIndicator() {
  const status = useSaveStatusStore((state) => state.status);
  const scope = useSaveStatusStore((state) => state.scope);
  const message = useSaveStatusStore((state) => state.message);
  const reported = useSaveStatusStore((state) => state.updatedAt !== 0);
  const { t } = useLingui();
  // Before the first report the store's "Ready" is shown in the interface language.
  const text = reported ? (message ?? saveStatusText(status, scope)) : t`Ready`;
  return (
    <div
      role="status"
      aria-live="polite"
      data-status={status}
      className={`hidden items-center gap-1.5 whitespace-nowrap text-xs sm:flex ${
        status === "saving" ? "text-muted-foreground" : status === "error" ? "text-destructive" : "text-emerald-600 dark:text-emerald-400"
      }`}
    >
      {status === "saving" ? (
        <LoaderCircle aria-hidden className="size-3.5 animate-spin" />
      ) : status === "error" ? (
        <CircleAlert aria-hidden className="size-3.5" />
      ) : (
        <span aria-hidden className="flex size-4 items-center justify-center rounded-full bg-emerald-500/15">
          <Check className="size-3" />
        </span>
      )}
      <span>{text}</span>
    </div>
  );
}

const barLook: Record<ActivityBarState, string> = {
  idle: "opacity-0 duration-500",
  active: "quorvel-activity-bar opacity-100 duration-75",
  saved: "bg-emerald-500 opacity-100 duration-75",
  error: "bg-destructive opacity-100 duration-75",
};

export function SaveActivityBar() {
  const [state, setState] = useState<ActivityBarState>("idle");
  useEffect(() => {
    const bar = createActivityBar(setState);
    const unsubscribe = useSaveStatusStore.subscribe((next) => bar.report(next));
    return () => {
      unsubscribe();
      bar.dispose();
    };
  }, []);
  return (
    <div
      aria-hidden
      data-state={state}
      className={`pointer-events-none fixed inset-x-0 top-0 z-[1000] h-1 transition-opacity ${barLook[state]}`}
    />
  );
}
