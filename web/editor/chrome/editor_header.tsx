// The editing view's header row: the open document's title (or the brief's heading) and the
// project language.
import { useTransition } from "react";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import { projectLanguageLabels, projectLanguages, type ProjectLanguage } from "@/cards/story_vocabulary";
import { cn } from "@/shell/ui";
import { DocumentTitleField } from "./document_title_field";

export interface EditorHeaderProps {
  className: string;
  brief: boolean;
  title: string;
  onRename(title: string): void | Promise<void>;
  projectLanguage?: string;
  detectedLanguage?: string;
  onProjectLanguageChange?: (language: string) => void | Promise<void>;
}

export function EditorHeader(props: EditorHeaderProps) {
  const { t } = useLingui();
  const [languagePending, startLanguageChange] = useTransition();
  return (
    <header className={cn("items-center justify-between gap-3 px-6 pt-4", props.className)}>
      {props.brief ? (
        <h1 className="text-lg font-semibold">
          <Trans>Project Brief</Trans>
        </h1>
      ) : (
        <DocumentTitleField title={props.title} onCommit={props.onRename} />
      )}
      <select
        aria-label={t`Project language`}
        className="h-8 rounded-md border border-border bg-background px-2 text-sm"
        value={props.projectLanguage ?? "auto"}
        disabled={!props.onProjectLanguageChange || languagePending}
        onChange={(event) => {
          const value = event.target.value;
          startLanguageChange(async () => {
            await props.onProjectLanguageChange?.(value);
          });
        }}
      >
        {projectLanguages.map((code) => (
          <option key={code} value={code}>
            {code === "auto"
              ? t`Detected (${t(projectLanguageLabels[(props.detectedLanguage ?? "auto") as ProjectLanguage] ?? msg`Autodetect`)})`
              : t(projectLanguageLabels[code])}
          </option>
        ))}
      </select>
    </header>
  );
}
