// The writing goal of the project, a document or a folder: its progress and the form that sets,
// updates, restarts or clears it.
import { Trans, useLingui } from "@lingui/react/macro";
import { useState, type FormEvent } from "react";
import type { DocumentNode, Project, WritingGoal } from "@/api/model";
import * as routes from "@/api/routes";
import { metricKinds, metricLabels, readingStats, textReadingStats, type ReadingStats } from "@/editor/document/text_metrics";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { Button } from "@/shell/ui/button";
import { FieldButton, FieldInput, FieldRow, FieldSelect } from "@/shell/ui/fields";
import { SectionLabel } from "@/shell/ui/rows";
import { goalProgress } from "@/workspace/goal_ring";
import { activeGoal, formatDeskNumber, projectStats, type DeskMode } from "./desk_model";
import {
  deadlineFromDateValue,
  formatDeadline,
  formatShortDate,
  goalFormProblem,
  goalRequest,
  initialGoalForm,
  metricValue,
  type GoalFormValues,
} from "./goal_model";
import { usePendingWrites } from "./desk_parts";

interface GoalViewProps {
  project: Project;
  mode: DeskMode;
  target: DocumentNode | null;
  stats?: ReadingStats;
  goalStats?: ReadingStats;
  onChanged: () => void | Promise<void>;
}

/** The desk's goal view: picks the goal and the figures it counts, and keys a fresh form per goal. */
export function GoalView({ project, mode, target, stats, goalStats, onChanged }: GoalViewProps) {
  const { t } = useLingui();
  if (mode === "document" && !target) return <p className="text-[13px] text-muted-foreground">{t`Select a document to set its goal.`}</p>;
  const goal = activeGoal(mode, project, target);
  const counted =
    mode === "projectBrief"
      ? projectStats(project)
      : (goalStats ?? stats ?? (target?.stats ? readingStats(target.stats) : textReadingStats("")));
  return (
    <GoalEditor
      key={`${mode}-${goal?.id ?? "new"}-${target?.id ?? project.id}`}
      goal={goal}
      project={project}
      document={target}
      mode={mode}
      stats={counted}
      onChanged={onChanged}
    />
  );
}

export interface GoalEditorProps {
  goal: WritingGoal | null;
  project: Project | null;
  document: DocumentNode | null;
  mode: DeskMode;
  stats: ReadingStats;
  onChanged: () => void | Promise<void>;
}

export function GoalEditor({ goal, project, document, mode, stats, onChanged }: GoalEditorProps) {
  const { t, i18n } = useLingui();
  const writes = usePendingWrites();
  const [form, setForm] = useState<GoalFormValues>(() => initialGoalForm(goal));
  const [problem, setProblem] = useState<string | null>(null);
  const set = (field: keyof GoalFormValues) => (event: { target: { value: string } }) => {
    setProblem(null);
    setForm((current) => ({ ...current, [field]: event.target.value }));
  };
  const heading = mode === "projectBrief" ? t`Project target` : document?.nodeKind === "folder" ? t`Folder target` : t`Document target`;
  const scope = mode === "projectBrief" ? "project" : "document";

  const submit = (resetBaseline: boolean) => {
    if (!project || (mode === "document" && !document)) return;
    const wrong = goalFormProblem(form);
    if (wrong) {
      setProblem(
        wrong === "target"
          ? t`The target must be a whole number of 1 or more.`
          : wrong === "duration"
            ? t`The amount must be a whole number of 1 or more.`
            : t`That is not a date.`,
      );
      return;
    }
    const request = goalRequest({ form, goal, projectId: project.id, mode, target: document, resetBaseline });
    void writes.run(async () => {
      try {
        await routes.saveWritingGoal(request);
        await onChanged();
      } catch (error) {
        console.error("Could not save the goal", error);
        reportSaveStatus("error", "project", t`Could not save the goal`);
        setForm(initialGoalForm(goal));
      }
    });
  };

  const clear = () => {
    if (!goal) return;
    void writes.run(async () => {
      try {
        await routes.deleteWritingGoal(goal.id);
        await onChanged();
      } catch (error) {
        console.error("Could not clear the goal", error);
        reportSaveStatus("error", "project", t`Could not clear the goal`);
      }
    });
  };

  const onSubmit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const submitter = (event.nativeEvent as SubmitEvent).submitter as HTMLButtonElement | null;
    submit(submitter?.value === "true");
  };
  const disabled = writes.pending || !project;
  const deadlinePassed = form.scheduleKind === "deadline" && isPast(form.deadlineAt);

  return (
    <div className="flex flex-col gap-3" data-testid="goal-editor">
      <div className="flex items-start justify-between">
        <div>
          <SectionLabel>
            <Trans>Writing goal</Trans>
          </SectionLabel>
          <div className="mt-1 font-heading text-[17px]">{heading}</div>
        </div>
        {goal && (
          <FieldButton tone="destructive" disabled={disabled} onClick={clear}>
            {t`Clear`}
          </FieldButton>
        )}
      </div>
      {goal ? (
        <GoalProgress goal={goal} stats={stats} locale={i18n.locale} />
      ) : (
        <p className="text-[12.5px] text-muted-foreground">{t`Set a target for the current ${scope}.`}</p>
      )}
      <form className="flex flex-col gap-1" onSubmit={onSubmit} noValidate>
        <FieldRow label={t`Target`}>
          <FieldInput
            name="targetValue"
            type="number"
            min={1}
            step={1}
            className="text-end"
            value={form.targetValue}
            onChange={set("targetValue")}
          />
        </FieldRow>
        <FieldRow label={t`Metric`}>
          <FieldSelect name="metric" value={form.metric} onChange={set("metric")}>
            {metricKinds.map((kind) => (
              <option key={kind} value={kind}>
                {t(metricLabels[kind])}
              </option>
            ))}
          </FieldSelect>
        </FieldRow>
        <FieldRow label={t`Time`}>
          <FieldSelect name="scheduleKind" value={form.scheduleKind} onChange={set("scheduleKind")}>
            <option value="none">{t`No time limit`}</option>
            <option value="duration">{t`Duration`}</option>
            <option value="deadline">{t`Deadline`}</option>
          </FieldSelect>
        </FieldRow>
        {form.scheduleKind === "duration" && (
          <>
            <FieldRow label={t`Amount`}>
              <FieldInput
                name="durationValue"
                type="number"
                min={1}
                step={1}
                className="text-end"
                value={form.durationValue}
                onChange={set("durationValue")}
              />
            </FieldRow>
            <FieldRow label={t`Unit`}>
              <FieldSelect name="durationUnit" value={form.durationUnit} onChange={set("durationUnit")}>
                <option value="hours">{t`Hours`}</option>
                <option value="days">{t`Days`}</option>
                <option value="weeks">{t`Weeks`}</option>
              </FieldSelect>
            </FieldRow>
          </>
        )}
        {form.scheduleKind === "deadline" && (
          <FieldRow label={t`Deadline`}>
            <FieldInput name="deadlineAt" type="date" className="text-end" value={form.deadlineAt} onChange={set("deadlineAt")} />
          </FieldRow>
        )}
        {deadlinePassed && <p className="px-2 text-[12px] text-amber-700 dark:text-amber-400">{t`That date has already passed.`}</p>}
        {problem && (
          <p role="alert" className="px-2 text-[12px] text-destructive">
            {problem}
          </p>
        )}
        <div className="mt-2 flex items-center justify-between gap-2">
          {goal ? (
            <FieldButton type="submit" name="resetBaseline" value="true" disabled={disabled}>
              {t`Reset start to now`}
            </FieldButton>
          ) : (
            <span />
          )}
          <Button type="submit" size="sm" name="resetBaseline" value="false" disabled={disabled}>
            {goal ? t`Update goal` : t`Set goal`}
          </Button>
        </div>
      </form>
    </div>
  );
}

function isPast(dateValue: string): boolean {
  const at = deadlineFromDateValue(dateValue);
  if (!at) return false;
  const today = new Date();
  return new Date(at).getTime() < new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime();
}

function GoalProgress({ goal, stats, locale }: { goal: WritingGoal; stats: ReadingStats; locale: string }) {
  const { t } = useLingui();
  const { progress, written } = goalProgress(goal, metricValue(stats, goal.metric));
  const metric = metricKinds.includes(goal.metric) ? t(metricLabels[goal.metric]) : t(metricLabels.words);
  const suffix = (() => {
    if (goal.scheduleKind === "duration" && goal.durationValue && goal.durationUnit) {
      const units = { hours: t`Hours`, days: t`Days`, weeks: t`Weeks` } as const;
      const unit = (units[goal.durationUnit] ?? goal.durationUnit).toLocaleLowerCase(locale);
      const every = ` · ${t`every ${goal.durationValue} ${unit}`}`;
      return goal.periodStartedAt ? `${every} · ${t`since ${formatShortDate(goal.periodStartedAt, locale)}`}` : every;
    }
    if (goal.scheduleKind === "deadline") {
      return goal.deadlineAt ? ` · ${t`by ${formatDeadline(goal.deadlineAt, locale)}`}` : "";
    }
    return "";
  })();
  return (
    <div className="flex flex-col gap-1.5" data-testid="goal-progress">
      <div className="flex items-center justify-between text-[13px]">
        <span>{metric}</span>
        <span className="tabular-nums">
          {formatDeskNumber(written)} / {formatDeskNumber(goal.targetValue)}
        </span>
      </div>
      <div
        className="h-2 overflow-hidden rounded-full bg-muted"
        role="progressbar"
        aria-valuenow={progress}
        aria-valuemin={0}
        aria-valuemax={100}
      >
        <div className="h-full rounded-full bg-primary" style={{ width: `${progress}%` }} />
      </div>
      <div className="text-[12px] text-muted-foreground">
        {t`${progress}% complete`}
        {suffix}
      </div>
      <div className="text-[11.5px] text-muted-foreground">
        {goal.scheduleKind === "duration"
          ? t`Starting line for this cycle: ${formatDeskNumber(goal.baselineValue)}`
          : t`Starting line: ${formatDeskNumber(goal.baselineValue)}`}
      </div>
    </div>
  );
}
