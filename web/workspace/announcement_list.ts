// The service's news as the workspace holds it: which one stands in the banner, how many are
// unread, and the list after a dismissal, a hiding or a read. Start times arrive as dates in
// the first snapshot and as ISO texts after a refresh; both are compared as instants.

import { toInstant, type Announcement } from "@/api/model";

export type AnnouncementSeverity = Announcement["severity"];

export const announcementSeverityRank: Record<AnnouncementSeverity, number> = { info: 0, warning: 1, critical: 2 };

/** Banner, accent and icon of each severity. */
export const announcementSeverityStyles: Record<AnnouncementSeverity, { banner: string; accent: string }> = {
  info: {
    banner: "border-teal-600/30 bg-teal-50 text-teal-900 dark:bg-teal-950 dark:text-teal-100",
    accent: "text-teal-700 dark:text-teal-300",
  },
  warning: {
    banner: "border-amber-600/40 bg-amber-50 text-amber-900 dark:bg-amber-950 dark:text-amber-100",
    accent: "text-amber-700 dark:text-amber-300",
  },
  critical: {
    banner: "border-red-600/40 bg-red-50 text-red-900 dark:bg-red-950 dark:text-red-100",
    accent: "text-red-700 dark:text-red-300",
  },
};

/** A severity the service may add later reads as info rather than breaking the banner. */
export const severityOf = (announcement: Announcement): AnnouncementSeverity =>
  announcement.severity in announcementSeverityRank ? announcement.severity : "info";

/** The most severe active one, the latest among equals; a dismissal never hides a critical one. */
export function pickBannerAnnouncement(list: readonly Announcement[]): Announcement | null {
  const candidates = list.filter((a) => a.active && (severityOf(a) === "critical" || !a.dismissed));
  const rank = (a: Announcement) => announcementSeverityRank[severityOf(a)];
  const start = (a: Announcement) => toInstant(a.startsAt) ?? 0;
  candidates.sort((a, b) => rank(b) - rank(a) || start(b) - start(a));
  return candidates[0] ?? null;
}

export const unreadCount = (list: readonly Announcement[]): number => list.filter((a) => a.active && !a.read).length;

export const dismissedIn = (list: readonly Announcement[], id: string): Announcement[] =>
  list.map((a) => (a.id === id ? { ...a, dismissed: true, read: true } : a));

export const hiddenFrom = (list: readonly Announcement[], id: string): Announcement[] => list.filter((a) => a.id !== id);

export const unreadIds = (list: readonly Announcement[]): string[] => list.filter((a) => !a.read).map((a) => a.id);

export const allRead = (list: readonly Announcement[]): Announcement[] => list.map((a) => (a.read ? a : { ...a, read: true }));
