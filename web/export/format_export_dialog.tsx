// The export of a project, or of the selected documents, as Word, Markdown, HTML or an archive:
// the scope, then Download through the save dialog.
import { useLingui } from "@lingui/react/macro";
import { useEffect, useState } from "react";
import { Button } from "@/shell/ui/button";
import { Modal, ModalBody, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { defaultExportScope, exportedDocumentIds, ExportScopePicker, type ExportScope } from "./export_scope";
import { downloadFile } from "./routing";

export type FileFormat = "docx" | "markdown" | "html" | "archive";

export interface FormatExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  format: FileFormat;
  selectedDocumentIds: string[];
  buildUrl: (ids: string[]) => string;
}

export function FormatExportDialog({ open, onOpenChange, format, selectedDocumentIds, buildUrl }: FormatExportDialogProps) {
  const { t } = useLingui();
  const [scope, setScope] = useState<ExportScope>(() => defaultExportScope(selectedDocumentIds.length));
  const [busy, setBusy] = useState(false);
  // Each opening starts from the selection as it is now.
  useEffect(() => {
    if (open) setScope(defaultExportScope(selectedDocumentIds.length));
  }, [open, selectedDocumentIds.length]);

  const titles: Record<FileFormat, string> = { docx: t`DOCX`, markdown: t`Markdown`, html: t`HTML`, archive: t`ZIP` };
  const download = async () => {
    const effective = scope === "selection" && selectedDocumentIds.length === 0 ? "project" : scope;
    const url = buildUrl(exportedDocumentIds(effective, selectedDocumentIds));
    if (url === "#") return;
    setBusy(true);
    try {
      if (await downloadFile(url)) onOpenChange(false);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent className="max-w-md" data-format-export-dialog={format}>
        <ModalHeader>
          <p className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t`Export`}</p>
          <ModalTitle>{titles[format]}</ModalTitle>
          <ModalDescription>
            {format === "archive"
              ? t`An archive of the project as files — the format to keep somewhere of your own.`
              : t`Chapters in reading order, as one document.`}
          </ModalDescription>
        </ModalHeader>
        <ModalBody>
          <ExportScopePicker scope={scope} onScopeChange={setScope} selectionCount={selectedDocumentIds.length} />
        </ModalBody>
        <ModalFooter>
          <Button disabled={busy} onClick={() => void download()}>
            {t`Download`}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
