// Where the application menu's "PDF…" and "PDF preview" items and Ctrl+Shift+P reach the PDF
// dialog: the dialog stays mounted for the workspace's life, so its live preview follows the
// writing after the dialog is closed.
import { useEffect, useRef, useState } from "react";
import { PdfExportDialog } from "./pdf_export_dialog";

export function PdfExportLauncher({ projectId, selectedDocumentIds }: { projectId: string | null; selectedDocumentIds: string[] }) {
  const [open, setOpen] = useState(false);
  const [quickRequest, setQuickRequest] = useState(0);
  const [includeChildDocuments, setIncludeChildDocuments] = useState(true);
  const hasProject = useRef(false);
  hasProject.current = projectId !== null;

  useEffect(() => {
    const start = (format: unknown) => {
      if (!hasProject.current) return;
      if (format === "pdf") setOpen(true);
      if (format === "pdf-quick") setQuickRequest((count) => count + 1);
    };
    const onExport = (event: Event) => start((event as CustomEvent<{ format?: unknown }>).detail?.format);
    // In a text field too: the writer asks for a fresh look at the page wherever the caret is.
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || !event.shiftKey || event.key.toLowerCase() !== "p") return;
      event.preventDefault();
      start("pdf-quick");
    };
    window.addEventListener("quorvel:export", onExport);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("quorvel:export", onExport);
      window.removeEventListener("keydown", onKey);
    };
  }, []);

  return (
    <PdfExportDialog
      open={open}
      onOpenChange={setOpen}
      projectId={projectId}
      selectedDocumentIds={selectedDocumentIds}
      includeChildDocuments={includeChildDocuments}
      onIncludeChildDocumentsChange={setIncludeChildDocuments}
      quickRequest={quickRequest}
    />
  );
}
