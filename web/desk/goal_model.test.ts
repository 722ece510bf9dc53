import { describe, expect, it } from "vitest";
import type { WritingGoal } from "@/api/model";
import { textReadingStats } from "@/editor/document/text_metrics";
import { docNode, folderNode } from "../../tests/support/projects";
import { goalProgress } from "@/workspace/goal_ring";
import {
  deadlineDateValue,
  deadlineFromDateValue,
  formatDeadline,
  goalFormProblem,
  goalRequest,
  initialGoalForm,
  metricValue,
} from "./goal_model";

// Run under several zones (scripts/test.sh runs this file with TZ set west and east of UTC):
// whatever the zone, the date shown and sent is the date the user chose.
const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;

const goal = (fields: Partial<WritingGoal> = {}): WritingGoal => ({
  id: "g1",
  documentId: "d1",
  scope: "document",
  metric: "words",
  targetValue: 1000,
  baselineValue: 200,
  scheduleKind: "none",
  durationValue: null,
  durationUnit: null,
  deadlineAt: null,
  periodStartedAt: null,
  state: "active",
  ...fields,
});

describe(`a deadline is the calendar date the user picked (zone ${zone})`, () => {
  it.each(["2026-03-08", "2026-11-01", "2025-12-31", "2026-01-01", "2024-02-29"])(
    "%s goes out and comes back as the same date",
    (picked) => {
      const sent = deadlineFromDateValue(picked)!;
      // The instant sent is the start of that day here, not UTC midnight.
      const at = new Date(sent);
      expect([at.getFullYear(), at.getMonth() + 1, at.getDate(), at.getHours(), at.getMinutes()]).toEqual([
        ...picked.split("-").map(Number),
        0,
        0,
      ]);
      expect(deadlineDateValue(sent)).toBe(picked);
      expect(deadlineDateValue(at)).toBe(picked);
      const [year, month, day] = picked.split("-").map(Number);
      expect(formatDeadline(sent, "en-US")).toBe(`${month}/${day}/${String(year).slice(2)}`);
    },
  );

  it.each([
    ["a bare date", "2026-03-05", "2026-03-05"],
    ["UTC midnight, as a bare date is stored", "2026-03-05T00:00:00.000Z", "2026-03-05"],
    ["UTC midnight with a zero offset", "2026-03-05T00:00:00+00:00", "2026-03-05"],
    ["nothing", null, ""],
    ["an unreadable text", "next Tuesday", ""],
  ])("%s reads as the date it names", (_what, stored, shown) => {
    expect(deadlineDateValue(stored)).toBe(shown);
  });

  it("a timed instant reads as its date in the user's zone", () => {
    // 23:30 in Los Angeles on the 5th is already the 6th in Tokyo.
    const late = "2026-03-05T23:30:00-08:00";
    const expected: Record<string, string> = { "America/Los_Angeles": "2026-03-05", "Asia/Tokyo": "2026-03-06", UTC: "2026-03-06" };
    if (zone in expected) expect(deadlineDateValue(late)).toBe(expected[zone]);
    const at = new Date(late);
    expect(deadlineDateValue(late)).toBe(
      `${at.getFullYear()}-${String(at.getMonth() + 1).padStart(2, "0")}-${String(at.getDate()).padStart(2, "0")}`,
    );
  });

  it("a date that does not exist is not sent", () => {
    expect(deadlineFromDateValue("2026-02-30")).toBeNull();
    expect(deadlineFromDateValue("")).toBeNull();
  });
});

describe("goal progress", () => {
  it.each([
    ["halfway", 700, 1000, 500, 50],
    ["below the starting line never goes negative", 150, 1000, 0, 0],
    ["past the target stops at 100", 5000, 1000, 4800, 100],
    ["a stored target of 0 counts as 1", 201, 0, 1, 100],
    ["a negative stored target counts as 1", 200, -5, 0, 0],
  ])("%s", (_what, words, targetValue, written, progress) => {
    const current = metricValue(textReadingStats("w ".repeat(words)), "words");
    expect(current).toBe(words);
    expect(goalProgress(goal({ targetValue }), current)).toEqual({ written, progress });
  });

  it.each([
    ["characters", "chars", 5],
    ["characters_without_spaces", "charsNoSpaces", 4],
    ["paragraphs", "paragraphs", 1],
    ["pages", "pages", 1],
    ["something else", "words", 2],
  ])("%s counts %s", (metric, _figure, value) => {
    expect(metricValue(textReadingStats("ab cd"), metric)).toBe(value);
  });
});

describe("the goal form", () => {
  const project = "p1";
  const folder = folderNode("f1", null, 0);

  it("a new goal starts at 1000 words with no time limit, and switching to a duration sends 7 days", () => {
    const form = initialGoalForm(null);
    expect(form).toMatchObject({
      metric: "words",
      targetValue: "1000",
      scheduleKind: "none",
      durationValue: "7",
      durationUnit: "days",
      deadlineAt: "",
    });
    const request = goalRequest({
      form: { ...form, scheduleKind: "duration" },
      goal: null,
      projectId: project,
      mode: "document",
      target: folder,
      resetBaseline: false,
    });
    expect(request).toEqual({
      goalId: null,
      projectId: "p1",
      documentId: "f1",
      scope: "document",
      metric: "words",
      targetValue: 1000,
      scheduleKind: "duration",
      durationValue: 7,
      durationUnit: "days",
      deadlineAt: null,
      resetBaseline: false,
    });
  });

  it("a project goal has no document, and a deadline goal without a date sends none", () => {
    const form = { ...initialGoalForm(goal()), scheduleKind: "deadline", deadlineAt: "" };
    const request = goalRequest({
      form,
      goal: goal(),
      projectId: project,
      mode: "projectBrief",
      target: docNode("d1", null, 0),
      resetBaseline: true,
    });
    expect(request).toMatchObject({
      goalId: "g1",
      scope: "project",
      documentId: null,
      deadlineAt: null,
      durationValue: null,
      durationUnit: null,
      resetBaseline: true,
    });
  });

  it("opens an existing deadline goal on its own date", () => {
    const sent = deadlineFromDateValue("2026-07-01");
    expect(initialGoalForm(goal({ scheduleKind: "deadline", deadlineAt: sent })).deadlineAt).toBe("2026-07-01");
  });

  it.each([
    ["0", "none", "7", "target"],
    ["-3", "none", "7", "target"],
    ["", "none", "7", "target"],
    ["2.5", "none", "7", "target"],
    ["10", "duration", "0", "duration"],
    ["10", "duration", "7", null],
    ["10", "none", "0", null],
  ])("target %j, %s with amount %j: %s", (targetValue, scheduleKind, durationValue, problem) => {
    expect(goalFormProblem({ ...initialGoalForm(null), targetValue, scheduleKind, durationValue })).toBe(problem);
  });
});
