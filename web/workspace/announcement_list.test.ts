import { describe, expect, test } from "vitest";
import type { Announcement } from "@/api/model";
import { allRead, dismissedIn, hiddenFrom, pickBannerAnnouncement, unreadCount, unreadIds } from "./announcement_list";

const news = (id: string, fields: Partial<Announcement> = {}): Announcement => ({
  id,
  title: id,
  body: "",
  severity: "info",
  startsAt: "2026-03-01T09:00:00.000Z",
  active: true,
  read: false,
  dismissed: false,
  ...fields,
});

const earlierWarning = news("earlier warning", { severity: "warning", startsAt: "2026-03-01T09:00:00.000Z" });
const laterWarning = news("later warning", { severity: "warning", startsAt: "2026-03-04T09:00:00.000Z" });
const critical = news("critical", { severity: "critical", startsAt: "2026-01-01T00:00:00.000Z" });
const latestInfo = news("latest info", { startsAt: "2026-06-01T00:00:00.000Z" });

/** The same list as the first snapshot gives it: start times revived as dates. */
const asDates = (list: Announcement[]) => list.map((a) => ({ ...a, startsAt: new Date(a.startsAt) }));

describe("the banner's announcement", () => {
  test.each([
    { case: "of two active warnings, the later one", list: [earlierWarning, laterWarning], banner: "later warning" },
    { case: "a warning before a later info", list: [latestInfo, earlierWarning], banner: "earlier warning" },
    { case: "a critical one beats both warnings", list: [earlierWarning, critical, laterWarning], banner: "critical" },
    {
      case: "a dismissed warning is never the banner",
      list: [{ ...laterWarning, dismissed: true }, earlierWarning],
      banner: "earlier warning",
    },
    { case: "a dismissed critical one still is", list: [laterWarning, { ...critical, dismissed: true }], banner: "critical" },
    { case: "an inactive one is not", list: [{ ...critical, active: false }, latestInfo], banner: "latest info" },
    {
      case: "none when all are dismissed or ended",
      list: [
        { ...latestInfo, dismissed: true },
        { ...critical, active: false },
      ],
      banner: null,
    },
    { case: "none for an empty list", list: [], banner: null },
  ])("$case, whether start times are texts or dates", ({ list, banner }) => {
    expect(pickBannerAnnouncement(list)?.id ?? null).toBe(banner);
    expect(pickBannerAnnouncement(asDates(list))?.id ?? null).toBe(banner);
    // Mixed forms, as after a refresh that brought one announcement anew.
    expect(pickBannerAnnouncement(list.map((a, i) => (i % 2 ? asDates([a])[0] : a)))?.id ?? null).toBe(banner);
  });
});

describe("reading, dismissing and hiding", () => {
  const list = [news("a"), news("b", { read: true }), news("c", { active: false })];

  test("unread counts only active ones; read marks every unread one, ended ones included", () => {
    expect(unreadCount(list)).toBe(1);
    expect(unreadIds(list)).toEqual(["a", "c"]);
    expect(unreadCount(allRead(list))).toBe(0);
    expect(unreadIds(allRead(list))).toEqual([]);
  });

  test("a dismissal marks that one dismissed and read; hiding takes it out of the list", () => {
    expect(dismissedIn(list, "a")[0]).toMatchObject({ id: "a", dismissed: true, read: true });
    expect(dismissedIn(list, "a").slice(1)).toEqual(list.slice(1));
    expect(hiddenFrom(list, "b").map((a) => a.id)).toEqual(["a", "c"]);
  });
});
