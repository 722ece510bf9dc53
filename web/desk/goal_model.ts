// A writing goal's figures and its form, without React: what a metric counts, how far the goal
// has come, and what the form sends. A deadline is a calendar date the user picks, so it is
// read and written as a date of the user's own calendar, never through UTC.
import type { DateTime, DocumentNode, Id, MetricName, WritingGoal } from "@/api/model";
import type { WritingGoalInput } from "@/api/routes";
import type { ReadingStats } from "@/editor/document/text_metrics";
import type { DeskMode } from "./desk_model";

export const goalScheduleKinds = ["none", "duration", "deadline"] as const;
export const goalDurationUnits = ["hours", "days", "weeks"] as const;

const metricFigures: Record<MetricName, keyof ReadingStats> = {
  characters: "chars",
  characters_without_spaces: "charsNoSpaces",
  words: "words",
  sentences: "sentences",
  paragraphs: "paragraphs",
  lines: "lines",
  pages: "pages",
};

export function metricValue(stats: ReadingStats, metric: string): number {
  const figure = stats[metricFigures[metric as MetricName] ?? "words"];
  return typeof figure === "number" ? figure : 0;
}

const pad = (value: number) => String(value).padStart(2, "0");
const dateInput = (year: number, month: number, day: number) => `${String(year).padStart(4, "0")}-${pad(month)}-${pad(day)}`;
const utcMidnight = /T00:00(?::00(?:\.0+)?)?(?:Z|[+-]00:?00)$/;

/**
 * The calendar date a stored deadline names, as "YYYY-MM-DD" for a date input. This desk
 * writes local midnight, which reads back as the same local date in the same zone; a deadline
 * stored as UTC midnight (a bare date, as other clients write it) names that UTC date.
 */
export function deadlineDateValue(deadline: DateTime | null | undefined): string {
  if (deadline === null || deadline === undefined || deadline === "") return "";
  if (typeof deadline === "string" && /^\d{4}-\d{2}-\d{2}$/.test(deadline)) return deadline;
  const at = deadline instanceof Date ? deadline : new Date(deadline);
  if (Number.isNaN(at.getTime())) return "";
  const iso = typeof deadline === "string" ? deadline : at.toISOString();
  if (utcMidnight.test(iso)) return dateInput(at.getUTCFullYear(), at.getUTCMonth() + 1, at.getUTCDate());
  return dateInput(at.getFullYear(), at.getMonth() + 1, at.getDate());
}

/** The date input's value as the instant sent: midnight of that day in the user's own zone. */
export function deadlineFromDateValue(value: string): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const at = new Date(year, month - 1, day);
  if (at.getFullYear() !== year || at.getMonth() !== month - 1 || at.getDate() !== day) return null;
  return at.toISOString();
}

/** The deadline's calendar date in the runtime's short local form. */
export function formatDeadline(deadline: DateTime | null | undefined, locale?: string): string | null {
  const value = deadlineDateValue(deadline);
  if (!value) return null;
  const [year, month, day] = value.split("-").map(Number);
  return new Date(year, month - 1, day).toLocaleDateString(locale, { dateStyle: "short" });
}

export function formatShortDate(value: DateTime | null | undefined, locale?: string): string | null {
  if (value === null || value === undefined || value === "") return null;
  const at = value instanceof Date ? value : new Date(value);
  return Number.isNaN(at.getTime()) ? null : at.toLocaleDateString(locale, { dateStyle: "short" });
}

export interface GoalFormValues {
  metric: string;
  targetValue: string;
  scheduleKind: string;
  durationValue: string;
  durationUnit: string;
  deadlineAt: string;
}

export const initialGoalForm = (goal: WritingGoal | null): GoalFormValues => ({
  metric: goal?.metric ?? "words",
  targetValue: String(goal?.targetValue ?? 1000),
  scheduleKind: goal?.scheduleKind ?? "none",
  durationValue: String(goal?.durationValue ?? 7),
  durationUnit: goal?.durationUnit ?? "days",
  deadlineAt: deadlineDateValue(goal?.deadlineAt),
});

export type GoalFormProblem = "target" | "duration" | "deadline";

/** What is wrong with the form, or null; a number field holds whole numbers from 1. */
export function goalFormProblem(form: GoalFormValues): GoalFormProblem | null {
  const positiveWhole = (text: string) => /^\d+$/.test(text.trim()) && Number(text) >= 1;
  if (!positiveWhole(form.targetValue)) return "target";
  if (form.scheduleKind === "duration" && !positiveWhole(form.durationValue)) return "duration";
  if (form.scheduleKind === "deadline" && form.deadlineAt.trim() !== "" && deadlineFromDateValue(form.deadlineAt) === null)
    return "deadline";
  return null;
}

export function goalRequest(input: {
  form: GoalFormValues;
  goal: WritingGoal | null;
  projectId: Id;
  mode: DeskMode;
  target: DocumentNode | null;
  resetBaseline: boolean;
}): WritingGoalInput {
  const { form, mode } = input;
  const scheduleKind = (goalScheduleKinds as readonly string[]).includes(form.scheduleKind)
    ? (form.scheduleKind as WritingGoalInput["scheduleKind"])
    : "none";
  const unit = (goalDurationUnits as readonly string[]).includes(form.durationUnit)
    ? (form.durationUnit as "hours" | "days" | "weeks")
    : "days";
  const number = (text: string) => (text.trim() === "" ? 0 : Number(text));
  return {
    goalId: input.goal?.id ?? null,
    projectId: input.projectId,
    documentId: mode === "document" ? (input.target?.id ?? null) : null,
    scope: mode === "projectBrief" ? "project" : "document",
    metric: form.metric || "words",
    targetValue: number(form.targetValue),
    scheduleKind,
    durationValue: scheduleKind === "duration" ? number(form.durationValue) : null,
    durationUnit: scheduleKind === "duration" ? unit : null,
    deadlineAt: scheduleKind === "deadline" ? deadlineFromDateValue(form.deadlineAt) : null,
    resetBaseline: input.resetBaseline,
  };
}
