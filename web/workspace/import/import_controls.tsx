// The import menu of the Documents pane, the drop target that covers the window while files
// are dragged over it, and the dialog that explains a refused import.

import { FileUpIcon, XIcon } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { DocumentNode, Id, Project } from "@/api/model";
import { saveDocumentContent } from "@/api/routes";
import { isLocalId, isNetworkError, queuePendingSave } from "@/api/offline_store";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { errorText, invoke, isDesktopApp } from "@/shell/bridge";
import { Button } from "@/shell/ui/button";
import {
  AlertDialog,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/shell/ui/alert_dialog";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui/dropdown_menu";
import type { WorkspaceTree } from "../rest_facade";
import { unpackFolder } from "./folder_pack";
import { importFiles, type ImportContext, type ImportEntry, type ImportFailure } from "./import_runner";
import { importReader } from "./import_worker_client";

const accepted =
  ".md,.markdown,.mdown,.mkdn,.txt,.docx,.zip,text/markdown,text/plain,application/zip,application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const overlayLingerMs = 700;

/** The service's own words for a refused archive, else the status line. */
async function uploadArchive(file: Blob): Promise<{ projectId: Id; firstDocumentId: Id | null }> {
  const form = new FormData();
  form.append("file", file, (file as File).name ?? "archive.zip");
  const response = await fetch("/api/v1/import/archive", { method: "POST", body: form });
  const answer = (await response.json().catch(() => null)) as { projectId?: Id; firstDocumentId?: Id | null; error?: unknown } | null;
  if (!response.ok || !answer?.projectId) {
    const error = typeof answer?.error === "string" && answer.error.trim() ? answer.error : "Archive import failed";
    throw new Error(error);
  }
  return { projectId: answer.projectId, firstDocumentId: answer.firstDocumentId ?? null };
}

/**
 * A document is made, then given its text. Made on the device (the service out of reach), the
 * text waits beside it and goes up right after the document does.
 */
export function importedDocumentCreator(tree: WorkspaceTree): ImportContext["createDocument"] {
  return async ({ contentJson, contentText, ...node }) => {
    const id = await tree.createDocumentOrQueue(node);
    const save = { documentId: id, contentJson, contentText, expectedUpdatedAt: null };
    if (isLocalId(id)) {
      await tree.parkContentOfLocalDocument({ documentId: id, contentJson, contentText });
      return id;
    }
    try {
      await saveDocumentContent(save);
    } catch (error) {
      if (!isNetworkError(error) || !(await queuePendingSave(save))) throw error;
    }
    return id;
  };
}

interface ImportState {
  project: Project | null;
  selectedFolder: DocumentNode | null;
  tree: WorkspaceTree;
  onChanged(documentId: Id | null, projectId: Id, folderId: Id | null): Promise<void>;
  pending(operation: () => Promise<void>): Promise<void>;
}

export function useImport(state: ImportState) {
  const [failure, setFailure] = useState<ImportFailure | null>(null);
  const [overlay, setOverlay] = useState(false);
  const latest = useRef(state);
  latest.current = state;

  const run = useCallback(async (entries: ImportEntry[], keepRoot: boolean) => {
    setOverlay(false);
    const current = latest.current;
    const context: ImportContext = {
      project: current.project,
      selectedFolder: current.selectedFolder,
      createFolder: (input) => current.tree.createFolderOrQueue(input),
      createDocument: importedDocumentCreator(current.tree),
      uploadArchive,
      ...importReader(),
      onChanged: current.onChanged,
      pending: current.pending,
      report: (status, scope, message) => reportSaveStatus(status, scope, message),
      showError: (next) => {
        setOverlay(false);
        setFailure(next);
      },
      log: (text, error) => console.error(text, error),
    };
    await importFiles(entries, keepRoot, context);
  }, []);

  return { run, failure, show: setFailure, dismiss: () => setFailure(null), overlay, setOverlay };
}

export type ImportHandle = ReturnType<typeof useImport>;

const pickedEntries = (files: FileList | null): ImportEntry[] =>
  Array.from(files ?? [], (file) => ({ file, path: file.webkitRelativePath || file.name }));

/**
 * The web view of the desktop app cannot pick a folder for the page: the host asks with the
 * system's folder chooser and sends the folder's files. Null when the user cancelled.
 */
async function pickFolderInHost(): Promise<ImportEntry[] | null> {
  const packed = new Uint8Array(await invoke<ArrayBuffer>("pick_import_folder"));
  if (packed.length === 0) return null;
  return unpackFolder(packed).map(({ path, bytes }) => ({ file: new File([bytes as BlobPart], path.split("/").pop() ?? path), path }));
}

export function ImportMenu({ handle, disabled }: { handle: ImportHandle; disabled: boolean }) {
  const { t } = useLingui();
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const picked = (input: HTMLInputElement, keepRoot: boolean) => {
    const entries = pickedEntries(input.files);
    // Cleared at once, so that choosing the same file again is a change.
    input.value = "";
    void handle.run(entries, keepRoot);
  };
  const label = t`Import Markdown, DOCX, text, Ulysses text, folder, or ZIP`;
  const pickFolder = async () => {
    try {
      const entries = await pickFolderInHost();
      if (entries) await handle.run(entries, true);
    } catch (error) {
      console.error("Could not read import files", error);
      reportSaveStatus("error", "document", "Could not read import files");
      handle.show({ title: msg`Could not read files`, message: msg`Quorvel could not read the selected files.`, detail: errorText(error) });
    }
  };
  return (
    <>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button size="icon-sm" variant="outline" aria-label={label} title={label} disabled={disabled}>
            <FileUpIcon className="size-4" />
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start">
          <DropdownMenuItem onSelect={() => filesInput.current?.click()}>
            <Trans>Files or ZIP</Trans>
          </DropdownMenuItem>
          <DropdownMenuItem onSelect={() => (isDesktopApp ? void pickFolder() : folderInput.current?.click())}>
            <Trans>Folder</Trans>
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>
      <input
        ref={filesInput}
        type="file"
        multiple
        accept={accepted}
        hidden
        data-testid="import-files-input"
        onChange={(event) => picked(event.currentTarget, false)}
      />
      <input
        ref={folderInput}
        type="file"
        hidden
        data-testid="import-folder-input"
        {...{ webkitdirectory: "", directory: "" }}
        onChange={(event) => picked(event.currentTarget, true)}
      />
    </>
  );
}

/** Every file below a dropped directory, read batch by batch until a batch comes back empty. */
async function walkEntry(entry: FileSystemEntry, out: ImportEntry[]): Promise<void> {
  if (entry.isFile) {
    const file = await new Promise<File>((resolve, reject) => (entry as FileSystemFileEntry).file(resolve, reject));
    out.push({ file, path: entry.fullPath || file.name });
    return;
  }
  if (!entry.isDirectory) return;
  const reader = (entry as FileSystemDirectoryEntry).createReader();
  for (;;) {
    const batch = await new Promise<FileSystemEntry[]>((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await walkEntry(child, out);
  }
}

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");

/** The window-wide drop target: only a drag that carries files shows it. */
export function ImportDropTarget({ handle, enabled }: { handle: ImportHandle; enabled: boolean }) {
  const { setOverlay, run } = handle;
  useEffect(() => {
    if (!enabled) return;
    let timer = 0;
    const hide = () => {
      window.clearTimeout(timer);
      setOverlay(false);
    };
    const over = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = "copy";
      setOverlay(true);
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setOverlay(false), overlayLingerMs);
    };
    const leave = (event: DragEvent) => {
      if (event.clientX <= 0 || event.clientY <= 0 || event.clientX >= window.innerWidth || event.clientY >= window.innerHeight) hide();
    };
    const drop = async (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      hide();
      const transfer = event.dataTransfer;
      if (!transfer) return;
      const roots = Array.from(transfer.items ?? [])
        .map((item) => (item.kind === "file" ? item.webkitGetAsEntry?.() : null))
        .filter((entry): entry is FileSystemEntry => !!entry);
      const files = Array.from(transfer.files, (file) => ({ file, path: file.name }));
      const walked: ImportEntry[] = [];
      try {
        for (const root of roots) await walkEntry(root, walked);
      } catch (error) {
        console.error("Could not read the dropped folder", error);
      }
      if (walked.length > 0) await run(walked, true);
      else await run(files, false);
    };
    const key = (event: KeyboardEvent) => event.key === "Escape" && hide();
    const onDrop = (event: DragEvent) => void drop(event);
    window.addEventListener("dragenter", over);
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", onDrop);
    window.addEventListener("dragend", hide);
    window.addEventListener("keydown", key);
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("dragenter", over);
      window.removeEventListener("dragover", over);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", onDrop);
      window.removeEventListener("dragend", hide);
      window.removeEventListener("keydown", key);
    };
  }, [enabled, setOverlay, run]);

  if (!handle.overlay) return null;
  return (
    <div
      data-testid="import-drop-overlay"
      className="pointer-events-none fixed inset-0 z-50 flex items-center justify-center bg-teal-700/15 backdrop-blur-[1px]"
    >
      <div className="rounded-xl border-2 border-dashed border-teal-600 bg-background/95 px-8 py-6 text-base font-semibold text-teal-800 shadow-lg dark:text-teal-300">
        <Trans>Drop Markdown, DOCX, text, or ZIP to import</Trans>
      </div>
    </div>
  );
}

export function ImportErrorDialog({ handle }: { handle: ImportHandle }) {
  const { t } = useLingui();
  const failure = handle.failure;
  const texts = useMemo(() => failure && { title: t(failure.title), message: t(failure.message) }, [failure, t]);
  return (
    <AlertDialog open={!!failure} onOpenChange={(open) => !open && handle.dismiss()}>
      <AlertDialogContent>
        <button
          type="button"
          aria-label={t`Close import error`}
          onClick={handle.dismiss}
          className="absolute top-3 right-3 text-muted-foreground hover:text-foreground"
        >
          <XIcon className="size-4" />
        </button>
        <AlertDialogHeader>
          <AlertDialogTitle>{texts?.title}</AlertDialogTitle>
          <AlertDialogDescription>{texts?.message}</AlertDialogDescription>
        </AlertDialogHeader>
        {failure?.detail && (
          <pre className="max-h-48 overflow-auto rounded-md bg-muted p-3 text-xs whitespace-pre-wrap text-muted-foreground">
            {failure.detail}
          </pre>
        )}
        <AlertDialogFooter>
          <Button onClick={handle.dismiss}>
            <Trans>Try another file</Trans>
          </Button>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
