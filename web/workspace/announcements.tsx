// The service's news in the workspace: the list kept fresh while the window is used, the banner
// above the editor, and the news panel. Dismissals, hidings and reads change the list at once
// and are sent without waiting; a failed request costs nothing but the service's memory of it.

import { MegaphoneIcon, OctagonAlertIcon, TriangleAlertIcon, XIcon, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { plural } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import { AiResponse } from "@/ai/ai_response";
import { refreshSessionToken } from "@/api/client";
import type { Announcement } from "@/api/model";
import { toInstant } from "@/api/model";
import * as routes from "@/api/routes";
import { cn } from "@/shell/ui/cn";
import { Modal, ModalBody, ModalContent, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { DividedList, SectionLabel } from "@/shell/ui/rows";
import { ScrollEdgeFade, useScrollEdges } from "@/shell/ui/scroll_edges";
import {
  allRead,
  announcementSeverityStyles,
  dismissedIn,
  hiddenFrom,
  pickBannerAnnouncement,
  severityOf,
  unreadCount as countUnread,
  unreadIds,
  type AnnouncementSeverity,
} from "./announcement_list";

export const announcementsRefreshMs = 1_200_000;

const severityIcons: Record<AnnouncementSeverity, LucideIcon> = {
  info: MegaphoneIcon,
  warning: TriangleAlertIcon,
  critical: OctagonAlertIcon,
};

const quietly = (request: Promise<unknown>) => void request.catch(() => undefined);

export interface Announcements {
  announcements: Announcement[];
  banner: Announcement | null;
  unreadCount: number;
  dismiss(id: string): void;
  hide(id: string): void;
  markAllRead(): void;
  refetch(): Promise<void>;
}

export function useAnnouncements(initial: Announcement[]): Announcements {
  const [announcements, setAnnouncements] = useState(initial);
  const listRef = useRef(announcements);
  useEffect(() => {
    listRef.current = announcements;
  }, [announcements]);
  // Only the newest refresh may replace the list; an older answer arriving late is dropped.
  const generation = useRef(0);
  const mounted = useRef(true);

  const refetch = useCallback(async () => {
    const mine = ++generation.current;
    try {
      await refreshSessionToken();
      const list = await routes.fetchAnnouncements();
      if (!mounted.current || mine !== generation.current || !Array.isArray(list)) return;
      // An unchanged answer leaves the list, and the screen, as they are.
      setAnnouncements((current) => (JSON.stringify(current) === JSON.stringify(list) ? current : list));
    } catch {
      // The list stays as it was; the next focus or tick tries again.
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    const refresh = () => {
      if (!document.hidden) void refetch();
    };
    window.addEventListener("focus", refresh);
    const timer = window.setInterval(refresh, announcementsRefreshMs);
    return () => {
      mounted.current = false;
      window.removeEventListener("focus", refresh);
      window.clearInterval(timer);
    };
  }, [refetch]);

  const dismiss = useCallback((id: string) => {
    setAnnouncements((list) => dismissedIn(list, id));
    quietly(routes.dismissAnnouncement(id));
  }, []);

  const hide = useCallback((id: string) => {
    setAnnouncements((list) => hiddenFrom(list, id));
    quietly(routes.hideAnnouncement(id));
  }, []);

  const markAllRead = useCallback(() => {
    const ids = unreadIds(listRef.current);
    if (ids.length > 0) quietly(routes.markAnnouncementsRead(ids));
    setAnnouncements((list) => allRead(list));
  }, []);

  return useMemo(
    () => ({
      announcements,
      banner: pickBannerAnnouncement(announcements),
      unreadCount: countUnread(announcements),
      dismiss,
      hide,
      markAllRead,
      refetch,
    }),
    [announcements, dismiss, hide, markAllRead, refetch],
  );
}

export function AnnouncementBanner({
  announcement,
  onDismiss,
  onOpenPanel,
}: {
  announcement: Announcement;
  onDismiss(id: string): void;
  onOpenPanel(): void;
}) {
  const { t } = useLingui();
  const severity = severityOf(announcement);
  const styles = announcementSeverityStyles[severity];
  const Icon = severityIcons[severity];
  return (
    <div
      data-testid="announcement-banner"
      data-severity={severity}
      className={cn("m-1 flex items-center gap-2 rounded-md border px-3 py-1.5 text-xs", styles.banner)}
    >
      <Icon aria-hidden className={cn("size-3.5 shrink-0", styles.accent)} />
      <button type="button" title={announcement.title} onClick={onOpenPanel} className="min-w-0 flex-1 truncate text-left font-medium">
        {announcement.title}
      </button>
      {severity !== "critical" && (
        <button
          type="button"
          aria-label={t`Dismiss announcement`}
          onClick={() => onDismiss(announcement.id)}
          className="inline-flex size-5 shrink-0 items-center justify-center rounded opacity-70 hover:opacity-100"
        >
          <XIcon className="size-3.5" />
        </button>
      )}
    </div>
  );
}

function useStartDateLine(): (announcement: Announcement) => string {
  const { t, i18n } = useLingui();
  return (announcement) => {
    const at = toInstant(announcement.startsAt);
    const date =
      at === null ? "" : new Intl.DateTimeFormat(i18n.locale || "en", { year: "numeric", month: "short", day: "numeric" }).format(at);
    return announcement.active ? date : t`${date} · ended`;
  };
}

function DontShowAgain({ announcement, onHide }: { announcement: Announcement; onHide(id: string): void }) {
  return (
    <label className="flex shrink-0 cursor-pointer items-center gap-1.5 text-xs text-muted-foreground">
      <input
        type="checkbox"
        className="size-3.5 accent-teal-600 dark:accent-teal-400"
        onChange={(event) => event.target.checked && onHide(announcement.id)}
      />
      <Trans>Don't show again</Trans>
    </label>
  );
}

export function AnnouncementsPanel({
  open,
  onOpenChange,
  announcements,
  onHide,
}: {
  open: boolean;
  onOpenChange(open: boolean): void;
  announcements: Announcement[];
  onHide(id: string): void;
}) {
  const { t } = useLingui();
  const dateLine = useStartDateLine();
  const [body, setBody] = useState<HTMLDivElement | null>(null);
  const edges = useScrollEdges(body);
  const single = announcements.length === 1 ? announcements[0] : null;
  const unreadCount = countUnread(announcements);
  const title = single
    ? single.title
    : unreadCount > 0
      ? t`${plural(unreadCount, { one: "# unread", other: "# unread" })}`
      : t`Nothing new`;

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent
        data-testid="announcements-panel"
        className="max-w-[560px] border-0 bg-paper shadow-[0_28px_80px_-24px_rgb(0_0_0/0.38)]"
        aria-describedby={undefined}
      >
        <ModalHeader>
          <SectionLabel>
            <Trans>News</Trans>
          </SectionLabel>
          <ModalTitle>{title}</ModalTitle>
          {single && <p className="text-xs text-muted-foreground">{dateLine(single)}</p>}
        </ModalHeader>
        <div className="relative min-h-0 flex-1">
          {single && <ScrollEdgeFade edge="top" visible={edges.top} />}
          <ModalBody ref={setBody} className="h-full">
            {announcements.length === 0 ? (
              <p className="text-sm text-muted-foreground">
                <Trans>Nothing here yet.</Trans>
              </p>
            ) : single ? (
              <AiResponse mode="static">{single.body}</AiResponse>
            ) : (
              <DividedList>
                {announcements.map((announcement) => (
                  <AnnouncementItem key={announcement.id} announcement={announcement} dateLine={dateLine} onHide={onHide} />
                ))}
              </DividedList>
            )}
          </ModalBody>
          {single && <ScrollEdgeFade edge="bottom" visible={edges.bottom} />}
        </div>
        {single && (
          <ModalFooter className="justify-between">
            <DontShowAgain announcement={single} onHide={onHide} />
            <button type="button" className="text-sm font-medium text-teal-700 dark:text-teal-300" onClick={() => onOpenChange(false)}>
              <Trans>Close</Trans>
            </button>
          </ModalFooter>
        )}
      </ModalContent>
    </Modal>
  );
}

function AnnouncementItem({
  announcement,
  dateLine,
  onHide,
}: {
  announcement: Announcement;
  dateLine(announcement: Announcement): string;
  onHide(id: string): void;
}) {
  const { t } = useLingui();
  const severity = severityOf(announcement);
  const Icon = severityIcons[severity];
  return (
    <article data-testid={`announcement-${announcement.id}`} className="flex gap-3 py-3">
      <Icon aria-hidden className={cn("mt-0.5 size-4 shrink-0", announcementSeverityStyles[severity].accent)} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <h3 className="min-w-0 text-sm font-medium">{announcement.title}</h3>
          {!announcement.read && <span title={t`Unread`} className="size-1.5 shrink-0 rounded-full bg-teal-600" />}
        </div>
        <p className="text-xs text-muted-foreground">{dateLine(announcement)}</p>
        {announcement.body && (
          <div className="mt-1">
            <AiResponse mode="static">{announcement.body}</AiResponse>
          </div>
        )}
      </div>
      <DontShowAgain announcement={announcement} onHide={onHide} />
    </article>
  );
}
