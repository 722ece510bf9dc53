// The EPUB export: the title and author written into the book, the project's publishing
// details (saved on the project shortly after each edit) and a cover that stays on this device
// and travels only inside each export request.
import { Trans, useLingui } from "@lingui/react/macro";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { PublishingDetails } from "@/api/model";
import { saveProjectPublishing } from "@/api/routes";
import { Button } from "@/shell/ui/button";
import { FieldInput, FieldRow, FieldTextarea, StackedField } from "@/shell/ui/fields";
import { Modal, ModalBody, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { MIN_COVER_SHORT_SIDE, readEpubCover, removeEpubCover, saveEpubCover, type CoverProblem, type EpubCover } from "./epub_cover";
import { defaultExportScope, exportedDocumentIds, ExportScopePicker, type ExportScope } from "./export_scope";
import {
  filledPublishingFields as countFilledFields,
  hasIsbnChecksumError,
  parsePublishingDetails,
  sanitizePublishingDetails,
} from "./publishing";
import { downloadFile } from "./routing";

/** Edits are saved once the writer has stopped typing for this long. */
export const PUBLISHING_SAVE_MS = 700;

// What each project's details became in this page's life, ahead of the project list the
// workspace loaded: reopening the dialog shows what was typed, saved or not.
const keptDetails = new Map<string, PublishingDetails>();

/** Saves one project's details 700 ms after the last edit; `flush` saves at once and waits. */
export class PublishingSaver {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private pending: PublishingDetails | null = null;
  private last: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly projectId: string,
    private readonly save: (projectId: string, details: PublishingDetails) => Promise<unknown>,
  ) {}

  edit(details: PublishingDetails): void {
    this.pending = details;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.run(), PUBLISHING_SAVE_MS);
  }

  /** Sends a waiting edit now and waits for the last save; a failed save is not the caller's. */
  async flush(): Promise<void> {
    if (this.pending) this.run();
    await this.last.catch(() => undefined);
  }

  private run(): void {
    clearTimeout(this.timer);
    const details = this.pending;
    this.pending = null;
    if (!details) return;
    const previous = this.last.catch(() => undefined);
    // Saves go out in order, so an older one never lands after a newer one.
    this.last = previous.then(() =>
      this.save(this.projectId, details).catch((error: unknown) => {
        console.error("Could not save the publishing details", error);
      }),
    );
  }
}

interface Fields {
  title: string;
  author: string;
  isbn: string;
  publicationDate: string;
  publisher: string;
  seriesName: string;
  seriesIndex: string;
  description: string;
}

function fieldsOf(details: PublishingDetails, defaultTitle: string, defaultAuthor: string): Fields {
  return {
    title: details.title || defaultTitle,
    author: details.author || defaultAuthor,
    isbn: details.isbn ?? "",
    publicationDate: details.publicationDate ?? "",
    publisher: details.publisher ?? "",
    seriesName: details.seriesName ?? "",
    seriesIndex: details.seriesIndex === undefined ? "" : String(details.seriesIndex),
    description: details.description ?? "",
  };
}

function detailsOf(fields: Fields): PublishingDetails {
  return sanitizePublishingDetails({
    ...fields,
    seriesIndex: fields.seriesIndex === "" ? undefined : Number(fields.seriesIndex),
  });
}

/** The EPUB request's form; the cover goes as a file part of its own. */
export function epubExportForm(input: {
  projectId: string;
  title: string;
  author: string;
  includeChildren: boolean;
  documentIds: string[];
  cover: EpubCover | null;
}): FormData {
  const form = new FormData();
  form.set("projectId", input.projectId);
  form.set("title", input.title.trim());
  form.set("author", input.author.trim());
  form.set("includeChildren", input.includeChildren ? "true" : "false");
  if (input.documentIds.length > 0) form.set("documentIds", input.documentIds.join(","));
  if (input.cover) form.set("cover", new File([input.cover.bytes], input.cover.name, { type: input.cover.mediaType }));
  return form;
}

export interface EpubExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  projectId: string | null;
  defaultTitle: string;
  defaultAuthor: string;
  publishingJson: string;
  selectedDocumentIds: string[];
  includeChildDocuments: boolean;
}

export function EpubExportDialog(props: EpubExportDialogProps) {
  const { open, onOpenChange, projectId, selectedDocumentIds } = props;
  const { t } = useLingui();
  const [fields, setFields] = useState<Fields>(() => fieldsOf({}, "", ""));
  const [scope, setScope] = useState<ExportScope>("project");
  const [cover, setCover] = useState<EpubCover | null>(null);
  const [coverProblem, setCoverProblem] = useState<CoverProblem | null>(null);
  const [busy, setBusy] = useState(false);
  const saver = useMemo(() => (projectId ? new PublishingSaver(projectId, saveProjectPublishing) : null), [projectId]);
  const fileInput = useRef<HTMLInputElement>(null);

  // Each opening starts from what this page last knew of the project's details.
  const opening = useRef(props);
  opening.current = props;
  useEffect(() => {
    if (!open || !projectId) return;
    const { publishingJson, defaultTitle, defaultAuthor } = opening.current;
    setFields(fieldsOf(keptDetails.get(projectId) ?? parsePublishingDetails(publishingJson), defaultTitle, defaultAuthor));
    setScope(defaultExportScope(selectedDocumentIds.length));
    setCoverProblem(null);
    let current = true;
    void readEpubCover(projectId).then((stored) => current && setCover(stored));
    return () => {
      current = false;
    };
  }, [open, projectId, selectedDocumentIds.length]);

  const coverUrl = useMemo(() => (cover ? URL.createObjectURL(new Blob([cover.bytes], { type: cover.mediaType })) : null), [cover]);
  useEffect(() => () => void (coverUrl && URL.revokeObjectURL(coverUrl)), [coverUrl]);

  const edit = (field: keyof Fields, value: string) => {
    const next = { ...fields, [field]: field === "seriesIndex" ? value.replace(/\D/g, "") : value };
    setFields(next);
    if (!projectId || !saver) return;
    const details = detailsOf(next);
    keptDetails.set(projectId, details);
    saver.edit(details);
  };

  const chooseCover = async (file: File | undefined) => {
    if (!file || !projectId) return;
    const saved = await saveEpubCover(projectId, file);
    if (saved.ok) {
      setCover(saved.cover);
      setCoverProblem(null);
    } else setCoverProblem(saved.problem);
  };
  const dropCover = async () => {
    if (!projectId) return;
    await removeEpubCover(projectId);
    setCover(null);
    setCoverProblem(null);
  };

  const canDownload = Boolean(projectId) && fields.title.trim() !== "" && !busy;
  const download = async () => {
    if (!projectId || !canDownload) return;
    setBusy(true);
    try {
      // The book must carry what was typed a moment ago, and the project must hold it too.
      await saver?.flush();
      const effective = scope === "selection" && selectedDocumentIds.length === 0 ? "project" : scope;
      const form = epubExportForm({
        projectId,
        title: fields.title,
        author: fields.author,
        includeChildren: props.includeChildDocuments,
        documentIds: exportedDocumentIds(effective, selectedDocumentIds),
        cover,
      });
      const answer = await fetch("/api/export", { method: "POST", body: form });
      if (!answer.ok) throw new Error(`Export failed: ${answer.status}`);
      const url = URL.createObjectURL(await answer.blob());
      setTimeout(() => URL.revokeObjectURL(url), 10_000);
      if (await downloadFile(url, `${fields.title.trim() || "quorvel"}.epub`)) onOpenChange(false);
    } catch (error) {
      console.error("Could not export the EPUB", error);
      setCoverProblem(null);
    } finally {
      setBusy(false);
    }
  };
  const enterDownloads = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void download();
  };

  const details = detailsOf(fields);
  const filledPublishingFields = countFilledFields(details);
  const shortSide = cover ? Math.min(cover.width, cover.height) : 0;
  const problemText: Record<CoverProblem, string> = {
    type: t`PNG or JPEG only.`,
    size: t`Too heavy. Keep it under ${3} MB — a cover that size is already larger than it needs to be.`,
    unreadable: t`This file could not be read as an image.`,
  };

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent className="max-w-xl" data-epub-export-dialog>
        <ModalHeader>
          <p className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t`Export`}</p>
          <ModalTitle>{t`EPUB`}</ModalTitle>
          <ModalDescription>{t`The title and author are written into the file — they are what a reader sees on their shelf.`}</ModalDescription>
        </ModalHeader>
        <ModalBody className="flex flex-col gap-4">
          <ExportScopePicker scope={scope} onScopeChange={setScope} selectionCount={selectedDocumentIds.length} />
          <StackedField label={t`Title`}>
            <FieldInput
              autoFocus
              placeholder={t`Untitled`}
              value={fields.title}
              onChange={(event) => edit("title", event.target.value)}
              onKeyDown={enterDownloads}
            />
          </StackedField>
          <StackedField label={t`Author`}>
            <FieldInput
              placeholder={t`The name on the cover`}
              value={fields.author}
              onChange={(event) => edit("author", event.target.value)}
              onKeyDown={enterDownloads}
            />
          </StackedField>
          <details className="rounded-md border border-border px-2 py-1" data-publishing-details>
            <summary className="flex cursor-pointer items-center justify-between py-1 text-sm font-medium">
              <span>{t`Publishing details`}</span>
              <span className="text-xs font-normal text-muted-foreground">
                {filledPublishingFields > 0 ? t`${filledPublishingFields} filled` : t`None`}
              </span>
            </summary>
            <div className="flex flex-col gap-1 pb-2">
              <FieldRow label={t`ISBN`}>
                <FieldInput placeholder={t`978-…`} value={fields.isbn} onChange={(event) => edit("isbn", event.target.value)} />
              </FieldRow>
              <FieldRow label={t`Publication date`}>
                <FieldInput
                  placeholder={t`2026 or 2026-08-17`}
                  value={fields.publicationDate}
                  onChange={(event) => edit("publicationDate", event.target.value)}
                />
              </FieldRow>
              {fields.isbn.trim() !== "" && hasIsbnChecksumError(fields.isbn) && (
                <p className="px-2 text-xs text-amber-700 dark:text-amber-400" role="status">
                  {t`The check digit does not add up. It is saved and exported as typed — worth a second look against the one your publisher sent.`}
                </p>
              )}
              <FieldRow label={t`Publisher`}>
                <FieldInput
                  placeholder={t`Your name, or your imprint`}
                  value={fields.publisher}
                  onChange={(event) => edit("publisher", event.target.value)}
                />
              </FieldRow>
              <FieldRow label={t`Series`}>
                <FieldInput value={fields.seriesName} onChange={(event) => edit("seriesName", event.target.value)} />
              </FieldRow>
              <FieldRow label={t`Volume`}>
                <FieldInput inputMode="numeric" value={fields.seriesIndex} onChange={(event) => edit("seriesIndex", event.target.value)} />
              </FieldRow>
              <StackedField label={t`Back-cover text`}>
                <FieldTextarea rows={4} value={fields.description} onChange={(event) => edit("description", event.target.value)} />
              </StackedField>
              <p className="px-2 text-xs text-muted-foreground">
                {t`Saved on the project, so they follow the book. The ISBN becomes the identifier of the book inside the file; the stores ask for the sales blurb on their own form, so this one is read mainly by whoever opens the file directly.`}
              </p>
            </div>
          </details>
          <section className="flex flex-col gap-2" data-epub-cover>
            <p className="text-sm font-medium">{t`Cover`}</p>
            <div className="flex items-start gap-3">
              {coverUrl ? (
                <img src={coverUrl} alt={t`Cover`} className="h-32 w-auto rounded border border-border object-contain" />
              ) : (
                <div className="flex h-32 w-24 items-center justify-center rounded border border-dashed border-border text-xs text-muted-foreground">
                  {t`No cover`}
                </div>
              )}
              <div className="flex min-w-0 flex-col gap-2">
                <div className="flex gap-2">
                  <Button size="sm" variant="outline" onClick={() => fileInput.current?.click()}>
                    {cover ? t`Replace…` : t`Choose image…`}
                  </Button>
                  {cover && (
                    <Button size="sm" variant="ghost" onClick={() => void dropCover()}>
                      {t`Remove`}
                    </Button>
                  )}
                </div>
                <input
                  ref={fileInput}
                  type="file"
                  accept="image/png,image/jpeg"
                  className="hidden"
                  data-cover-input
                  onChange={(event) => {
                    void chooseCover(event.target.files?.[0]);
                    event.target.value = "";
                  }}
                />
                {cover && (
                  <p className="truncate text-xs text-muted-foreground">
                    {cover.name} · {cover.width}×{cover.height}
                  </p>
                )}
                {cover && shortSide < MIN_COVER_SHORT_SIDE && (
                  <p className="text-xs text-amber-700 dark:text-amber-400" role="status">
                    {t`Apple and Kobo ask for at least ${MIN_COVER_SHORT_SIDE} pixels on the shorter side. This one is smaller — the file still works, the stores may object.`}
                  </p>
                )}
                {coverProblem && (
                  <p className="text-xs text-destructive" role="alert">
                    {problemText[coverProblem]}
                  </p>
                )}
              </div>
            </div>
            <p className="text-xs text-muted-foreground">
              {t`The image is not uploaded: it stays in this browser, on this computer, and goes into the file each time you export. On another device, or after clearing your browsing data, choose it again. Because it is a copy, editing the picture on your disk does not change the one kept here — pick it again to update it.`}
            </p>
            <p className="text-xs text-muted-foreground">
              <Trans>
                This is the cover a reader sees opening the book. Apple Books and Kobo also ask for it separately when you publish; Kindle
                ignores it and uses the one you upload there. No cover to hand?{" "}
                <a className="underline" href="https://www.canva.com/create/book-covers/" target="_blank" rel="noreferrer">
                  Canva
                </a>{" "}
                and{" "}
                <a className="underline" href="https://reedsy.com/free-book-cover-creator" target="_blank" rel="noreferrer">
                  Reedsy
                </a>{" "}
                both make one for free.
              </Trans>
            </p>
          </section>
        </ModalBody>
        <ModalFooter>
          <Button disabled={!canDownload} onClick={() => void download()}>
            {t`Download`}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
