// The editor footer's versions menu and the side panel that previews one version.
import { History } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import type { DocumentVersion, DocumentVersionEntry, DocumentVersionList, Id } from "@/api/model";
import { createDocumentVersion, fetchDocumentVersion, fetchDocumentVersions, restoreDocumentVersion } from "@/api/routes";
import { useConfirm, usePrompt } from "@/shell/confirm";
import {
  Badge,
  Button,
  cn,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  Sheet,
  SheetContent,
  SheetDescription,
  SheetHeader,
  SheetTitle,
} from "@/shell/ui";
import { reportSaveStatus } from "./save_status";
import { countGraphemes, countWords } from "../document/text_metrics";
import {
  createVersion,
  restoreVersion,
  shownVersionCount,
  versionBadge,
  versionMarkdown,
  versionPreviewDelayMs,
  versionsListed,
  versionTitle,
} from "./versions";

const log = (message: string, error: unknown) => console.warn(message, error);

function when(value: string | Date): string {
  return new Date(value).toLocaleString(undefined, { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" });
}

export interface VersionsMenuProps {
  documentId: Id;
  documentVersionCount?: number | null;
  /** Lets the autosave ask for the list again after an automatic version. */
  refreshRef: { current: () => Promise<void> };
  cancelAutosave(): void;
  /** Shows the restored content and takes it as the saved state. */
  onRestored(version: DocumentVersion, updatedAt: Date | null): void;
  onChanged?(): Promise<void>;
  /** Whether a version preview is open (the editor offers no split meanwhile). */
  onPreviewChange?(open: boolean): void;
}

export function VersionsMenu(props: VersionsMenuProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const prompt = usePrompt();
  const { documentId } = props;
  const [list, setList] = useState<DocumentVersionList | null>(null);
  const [previewId, setPreviewId] = useState<Id | null>(null);
  const [preview, setPreview] = useState<DocumentVersion | null>(null);
  const [running, setRunning] = useState(false);
  const choice = useRef<ReturnType<typeof setTimeout> | null>(null);
  const shownId = useRef<Id | null>(null);
  const latest = useRef(props);
  latest.current = props;

  const refresh = useCallback(async () => {
    try {
      const next = await fetchDocumentVersions(documentId);
      setList(next);
    } catch (error) {
      // The list stays as it was.
      log("Could not read the versions", error);
    }
  }, [documentId]);
  props.refreshRef.current = refresh;

  useEffect(() => {
    setList(null);
    void refresh();
  }, [refresh]);

  const closePreview = useCallback(() => {
    if (choice.current) clearTimeout(choice.current);
    shownId.current = null;
    setPreviewId(null);
    setPreview(null);
    latest.current.onPreviewChange?.(false);
  }, []);
  useEffect(() => closePreview, [documentId, closePreview]);

  const choose = (entry: DocumentVersionEntry) => {
    // A newer choice within the delay replaces the earlier one.
    if (choice.current) clearTimeout(choice.current);
    choice.current = setTimeout(() => {
      choice.current = null;
      shownId.current = entry.id;
      setPreviewId(entry.id);
      setPreview(null);
      latest.current.onPreviewChange?.(true);
      fetchDocumentVersion(entry.id).then(
        (version) => {
          if (shownId.current === entry.id) setPreview(version);
        },
        (error) => log("Could not read the version", error),
      );
    }, versionPreviewDelayMs);
  };

  const deps = { report: reportSaveStatus, log, refresh };
  const create = async () => {
    const summary = await prompt({ title: t`Create version`, placeholder: t`Version note (optional)` });
    setRunning(true);
    await createVersion({ ...deps, create: createDocumentVersion }, documentId, summary);
    setRunning(false);
  };
  const restore = async (version: DocumentVersion) => {
    const ok = await confirm({
      title: "Restore this version?",
      description: "Quorvel saves the current document as a version first.",
      confirmLabel: "Restore",
    });
    if (!ok) return;
    setRunning(true);
    await restoreVersion(
      {
        ...deps,
        cancelAutosave: () => latest.current.cancelAutosave(),
        restore: restoreDocumentVersion,
        show: (shown, updatedAt) => latest.current.onRestored(shown, updatedAt),
        closePreview,
        onChanged: latest.current.onChanged,
      },
      version,
    );
    setRunning(false);
  };

  const count = shownVersionCount(list, props.documentVersionCount);
  const disabled = running;
  const listed = (list?.versions ?? []).slice(0, versionsListed);
  const entry = list?.versions.find((v) => v.id === previewId) ?? preview;
  const title = (v: Pick<DocumentVersionEntry, "kind" | "summary">) => {
    const named = versionTitle(v);
    return "message" in named ? t(named.message) : named.text;
  };

  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="ghost" size="sm" disabled={disabled}>
            <History aria-hidden />
            <Trans>Versions</Trans>
            <span className="text-muted-foreground tabular-nums">{count}</span>
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent
          align="end"
          className="w-80"
          // The menu hands the focus back to its button as it leaves; when a version was chosen
          // the preview opens meanwhile, and that focus landing outside it would close it again.
          onCloseAutoFocus={(event) => {
            if (choice.current || shownId.current) event.preventDefault();
          }}
        >
          <DropdownMenuItem onSelect={() => void create()}>
            <Trans>Create version</Trans>
          </DropdownMenuItem>
          <DropdownMenuSeparator />
          <DropdownMenuLabel>
            <Trans>Version history</Trans>
          </DropdownMenuLabel>
          {count === 0 ? (
            <DropdownMenuItem disabled>
              <Trans>No saved versions yet</Trans>
            </DropdownMenuItem>
          ) : (
            listed.map((v) => {
              const badge = versionBadge(v.kind);
              return (
                <DropdownMenuItem key={v.id} onSelect={() => choose(v)} className="flex-col items-start gap-0.5">
                  <span className="flex w-full items-center gap-2">
                    <span className="truncate">{title(v)}</span>
                    {badge ? (
                      <Badge
                        variant="outline"
                        className={cn(badge.tone === "amber" && "border-amber-500/40 text-amber-700 dark:text-amber-300")}
                      >
                        {t(badge.label)}
                      </Badge>
                    ) : null}
                  </span>
                  <span className="text-xs text-muted-foreground">{t`${when(v.createdAt)} · ${v.wordCount.toLocaleString()} words`}</span>
                </DropdownMenuItem>
              );
            })
          )}
        </DropdownMenuContent>
      </DropdownMenu>
      <Sheet open={previewId !== null} onOpenChange={(open) => (open ? undefined : closePreview())}>
        <SheetContent side="right" className="w-[32rem] sm:max-w-[32rem]" data-version-preview>
          {entry ? (
            <>
              <SheetHeader>
                <SheetTitle>{title(entry)}</SheetTitle>
                <SheetDescription>
                  {entry.kind === "auto" ? t`Automatic version · ` : null}
                  {entry.kind === "agent" ? t`The text as it stood before an assistant wrote through the connector · ` : null}
                  {preview
                    ? t`${when(entry.createdAt)} · ${countWords(preview.contentText).toLocaleString()} words · ${countGraphemes(preview.contentText.trim()).toLocaleString()} chars`
                    : t`${when(entry.createdAt)} · ${entry.wordCount.toLocaleString()} words`}
                </SheetDescription>
              </SheetHeader>
              <div className="flex gap-2 px-4">
                <Button
                  variant="outline"
                  size="sm"
                  disabled={!preview}
                  onClick={() =>
                    preview && void navigator.clipboard.writeText(versionMarkdown(preview)).catch((error) => log("Could not copy", error))
                  }
                >
                  <Trans>Copy markup</Trans>
                </Button>
                <Button size="sm" disabled={!preview || disabled} onClick={() => preview && void restore(preview)}>
                  <Trans>Restore version</Trans>
                </Button>
              </div>
              <textarea
                readOnly
                className="mx-4 mb-4 min-h-0 flex-1 resize-none rounded-md border border-border bg-muted/30 p-3 font-mono text-xs"
                value={preview ? versionMarkdown(preview) : ""}
              />
            </>
          ) : null}
        </SheetContent>
      </Sheet>
    </>
  );
}
