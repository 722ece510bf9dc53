// The editor's column without an open document: the first steps of a new writer.
import { useTransition } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import { Button } from "@/shell/ui";

export interface EmptyStateProps {
  editorMode?: "document" | "projectBrief";
  onCreateProject?: () => Promise<void> | void;
  onExploreSample?: () => Promise<void> | void;
  onCreateDocument?: () => Promise<void> | void;
}

export function EmptyState(props: EmptyStateProps) {
  const { t } = useLingui();
  const [pending, start] = useTransition();
  const run = (action?: () => Promise<void> | void) => () =>
    start(async () => {
      await action?.();
    });
  return (
    <main data-writing-area className="flex flex-1 flex-col items-center justify-center gap-4 text-center">
      <div className="text-xs uppercase tracking-[0.3em] text-muted-foreground">Quorvel</div>
      <h1 className="text-3xl font-semibold">
        <Trans>Write quietly.</Trans>
      </h1>
      <p className="text-muted-foreground">
        {props.editorMode === "projectBrief" ? t`Preparing a place for the project brief.` : t`Create or select a document to begin.`}
      </p>
      <div className="flex flex-wrap items-center justify-center gap-2">
        {props.onCreateProject ? (
          <Button disabled={pending} onClick={run(props.onCreateProject)}>
            <Trans>Start a project</Trans>
          </Button>
        ) : null}
        {props.onExploreSample ? (
          <span className="flex items-center gap-2">
            <Button variant="accent" disabled={pending} onClick={run(props.onExploreSample)}>
              <Trans>Explore a sample project</Trans>
            </Button>
            <span className="hidden text-sm text-muted-foreground md:inline">
              ← <Trans>Or just ask Quorvel</Trans>
            </span>
          </span>
        ) : null}
        {props.onCreateDocument && !props.onCreateProject ? (
          <Button variant="outline" disabled={pending} onClick={run(props.onCreateDocument)}>
            <Trans>New document</Trans>
          </Button>
        ) : null}
      </div>
    </main>
  );
}
