import { describe, expect, test } from "vitest";
import { defaultTips, mergeTips, type Tips } from "./tips_store";

const local = (fields: Partial<Tips>): Tips => ({ ...defaultTips(), ...fields });

describe("laying another device's tips over these", () => {
  test.each([
    {
      case: "an older time on the other device keeps this one",
      mine: local({ lastTipShownAt: "2026-03-02T10:00:00.000Z" }),
      theirs: { lastTipShownAt: "2026-03-01T10:00:00.000Z" },
      expected: local({ lastTipShownAt: "2026-03-02T10:00:00.000Z" }),
    },
    {
      case: "a later time on the other device wins",
      mine: local({ lastTipShownAt: "2026-03-02T10:00:00.000Z" }),
      theirs: { lastTipShownAt: "2026-03-05T08:00:00.000Z" },
      expected: local({ lastTipShownAt: "2026-03-05T08:00:00.000Z" }),
    },
    {
      case: "a time on one side only is kept; empty counts as none",
      mine: local({ lastTipShownAt: null }),
      theirs: { lastTipShownAt: "2026-03-01T10:00:00.000Z" },
      expected: local({ lastTipShownAt: "2026-03-01T10:00:00.000Z" }),
    },
    { case: "no time on either side", mine: local({}), theirs: { lastTipShownAt: "" }, expected: local({}) },
    {
      case: "a dismissal on either side stays made",
      mine: local({ scanSuggestionDismissed: true }),
      theirs: { scanSuggestionDismissed: false, connectorSuggestionDismissed: true },
      expected: local({ scanSuggestionDismissed: true, connectorSuggestionDismissed: true }),
    },
  ])("$case", ({ mine, theirs, expected }) => {
    expect(mergeTips(mine, theirs)).toEqual(expected);
  });
});
