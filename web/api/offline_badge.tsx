// The top bar's sign that writing waits on this device for the connection to come back.
import { useEffect, useState } from "react";
import { useLingui } from "@lingui/react/macro";
import { countPendingOfflineChanges } from "./offline_store";

export const offlineBadgePollMs = 4_000;

export function OfflineBadge() {
  const { t } = useLingui();
  const [pending, setPending] = useState(false);
  useEffect(() => {
    let live = true;
    const check = () =>
      void countPendingOfflineChanges().then((count) => {
        // An unreadable count says nothing about what waits, so the badge keeps its state.
        if (live && count !== null) setPending(count > 0);
      });
    const first = window.setTimeout(check, 0);
    const poll = window.setInterval(check, offlineBadgePollMs);
    window.addEventListener("online", check);
    window.addEventListener("focus", check);
    return () => {
      live = false;
      window.clearTimeout(first);
      window.clearInterval(poll);
      window.removeEventListener("online", check);
      window.removeEventListener("focus", check);
    };
  }, []);
  if (!pending) return null;
  return (
    <span
      data-offline-badge
      title={t`Quorvel keeps writing to this device and sends it up when the connection is back.`}
      className="hidden items-center gap-1.5 whitespace-nowrap rounded-full bg-amber-500/15 px-2 py-0.5 text-xs text-amber-700 sm:inline-flex dark:text-amber-300"
    >
      <span aria-hidden className="size-1.5 rounded-full bg-amber-500" />
      {t`Saved on this device`}
    </span>
  );
}
