import { describe, expect, it } from "vitest";
import { shownRead } from "./connector_activity_pill";

const now = Date.parse("2026-03-02T12:00:00.000Z");
const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();

describe("when the activity pill shows", () => {
  it.each([
    ["a read 4 minutes ago", { client: "Claude", lastReadAt: ago(4), lastWriteAt: null }, now, null, true],
    ["a read 4 minutes ago and a write 1 minute ago", { client: "Claude", lastReadAt: ago(4), lastWriteAt: ago(1) }, now, null, false],
    ["a write at the same time as the read", { client: null, lastReadAt: ago(1), lastWriteAt: ago(1) }, now, null, false],
    ["a read 6 minutes ago", { client: null, lastReadAt: ago(6), lastWriteAt: null }, now, null, false],
    ["exactly 5 minutes after the read", { client: null, lastReadAt: ago(5), lastWriteAt: null }, now, null, true],
    ["a read after the clock (a fast server clock)", { client: null, lastReadAt: ago(-1), lastWriteAt: null }, now, null, false],
    ["no read", { client: null, lastReadAt: null, lastWriteAt: ago(1) }, now, null, false],
    ["before the first tick", { client: null, lastReadAt: ago(1), lastWriteAt: null }, null, null, false],
    ["dismissed for this read", { client: null, lastReadAt: ago(1), lastWriteAt: null }, now, now - 60_000, false],
    ["dismissed for an earlier read", { client: null, lastReadAt: ago(1), lastWriteAt: null }, now, now - 120_000, true],
  ])("%s: %s", (_name, activity, clock, dismissed, shows) => {
    expect(shownRead(activity, clock, dismissed) !== null).toBe(shows);
  });
});
