// The Trash: documents, folders and projects moved there, restored to where they were, deleted
// for good one by one, or all at once. The listing is the service's; every change refetches it
// and resyncs the workspace.

import { FileTextIcon, FolderIcon, PackageIcon, type LucideIcon } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { plural } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { Id, TrashListing } from "@/api/model";
import {
  deleteProjectForever,
  deleteTrashedDocument,
  emptyTrash,
  fetchTrash,
  restoreTrashedDocument,
  restoreTrashedProject,
} from "@/api/routes";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { useConfirm } from "@/shell/confirm";
import { Button } from "@/shell/ui/button";
import { Modal, ModalContent, ModalDescription, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { ScrollEdgeFade, useScrollEdges } from "@/shell/ui/scroll_edges";
import { deletedDays } from "./find_scope";

export function useTrash() {
  const [trash, setTrash] = useState<TrashListing | null>(null);
  const refetch = useCallback(async () => {
    try {
      setTrash(await fetchTrash());
    } catch (error) {
      console.error("Could not load Trash", error);
    }
  }, []);
  useEffect(() => {
    void refetch();
  }, [refetch]);
  return { trash, refetch };
}

export const trashCount = (trash: TrashListing | null) => (trash ? trash.documents.length + trash.projects.length : 0);

export function useDeletedAgoLabel() {
  const { t } = useLingui();
  return (time: string | Date | null | undefined) => {
    const days = deletedDays(time);
    if (days === null) return t`recently`;
    if (days <= 0) return t`today`;
    if (days === 1) return t`yesterday`;
    return t`${plural(days, { one: "# day ago", other: "# days ago" })}`;
  };
}

export interface TrashDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  trash: TrashListing | null;
  onRefetch(): Promise<void>;
  onWorkspaceChanged(): Promise<void>;
}

export function TrashDialog({ open, onOpenChange, trash, onRefetch, onWorkspaceChanged }: TrashDialogProps) {
  const { t } = useLingui();
  const confirm = useConfirm();
  const agoLabel = useDeletedAgoLabel();
  const [running, setRunning] = useState(false);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const edges = useScrollEdges(scroller);
  const total = trashCount(trash);

  const operate = async (saving: string, request: () => Promise<unknown>) => {
    setRunning(true);
    reportSaveStatus("saving", "project", saving);
    try {
      await request();
      await Promise.all([onRefetch(), onWorkspaceChanged()]);
      reportSaveStatus("saved", "project", t`Trash updated`);
    } catch (error) {
      console.error("Trash operation failed", error);
      reportSaveStatus("error", "project", t`Trash operation failed`);
    } finally {
      setRunning(false);
    }
  };

  const deleteForever = async (name: string, request: () => Promise<unknown>) => {
    const yes = await confirm({
      title: t`Delete "${name}" forever?`,
      description: t`This cannot be undone.`,
      confirmLabel: t`Delete forever`,
      destructive: true,
    });
    if (yes) await operate(t`Deleting forever...`, request);
  };

  const empty = async () => {
    const yes = await confirm({
      title: t`Empty the Trash?`,
      description: t`${plural(total, {
        one: "# item will be deleted forever. This cannot be undone.",
        other: "# items will be deleted forever. This cannot be undone.",
      })}`,
      confirmLabel: t`Empty Trash`,
      destructive: true,
    });
    if (yes) await operate(t`Emptying Trash...`, emptyTrash);
  };

  const row = (key: string, icon: LucideIcon, name: string, meta: string, restore: () => void, remove: () => void) => (
    <li key={key} className="flex items-center gap-3 py-2" data-testid={`trash-row-${key}`}>
      {(() => {
        const Icon = icon;
        return <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden />;
      })()}
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-medium">{name}</div>
        <div className="truncate text-xs text-muted-foreground">{meta}</div>
      </div>
      <Button size="sm" variant="outline" disabled={running} aria-label={t`Restore "${name}"`} onClick={restore}>
        <Trans>Restore</Trans>
      </Button>
      <Button size="sm" variant="destructive" disabled={running} aria-label={t`Delete "${name}" forever`} onClick={remove}>
        <Trans>Delete</Trans>
      </Button>
    </li>
  );

  const documentMeta = (item: TrashListing["documents"][number]) =>
    [
      item.projectName,
      item.itemsInside > 0 ? t`${plural(item.itemsInside, { one: "# item inside", other: "# items inside" })}` : null,
      agoLabel(item.deletedAt),
    ]
      .filter(Boolean)
      .join(" · ");

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent className="max-w-[560px]">
        <ModalHeader className="gap-1 p-6 pb-2">
          <span className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
            <Trans>Trash</Trans>
          </span>
          <ModalTitle>
            {total === 0 ? t`Nothing in the Trash` : t`${plural(total, { one: "# item deleted", other: "# items deleted" })}`}
          </ModalTitle>
          <ModalDescription>
            <Trans>
              They stay for 30 days, then they are deleted forever. Trashed items are invisible to the AI, exports, and backups.
            </Trans>
          </ModalDescription>
        </ModalHeader>
        {total === 0 ? (
          <p className="px-6 pb-6 text-sm text-muted-foreground">
            <Trans>Deleted chapters and projects wait here before they go for good.</Trans>
          </p>
        ) : (
          <>
            <div ref={setScroller} className="relative min-h-0 flex-1 overflow-y-auto px-6">
              <ScrollEdgeFade edge="top" visible={edges.top} />
              <ul className="divide-y divide-border">
                {trash!.projects.map((item) =>
                  row(
                    item.id,
                    PackageIcon,
                    item.name,
                    t`Project · ${agoLabel(item.deletedAt)}`,
                    () => void operate(t`Restoring project...`, () => restoreTrashedProject(item.id)),
                    () => void deleteForever(item.name, () => deleteProjectForever(item.id)),
                  ),
                )}
                {trash!.documents.map((item) =>
                  row(
                    item.id,
                    item.nodeKind === "folder" ? FolderIcon : FileTextIcon,
                    item.title,
                    documentMeta(item),
                    () => void operate(t`Restoring...`, () => restoreTrashedDocument(item.id as Id)),
                    () => void deleteForever(item.title, () => deleteTrashedDocument(item.id)),
                  ),
                )}
              </ul>
              <ScrollEdgeFade edge="bottom" visible={edges.bottom} />
            </div>
            <footer className="flex items-center justify-between gap-3 border-t border-border px-6 py-3 text-xs text-muted-foreground">
              <Trans>Restoring puts an item back where it was.</Trans>
              <Button size="sm" variant="destructive" disabled={running} onClick={() => void empty()}>
                <Trans>Empty Trash</Trans>
              </Button>
            </footer>
          </>
        )}
      </ModalContent>
    </Modal>
  );
}
