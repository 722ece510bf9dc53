import { describe, expect, test } from "vitest";
import { updateSummary } from "./update_notifier";

describe("the update's summary line", () => {
  test.each([
    {
      case: "a first paragraph of two lines gives its first line",
      notes: "Footnotes survive a paste.\nAnd faster saves.\n\nMore.",
      summary: "Footnotes survive a paste.",
    },
    { case: "trimmed", notes: "  Faster saves. \t\n", summary: "Faster saves." },
    { case: "notes that open with a blank paragraph give none", notes: "\n\nFaster saves.", summary: "" },
    { case: "a first line of white space only is a blank paragraph", notes: "   \nFaster saves.", summary: "" },
    { case: "Windows line ends", notes: "Faster saves.\r\nMore.", summary: "Faster saves." },
    { case: "no notes", notes: "", summary: "" },
  ])("$case", ({ notes, summary }) => {
    expect(updateSummary(notes)).toBe(summary);
  });
});
