// The desk's small pieces: index rows, the back button of every view, the status and scan
// marks, and the counter of writes under way that disables the buttons while one runs.
import type { MessageDescriptor } from "@lingui/core";
import { useLingui } from "@lingui/react/macro";
import { ArrowLeftIcon } from "lucide-react";
import { useCallback, useState, type ReactNode } from "react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { deskBackTarget, type DeskMode, type DeskRoute } from "./desk_model";

export interface DeskDetailItem {
  value: ReactNode;
  label: ReactNode;
}

export interface DeskIndexRowProps {
  icon?: ReactNode;
  title: ReactNode;
  detail?: ReactNode;
  detailItems?: DeskDetailItem[];
  badge?: ReactNode;
  accentDetail?: boolean;
  framed?: boolean;
  disabled?: boolean;
  onClick?: () => void;
  testId?: string;
}

export function DeskIndexRow({
  icon,
  title,
  detail,
  detailItems,
  badge,
  accentDetail,
  framed,
  disabled,
  onClick,
  testId,
}: DeskIndexRowProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      aria-disabled={disabled || undefined}
      onClick={disabled ? undefined : onClick}
      className={cn(
        "flex w-full items-center gap-3 px-1 py-2.5 text-left transition-colors hover:bg-black/[.03] dark:hover:bg-white/[.04]",
        framed && "rounded-md ring-1 ring-teal-600/60",
        disabled && "cursor-not-allowed opacity-45 hover:bg-transparent",
      )}
    >
      {icon && <span className="shrink-0 text-muted-foreground">{icon}</span>}
      {detailItems ? (
        <>
          <span className="sr-only">{title}</span>
          <span className="flex flex-1 gap-6">
            {detailItems.map((item, index) => (
              <span key={index} className="flex flex-col">
                <span className="text-2xl font-semibold tabular-nums">{item.value}</span>
                <span className="text-[11px] text-muted-foreground">{item.label}</span>
              </span>
            ))}
          </span>
        </>
      ) : (
        <>
          <span className="min-w-0 flex-1 truncate text-[13px] font-medium">{title}</span>
          {detail !== undefined && (
            <span
              className={cn(
                "text-right text-[12px]",
                accentDetail ? "font-medium text-teal-600 dark:text-teal-400" : "text-muted-foreground",
              )}
            >
              {detail}
            </span>
          )}
        </>
      )}
      {badge}
    </button>
  );
}

/**
 * A select's options for one vocabulary. A stored value outside it (written by another version
 * of the app) comes first, so the select shows what is stored rather than the first choice.
 */
export function VocabularyOptions<T extends string>({
  value,
  values,
  labels,
}: {
  value: string;
  values: readonly T[];
  labels: Partial<Record<string, MessageDescriptor>> & Record<T, MessageDescriptor>;
}) {
  const { t } = useLingui();
  const storedLabel = Object.hasOwn(labels, value) ? labels[value] : undefined;
  return (
    <>
      {!(values as readonly string[]).includes(value) && <option value={value}>{storedLabel ? t(storedLabel) : value}</option>}
      {values.map((choice) => (
        <option key={choice} value={choice}>
          {t(labels[choice])}
        </option>
      ))}
    </>
  );
}

/** Fixed English, as the view titles it returns to are named in the app's own chrome. */
export function DeskBackButton({ route, mode, onBack }: { route: DeskRoute; mode: DeskMode; onBack: (route: DeskRoute) => void }) {
  const target = deskBackTarget(route);
  const label = target.view === "checklist" ? "Checklist" : mode === "projectBrief" ? "Project Brief" : "Editorial Desk";
  return (
    <Button variant="ghost" size="sm" className="-ml-2 mb-2 h-7 gap-1 px-2 text-[12px]" onClick={() => onBack(target)}>
      <ArrowLeftIcon className="size-3.5" />
      {label}
    </Button>
  );
}

const statusDots: Record<string, string> = {
  canon: "bg-teal-600",
  draft: "bg-stone-400",
  material: "border border-amber-500 bg-transparent",
};

export function DocumentStatusDot({ status }: { status: string }) {
  return <span aria-hidden className={cn("inline-block size-1.5 shrink-0 rounded-full", statusDots[status] ?? "bg-stone-400")} />;
}

const scanMarks: Record<string, string> = {
  fresh: "bg-teal-600",
  never_scanned: "bg-stone-400",
  outdated: "border border-amber-500 bg-transparent",
  empty: "bg-transparent",
};

export function ScanStateMark({ state }: { state: string }) {
  return <span aria-hidden className={cn("inline-block size-1.5 shrink-0", scanMarks[state] ?? "bg-stone-400")} />;
}

/**
 * Counts the desk's writes under way; `run` never rejects, so a caller handles the failure
 * inside the task it hands over.
 */
export function usePendingWrites() {
  const [pending, setPending] = useState(0);
  const run = useCallback(async (task: () => Promise<void>) => {
    setPending((count) => count + 1);
    try {
      await task();
    } finally {
      setPending((count) => count - 1);
    }
  }, []);
  return { pending: pending > 0, run };
}
