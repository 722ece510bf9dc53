import { describe, expect, it } from "vitest";
import { isLaterThan, isoDateTimePattern, parseJsonField, reviveDates, toInstant, toWrittenDocument } from "./model";

describe("isoDateTimePattern", () => {
  it.each([
    ["2026-03-01T10:20:30Z", true],
    ["2026-03-01T10:20:30.123Z", true],
    ["2026-03-01T10:20:30+02:00", true],
    ["2026-03-01T10:20:30-05:30", true],
    ["2026-03-01", false],
    ["2026-03-01T10:20Z", false],
    ["2026-03-01T10:20:30", false],
    ["2026-03-01T10:20:30Z and then some words", false],
    ["on 2026-03-01T10:20:30Z", false],
  ])("%s -> %s", (text, matches) => {
    expect(isoDateTimePattern.test(text)).toBe(matches);
  });
});

describe("reviveDates", () => {
  const answer = {
    ownerId: "u1",
    userSettings: { version: 1, tips: { lastTipShownAt: "2026-01-02T00:00:00Z" }, updatedAt: "2026-01-02T00:00:00Z" },
    announcements: [{ id: "a1", startsAt: "2026-01-01T08:00:00.000Z", title: "2026-01-01T00:00:00Z" }],
    projects: [
      {
        id: "p1",
        name: "2026-01-01T00:00:00Z",
        documents: [
          {
            id: "d1",
            title: "2026-01-01T00:00:00Z",
            synopsis: "2026-01-01T00:00:00Z",
            updatedAt: "2026-02-03T04:05:06.789Z",
            createdAt: "2026-02-01T00:00:00+01:00",
            deletedAt: null,
            sortOrder: 3,
            connectorActivity: { client: "Claude", lastReadAt: "2026-02-02T00:00:00Z", lastWriteAt: null },
            writingGoals: [{ deadlineAt: "2026-06-01T00:00:00Z", periodStartedAt: "2026-05-01" }],
          },
        ],
      },
    ],
  };

  it("turns date-time fields into dates and leaves every other text alone", () => {
    const revived = reviveDates(answer);
    const doc = revived.projects[0].documents[0];
    expect(doc.updatedAt).toEqual(new Date("2026-02-03T04:05:06.789Z"));
    expect(doc.createdAt).toEqual(new Date("2026-01-31T23:00:00Z"));
    expect(doc.connectorActivity.lastReadAt).toBeInstanceOf(Date);
    expect(doc.writingGoals[0].deadlineAt).toBeInstanceOf(Date);
    expect(revived.announcements[0].startsAt).toBeInstanceOf(Date);

    // Texts that look like timestamps but are the user's words stay texts.
    expect(revived.projects[0].name).toBe("2026-01-01T00:00:00Z");
    expect(doc.title).toBe("2026-01-01T00:00:00Z");
    expect(doc.synopsis).toBe("2026-01-01T00:00:00Z");
    expect(revived.announcements[0].title).toBe("2026-01-01T00:00:00Z");
    // A date without a time is not a date-time.
    expect(doc.writingGoals[0].periodStartedAt).toBe("2026-05-01");
    expect(doc.deletedAt).toBeNull();
    expect(doc.sortOrder).toBe(3);
  });

  it("leaves the settings document as the stores wrote it", () => {
    const revived = reviveDates(answer);
    expect(revived.userSettings).toEqual(answer.userSettings);
  });

  it("copies instead of changing the answer", () => {
    const before = structuredClone(answer);
    const revived = reviveDates(answer);
    expect(answer).toEqual(before);
    expect(revived.userSettings).not.toBe(answer.userSettings);
  });
});

describe("toInstant and isLaterThan", () => {
  const ms = Date.UTC(2026, 1, 3, 4, 5, 6, 789);

  it.each([
    ["a Date", new Date(ms), ms],
    ["an ISO text", "2026-02-03T04:05:06.789Z", ms],
    ["an ISO text with an offset", "2026-02-03T05:05:06.789+01:00", ms],
    ["null", null, null],
    ["undefined", undefined, null],
    ["an unreadable text", "yesterday-ish", null],
    ["an invalid Date", new Date(Number.NaN), null],
  ])("%s", (_name, value, expected) => {
    expect(toInstant(value)).toBe(expected);
  });

  it("compares a revived date with a text of the same or another instant", () => {
    const stored = new Date("2026-02-03T04:05:06.789Z");
    expect(isLaterThan("2026-02-03T04:05:06.789Z", stored)).toBe(false);
    expect(isLaterThan("2026-02-03T05:05:06.790+01:00", stored)).toBe(true);
    expect(isLaterThan(stored, "2026-02-03T04:05:06.788Z")).toBe(true);
    expect(isLaterThan("2026-02-03T04:05:06Z", null)).toBe(true);
    expect(isLaterThan("not a time", stored)).toBe(false);
  });
});

describe("toWrittenDocument", () => {
  const full = { id: "d1", updatedAt: "2026-01-01T00:00:00Z", contentJson: "{}", contentText: "" };
  it.each([
    ["a complete document", { document: full }, full],
    ["no document member", { ok: true }, null],
    ["no id", { document: { ...full, id: undefined } }, null],
    ["no update time", { document: { ...full, updatedAt: null } }, null],
    ["no contentText", { document: { ...full, contentText: undefined } }, null],
    ["contentJson as an object", { document: { ...full, contentJson: { type: "doc" } } }, null],
    ["a null answer", null, null],
  ])("%s", (_name, answer, expected) => {
    expect(toWrittenDocument(answer)).toEqual(expected);
  });
});

describe("parseJsonField", () => {
  it.each([
    ['["Ann","Bea"]', ["Ann", "Bea"]],
    ["not json", []],
    ["", []],
    [null, []],
  ])("%s", (text, expected) => {
    expect(parseJsonField(text, [] as string[])).toEqual(expected);
  });
});
