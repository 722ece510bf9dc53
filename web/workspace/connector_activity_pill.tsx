// The top bar's note that an outside assistant (working through the service's connector) has just
// read the open document: for five minutes after a read it has not followed with a write, so the
// writer knows someone else is in the text. A click hides it for that read only.
import { useEffect, useState } from "react";
import { useLingui } from "@lingui/react/macro";
import type { ConnectorActivity } from "@/api/model";
import { cn } from "@/shell/ui";

export const pillWindowMs = 5 * 60_000;
export const pillClockMs = 30_000;

type Activity = Pick<ConnectorActivity, "client" | "lastReadAt" | "lastWriteAt">;

const instant = (time: unknown): number | null => {
  if (time instanceof Date) return time.getTime();
  if (typeof time !== "string" || !time) return null;
  const ms = Date.parse(time);
  return Number.isNaN(ms) ? null : ms;
};

/** The read the pill tells of at `clock`, or null when it shows nothing. */
export function shownRead(activity: Activity | null, clock: number | null, dismissedRead: number | null): number | null {
  if (!activity || clock === null) return null;
  const read = instant(activity.lastReadAt);
  if (read === null) return null;
  if ((instant(activity.lastWriteAt) ?? 0) >= read) return null;
  if (clock < read || clock - read > pillWindowMs) return null;
  return read === dismissedRead ? null : read;
}

export function ConnectorActivityPill({ activity }: { activity: Activity | null }) {
  const { t } = useLingui();
  const [clock, setClock] = useState<number | null>(null);
  const [dismissedRead, setDismissedRead] = useState<number | null>(null);
  // A new activity restarts the clock at once: a read newer than the last tick must not wait for
  // the next one to show.
  const arrival = activity ? `${String(activity.lastReadAt)}|${String(activity.lastWriteAt)}` : null;
  useEffect(() => {
    if (arrival === null) {
      setClock(null);
      return;
    }
    const first = setTimeout(() => setClock(Date.now()), 0);
    const timer = setInterval(() => setClock(Date.now()), pillClockMs);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
    };
  }, [arrival]);
  const read = shownRead(activity, clock, dismissedRead);
  if (read === null) return null;
  const who = activity?.client || t`An assistant`;
  return (
    <button
      type="button"
      data-testid="connector-activity-pill"
      title={t`Nothing is locked — if you both write, Quorvel keeps both versions. Click to dismiss.`}
      className="hidden items-center gap-1.5 rounded-full border border-amber-300 bg-amber-50 px-2.5 py-0.5 text-xs text-amber-900 sm:inline-flex dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100"
      onClick={() => setDismissedRead(read)}
    >
      <span aria-hidden className={cn("size-1.5 rounded-full bg-amber-500 motion-safe:animate-pulse")} />
      {t`${who} is working here`}
    </button>
  );
}
