// The export button of the workspace and everything it opens. The button sits in the sidebar,
// which the writer may fold away; the dialogs, the application menu's "quorvel:export" events
// and Ctrl+Shift+P live in `ExportDialogs`, mounted for the workspace's whole life, so the
// menu bar works with the sidebar folded and the PDF's live preview outlives the dialog.
import { useLingui } from "@lingui/react/macro";
import { ArchiveIcon, Share2Icon } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { create } from "zustand";
import { Button } from "@/shell/ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/shell/ui/dropdown_menu";
import { DropboxSection } from "./dropbox_section";
import { EpubExportDialog } from "./epub_export_dialog";
import { buildArchiveExportUrl, buildExportUrl } from "./export_urls";
import { FormatExportDialog, type FileFormat } from "./format_export_dialog";
import { PdfExportDialog } from "./pdf_export_dialog";

export const exportTargets = ["pdf-quick", "pdf", "epub", "docx", "markdown", "html", "archive"] as const;
export type ExportTarget = (typeof exportTargets)[number];

export const isExportTarget = (value: unknown): value is ExportTarget =>
  typeof value === "string" && (exportTargets as readonly string[]).includes(value);

/** How long a chosen item waits for the menu to finish closing before its dialog opens. */
export const MENU_CLOSE_MS = 240;

interface ExportMenuState {
  /** Shared by every dialog of the menu; only the PDF dialog's scope picker changes it. */
  includeChildDocuments: boolean;
  /** The last target asked for, numbered so that asking twice opens twice. */
  request: { target: ExportTarget; serial: number } | null;
  setIncludeChildDocuments(include: boolean): void;
  ask(target: ExportTarget): void;
}

export const useExportMenuStore = create<ExportMenuState>()((set) => ({
  includeChildDocuments: true,
  request: null,
  setIncludeChildDocuments: (includeChildDocuments) => set({ includeChildDocuments }),
  ask: (target) => set((state) => ({ request: { target, serial: (state.request?.serial ?? 0) + 1 } })),
}));

const isMac = () => typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform || navigator.userAgent);

export interface ExportMenuProps {
  projectId: string | null;
  projectName: string;
  publishingJson: string;
  selectedDocumentIds: string[];
}

/** The export button, its menu of formats and the Dropbox section. */
export function ExportMenu({ projectId, selectedDocumentIds }: ExportMenuProps) {
  const { t } = useLingui();
  const ask = useExportMenuStore((state) => state.ask);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const choose = (target: ExportTarget) => {
    setOpen(false);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => ask(target), MENU_CLOSE_MS);
  };
  const items: [ExportTarget, string, ReactNode?][] = [
    ["pdf-quick", t`PDF preview`, <span className="ml-auto text-xs text-muted-foreground">{isMac() ? "⌘⇧P" : "Ctrl+Shift+P"}</span>],
    ["pdf", t`PDF...`],
    ["epub", t`EPUB...`],
    ["docx", t`DOCX...`],
    ["markdown", t`Markdown...`],
    ["html", t`HTML...`],
    ["archive", t`Archive (.zip)...`],
  ];
  const label = selectedDocumentIds.length > 0 ? t`Export selected documents` : t`Export full project archive`;

  return (
    <DropdownMenu open={open} onOpenChange={setOpen}>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="icon" disabled={!projectId} aria-label={t`Export`} title={label} data-export-menu>
          <Share2Icon className="size-4" />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent className="w-64">
        <DropdownMenuLabel>{t`Export`}</DropdownMenuLabel>
        <DropdownMenuSeparator />
        {items.map(([target, text, extra]) => (
          <DropdownMenuItem key={target} data-export-target={target} onSelect={() => choose(target)}>
            {target === "archive" && <ArchiveIcon />}
            {text}
            {extra}
          </DropdownMenuItem>
        ))}
        <DropboxSection open={open} projectId={projectId} />
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

export interface ExportDialogsProps {
  projectId: string | null;
  projectName: string;
  publishingJson: string;
  selectedDocumentIds: string[];
  /** The signed-in writer's full name, the EPUB's author until one is typed; "" when unknown. */
  defaultAuthor: string;
}

/** The dialogs of the export menu, and the two other ways of reaching them. */
export function ExportDialogs({ projectId, projectName, publishingJson, selectedDocumentIds, defaultAuthor }: ExportDialogsProps) {
  const { includeChildDocuments, setIncludeChildDocuments, request } = useExportMenuStore();
  const [pdfOpen, setPdfOpen] = useState(false);
  const [epubOpen, setEpubOpen] = useState(false);
  const [format, setFormat] = useState<FileFormat | null>(null);
  const [lastFormat, setLastFormat] = useState<FileFormat>("docx");
  const [quickRequest, setQuickRequest] = useState(0);
  const hasProject = useRef(false);
  hasProject.current = projectId !== null;

  const openTarget = useRef<(target: unknown) => void>(() => {});
  openTarget.current = (target) => {
    if (!hasProject.current || !isExportTarget(target)) return;
    if (target === "pdf-quick") setQuickRequest((count) => count + 1);
    else if (target === "pdf") setPdfOpen(true);
    else if (target === "epub") setEpubOpen(true);
    else {
      setLastFormat(target);
      setFormat(target);
    }
  };

  useEffect(() => {
    if (request) openTarget.current(request.target);
  }, [request]);

  useEffect(() => {
    const onExport = (event: Event) => openTarget.current((event as CustomEvent<{ format?: unknown }>).detail?.format);
    // In a text field too: the writer asks for a fresh look at the page wherever the caret is.
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || !event.shiftKey || event.key.toLowerCase() !== "p") return;
      event.preventDefault();
      openTarget.current("pdf-quick");
    };
    window.addEventListener("quorvel:export", onExport);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("quorvel:export", onExport);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  const shown = format ?? lastFormat;
  return (
    <>
      <PdfExportDialog
        open={pdfOpen}
        onOpenChange={setPdfOpen}
        projectId={projectId}
        selectedDocumentIds={selectedDocumentIds}
        includeChildDocuments={includeChildDocuments}
        onIncludeChildDocumentsChange={setIncludeChildDocuments}
        quickRequest={quickRequest}
      />
      <EpubExportDialog
        open={epubOpen}
        onOpenChange={setEpubOpen}
        projectId={projectId}
        defaultTitle={projectName}
        defaultAuthor={defaultAuthor}
        publishingJson={publishingJson}
        selectedDocumentIds={selectedDocumentIds}
        includeChildDocuments={includeChildDocuments}
      />
      <FormatExportDialog
        open={format !== null}
        onOpenChange={(open) => !open && setFormat(null)}
        format={shown}
        selectedDocumentIds={selectedDocumentIds}
        buildUrl={(ids) =>
          shown === "archive"
            ? buildArchiveExportUrl(projectId, ids, includeChildDocuments)
            : buildExportUrl(projectId, ids, shown, includeChildDocuments)
        }
      />
    </>
  );
}
