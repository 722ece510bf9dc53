// What an export covers: the whole project or the documents selected in the sidebar.
import { useLingui } from "@lingui/react/macro";
import { CheckIcon } from "lucide-react";
import { cn } from "@/shell/ui/cn";

export type ExportScope = "project" | "selection";

export const defaultExportScope = (selectionCount: number): ExportScope => (selectionCount > 0 ? "selection" : "project");

/** The ids to export: none for the whole project; a chosen selection that is empty counts as the project. */
export function exportedDocumentIds(scope: ExportScope, selectedDocumentIds: readonly string[]): string[] {
  return scope === "selection" ? [...selectedDocumentIds] : [];
}

export function ExportScopePicker({
  scope,
  onScopeChange,
  selectionCount,
  includeChildDocuments,
  onIncludeChildDocumentsChange,
}: {
  scope: ExportScope;
  onScopeChange: (scope: ExportScope) => void;
  selectionCount: number;
  includeChildDocuments?: boolean;
  onIncludeChildDocumentsChange?: (include: boolean) => void;
}) {
  const { t } = useLingui();
  const effective = scope === "selection" && selectionCount === 0 ? "project" : scope;
  const option = (value: ExportScope, label: string, hint: string, disabled = false) => (
    <button
      type="button"
      role="radio"
      aria-checked={effective === value}
      disabled={disabled}
      onClick={() => onScopeChange(value)}
      className={cn(
        "flex w-full items-center gap-3 rounded-md border px-3 py-2 text-left transition-colors disabled:opacity-50",
        effective === value ? "border-teal-600/50 bg-teal-600/5" : "border-border hover:bg-black/[.03] dark:hover:bg-white/[.04]",
      )}
    >
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="text-sm font-medium">{label}</span>
        <span className="text-xs text-muted-foreground">{hint}</span>
      </span>
      {effective === value && <CheckIcon aria-hidden className="size-4 text-teal-600" />}
    </button>
  );
  return (
    <fieldset className="flex flex-col gap-2" role="radiogroup">
      <legend className="mb-2 text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t`What to export`}</legend>
      {option("project", t`Whole project`, t`Every chapter, in reading order`)}
      {option(
        "selection",
        t`Selected documents`,
        selectionCount > 0 ? t`${selectionCount} selected` : t`Nothing selected yet`,
        selectionCount === 0,
      )}
      {effective === "selection" && onIncludeChildDocumentsChange && (
        <label className="flex items-center gap-2 px-1 text-sm">
          <input
            type="checkbox"
            checked={includeChildDocuments ?? false}
            onChange={(event) => onIncludeChildDocumentsChange(event.target.checked)}
          />
          {t`Include documents nested under the selection`}
        </label>
      )}
    </fieldset>
  );
}
