// The small progress ring of a writing goal, on project rows and tree folders.
import { ph } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import type { DocumentNode, Project, WritingGoal } from "@/api/model";
import { metricLabelsLower, sumDocumentMetrics } from "@/editor/document/text_metrics";
import { cn } from "@/shell/ui/cn";
import { folderMetrics, isFolder, isSystemDocument } from "./document_tree";

export function goalProgress(goal: Pick<WritingGoal, "baselineValue" | "targetValue">, current: number) {
  const written = Math.max(0, current - goal.baselineValue);
  const progress = Math.min(100, Math.round((written / Math.max(goal.targetValue, 1)) * 100));
  return { progress, written };
}

export const activeProjectGoal = (project: Project): WritingGoal | undefined =>
  project.writingGoals.find((goal) => goal.scope === "project" && goal.state === "active");

export const activeNodeGoal = (node: DocumentNode): WritingGoal | undefined =>
  node.writingGoals?.find((goal) => goal.scope === "document" && goal.state === "active");

export function projectGoalValue(project: Project, goal: WritingGoal): number {
  const counted = project.documents.filter((node) => node.status !== "material" && !isSystemDocument(node) && !isFolder(node));
  return sumDocumentMetrics(counted.map((node) => node.metrics))[goal.metric] ?? 0;
}

export function nodeGoalValue(nodes: readonly DocumentNode[], node: DocumentNode, goal: WritingGoal): number {
  const metrics = isFolder(node) ? folderMetrics(nodes, node.id) : node.metrics;
  return metrics?.[goal.metric] ?? 0;
}

export function GoalRing({
  goal,
  current,
  emptyLabel,
  onClick,
}: {
  goal: WritingGoal | undefined;
  current: number;
  emptyLabel: string;
  onClick: () => void;
}) {
  const { t } = useLingui();
  const { progress, written } = goal ? goalProgress(goal, current) : { progress: 0, written: 0 };
  const label = goal
    ? t`${progress}% · ${ph({ writtenValue: written })} of ${goal.targetValue} ${ph({ metricLabel: t(metricLabelsLower[goal.metric]) })} since this goal started`
    : emptyLabel;
  const colour = !goal ? "var(--muted-foreground)" : progress >= 100 ? "#10b981" : progress === 0 ? "#f97316" : "var(--primary)";
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={cn("grid size-5 shrink-0 place-items-center rounded-full", !goal && "opacity-40 hover:opacity-100")}
    >
      <span
        className="block size-3 rounded-full"
        style={{ background: `conic-gradient(${colour} ${progress * 3.6}deg, var(--border) 0deg)` }}
      />
    </button>
  );
}
