// The PDF dialog: what to export, the preset and its customisations, the page numbers, and
// Generate, which opens the result in the preview window and keeps that window current.
import { useLingui } from "@lingui/react/macro";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "@/shell/bridge";
import { Button } from "@/shell/ui/button";
import { FieldButton, FieldInput, FieldRow, FieldSelect } from "@/shell/ui/fields";
import { Modal, ModalBody, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { effectiveEditableStyle, type EditableHeading, type EditableStyle } from "./editable_style";
import { useExportPreferencesStore } from "./export_preferences";
import { readStylesheet, stylesheetLabel, useExportStylesheetStore } from "./export_stylesheet";
import { defaultExportScope, exportedDocumentIds, ExportScopePicker, type ExportScope } from "./export_scope";
import { useLivePreview, type Composition } from "./live_preview";
import { buildPdfExportRequest } from "./manuscript";
import { buildStarterStylesheet, parsePageRules, type PageRules } from "./page_rules";
import { exportPdf } from "./pdf_export";
import {
  defaultPdfStyleId,
  headingLevels,
  pdfStylePresets,
  textAlignOptions,
  type HeadingLevel,
  type PageNumberPlacement,
  type PdfStyleId,
  type PrintStylesheet,
} from "./pdf_style";
import { openPreviewWindow, updatePreviewWindow, writePreviewName } from "./preview/preview_window";
import { StylesheetPanel } from "./stylesheet_panel";

/** The stylesheet the writer chose for print, from the stylesheet chooser; null for none. */
export interface StylesheetChoice {
  name: string;
  base: PrintStylesheet["base"];
  read(): Promise<string>;
}

export interface PdfExportDialogProps {
  open: boolean;
  projectId: string | null;
  selectedDocumentIds: string[];
  includeChildDocuments: boolean;
  onIncludeChildDocumentsChange: (include: boolean) => void;
  onOpenChange: (open: boolean) => void;
  /** Each change to a non-zero value runs a quick export, without the dialog. */
  quickRequest: number;
}

/** The dialog always prints A4: it offers no paper size. */
const PAGE_SIZE = "a4";

/** Settings that change the PDF, as one text: the live preview composes again when it changes. */
export function pdfSettingsKey(input: {
  styleId: string;
  pageNumbers: string;
  showFirstPageNumber: boolean;
  includeChildDocuments: boolean;
  customisation: EditableStyle | null;
  stylesheet: { name: string; base: string } | null;
}): string {
  return JSON.stringify([
    input.styleId,
    input.pageNumbers,
    input.showFirstPageNumber,
    input.includeChildDocuments,
    input.customisation,
    input.stylesheet?.name ?? null,
    input.stylesheet?.base ?? null,
  ]);
}

/**
 * The page rules of the chosen stylesheet while the dialog is open, read again whenever the
 * window gains focus (the writer may have edited the file in an outside editor); null when
 * there is none or it cannot be read.
 */
function useStylesheetPageRules(name: string | null): PageRules | null {
  const [rules, setRules] = useState<PageRules | null>(null);
  useEffect(() => {
    if (name === null) {
      setRules(null);
      return;
    }
    let current = true;
    const read = () =>
      readStylesheet(name).then(
        (css) => current && setRules(parsePageRules(css)),
        () => current && setRules(null),
      );
    void read();
    window.addEventListener("focus", read);
    return () => {
      current = false;
      window.removeEventListener("focus", read);
    };
  }, [name]);
  return rules;
}

const alignLabel = (value: string) => value.charAt(0).toUpperCase() + value.slice(1).replace(/-/g, " ");

export function PdfExportDialog({
  open,
  projectId,
  selectedDocumentIds,
  includeChildDocuments,
  onIncludeChildDocumentsChange,
  onOpenChange,
  quickRequest,
}: PdfExportDialogProps) {
  const { t } = useLingui();
  const preferences = useExportPreferencesStore();
  const styleId: PdfStyleId = preferences.pdfStyleId ?? defaultPdfStyleId;
  const pageNumbers: PageNumberPlacement = preferences.pdfPageNumbers ?? "footer-center";
  const showFirstPageNumber = preferences.pdfShowFirstPageNumber ?? false;
  const customisation = preferences.pdfStyles[styleId] ?? null;
  const style = useMemo(() => effectiveEditableStyle(styleId, customisation), [styleId, customisation]);
  const chosen = useExportStylesheetStore();
  const stylesheet = useMemo<StylesheetChoice | null>(
    () => (chosen.stylesheet ? { name: chosen.stylesheet, base: chosen.base, read: () => readStylesheet(chosen.stylesheet!) } : null),
    [chosen.stylesheet, chosen.base],
  );
  const pageRules = useStylesheetPageRules(open ? (stylesheet?.name ?? null) : null);

  const [chosenScope, setScope] = useState<ExportScope>(() => defaultExportScope(selectedDocumentIds.length));
  const scope: ExportScope = chosenScope === "selection" && selectedDocumentIds.length === 0 ? "project" : chosenScope;
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [error, setError] = useState<string | null>(null);
  const [quickRunning, setQuickRunning] = useState(false);
  const lastIds = useRef<string[]>([]);

  const compose = useCallback(
    async (documentIds: string[]): Promise<Composition & { filename: string }> => {
      const css = stylesheet ? await stylesheet.read() : null;
      const request = buildPdfExportRequest({
        projectId: projectId ?? "",
        selectedDocumentIds: documentIds,
        styleId,
        pageSize: PAGE_SIZE,
        pageNumbers,
        showFirstPageNumber,
        includeChildDocuments,
        styleOverride: customisation ? style : null,
      });
      const printStylesheet = stylesheet && css !== null ? { css, base: stylesheet.base } : null;
      const { blob, filename } = await exportPdf(request, style.typography.fontFamily, printStylesheet);
      return { blob, filename, css };
    },
    [projectId, styleId, pageNumbers, showFirstPageNumber, includeChildDocuments, customisation, style, stylesheet],
  );

  // The host prints one document at a time (a second print fails while the first runs), so a
  // Generate and a live recomposition that meet wait for each other instead.
  const printing = useRef<Promise<unknown>>(Promise.resolve());
  const inTurn = <T,>(task: () => Promise<T>): Promise<T> => {
    const run = printing.current.then(task, task);
    printing.current = run.catch(() => undefined);
    return run;
  };

  const settingsKey = pdfSettingsKey({ styleId, pageNumbers, showFirstPageNumber, includeChildDocuments, customisation, stylesheet });
  const livePreview = useLivePreview({
    compose: () => inTurn(() => compose(lastIds.current)),
    settingsKey,
    stylesheet: stylesheet?.name ?? null,
  });

  const generate = async (quick: boolean) => {
    if (!projectId || busyRef.current) return;
    const ids = quick ? [...selectedDocumentIds] : exportedDocumentIds(scope, selectedDocumentIds);
    busyRef.current = true;
    setBusy(true);
    setQuickRunning(quick);
    setError(null);
    try {
      const result = await inTurn(() => compose(ids));
      writePreviewName(result.filename);
      lastIds.current = ids;
      const updated = livePreview.live && (await updatePreviewWindow(result.blob, { focus: true, name: result.filename }));
      if (!updated) await openPreviewWindow(result.blob, result.filename);
      livePreview.begin(result.css);
    } catch (failure) {
      setError(errorText(failure) || "The export failed.");
      if (quick) onOpenChange(true);
    } finally {
      busyRef.current = false;
      setBusy(false);
      setQuickRunning(false);
    }
  };
  const generateRef = useRef(generate);
  generateRef.current = generate;

  useEffect(() => {
    if (quickRequest !== 0) void generateRef.current(true);
  }, [quickRequest]);

  const edit = (change: (style: EditableStyle) => void) => {
    const next = structuredClone(style);
    change(next);
    preferences.setPdfStyle(styleId, next);
  };
  const [level, setLevel] = useState<HeadingLevel>("h3");
  const heading = style.headings[level];
  const editHeading = <K extends keyof EditableHeading>(key: K, value: EditableHeading[K]) =>
    edit((next) => {
      next.headings[level][key] = value;
    });
  const stylesheetName = stylesheet ? stylesheetLabel(stylesheet.name) : "";
  const showPreset = !stylesheet || stylesheet.base === "preset";
  const canGenerate = Boolean(projectId) && !busy && (scope === "project" || selectedDocumentIds.length > 0);

  const text = (label: string, value: string, onChange: (value: string) => void) => (
    <FieldRow label={label}>
      <FieldInput className="text-end" value={value} onChange={(event) => onChange(event.target.value)} />
    </FieldRow>
  );
  const check = (label: string, checked: boolean, onChange: (checked: boolean) => void) => (
    <FieldRow label={label} wideLabel>
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
    </FieldRow>
  );
  const choice = <V extends string>(label: string, value: V, options: readonly (readonly [V, string])[], onChange: (value: V) => void) => (
    <FieldRow label={label}>
      <FieldSelect value={value} onChange={(event) => onChange(event.target.value as V)}>
        {options.map(([option, name]) => (
          <option key={option} value={option}>
            {name}
          </option>
        ))}
      </FieldSelect>
    </FieldRow>
  );
  const alignOptions = textAlignOptions.map((value) => [value, alignLabel(value)] as const);

  return (
    <>
      <Modal open={open} onOpenChange={onOpenChange}>
        <ModalContent className="max-w-xl" data-pdf-export-dialog>
          <ModalHeader>
            <p className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">{t`Export`}</p>
            <ModalTitle>{t`PDF`}</ModalTitle>
            <ModalDescription>{t`A presentable PDF, laid out for reading rather than editing.`}</ModalDescription>
          </ModalHeader>
          <ModalBody className="flex flex-col gap-5">
            <ExportScopePicker
              scope={scope}
              onScopeChange={setScope}
              selectionCount={selectedDocumentIds.length}
              includeChildDocuments={includeChildDocuments}
              onIncludeChildDocumentsChange={onIncludeChildDocumentsChange}
            />
            <p className="text-xs text-muted-foreground">{t`Titles are not added automatically; include front matter as real documents.`}</p>
            <StylesheetPanel
              open={open}
              presetName={pdfStylePresets.find((preset) => preset.id === styleId)?.name ?? styleId}
              starter={(kind) =>
                buildStarterStylesheet(kind, {
                  styleId,
                  pageSize: PAGE_SIZE,
                  pageNumbers,
                  showFirstPageNumber,
                  styleOverride: customisation ? style : null,
                })
              }
            />
            {showPreset && (
              <section className="flex flex-col gap-1">
                {choice(
                  t`Preset`,
                  styleId,
                  pdfStylePresets.map((preset) => [preset.id as PdfStyleId, preset.name] as const),
                  preferences.setPdfStyleId,
                )}
                <details className="rounded-md border border-border px-2 py-1" data-customize-style>
                  <summary className="cursor-pointer py-1 text-sm font-medium">{t`Customize style`}</summary>
                  <div className="flex flex-col gap-1 pb-2">
                    <div className="flex items-center justify-between gap-2 px-2 py-1">
                      <p className="text-xs text-muted-foreground">{t`Saved to your account, separately for each preset.`}</p>
                      <FieldButton disabled={!customisation} onClick={() => preferences.forgetPdfStyle(styleId)}>
                        {t`Reset`}
                      </FieldButton>
                    </div>
                    <h4 className="px-2 pt-2 text-xs font-semibold text-muted-foreground uppercase">{t`Typography`}</h4>
                    {text(t`Font family`, style.typography.fontFamily, (v) => edit((s) => void (s.typography.fontFamily = v)))}
                    {text(t`Font size`, style.typography.fontSize, (v) => edit((s) => void (s.typography.fontSize = v)))}
                    {text(t`Line height`, style.typography.lineHeight, (v) => edit((s) => void (s.typography.lineHeight = v)))}
                    {choice(t`Text align`, style.typography.textAlign, alignOptions, (v) => edit((s) => void (s.typography.textAlign = v)))}
                    {check(t`Hyphenation`, style.typography.hyphenation, (v) => edit((s) => void (s.typography.hyphenation = v)))}
                    <h4 className="px-2 pt-2 text-xs font-semibold text-muted-foreground uppercase">{t`Paragraph`}</h4>
                    {text(t`Indent`, style.paragraph.firstLineIndent, (v) => edit((s) => void (s.paragraph.firstLineIndent = v)))}
                    {text(t`Before`, style.paragraph.marginTop, (v) => edit((s) => void (s.paragraph.marginTop = v)))}
                    {text(t`After`, style.paragraph.marginBottom, (v) => edit((s) => void (s.paragraph.marginBottom = v)))}
                    {check(t`Indent first paragraph after heading`, style.paragraph.firstAfterHeadingIndent, (v) =>
                      edit((s) => void (s.paragraph.firstAfterHeadingIndent = v)),
                    )}
                    <h4 className="px-2 pt-2 text-xs font-semibold text-muted-foreground uppercase">{t`Headings`}</h4>
                    {choice(
                      t`Heading level`,
                      level,
                      headingLevels.map((value) => [value, value.toUpperCase()] as const),
                      setLevel,
                    )}
                    {text(t`Font size`, heading.fontSize, (v) => editHeading("fontSize", v))}
                    {text(t`Line height`, heading.lineHeight, (v) => editHeading("lineHeight", v))}
                    {text(t`Before`, heading.marginTop, (v) => editHeading("marginTop", v))}
                    {text(t`After`, heading.marginBottom, (v) => editHeading("marginBottom", v))}
                    {choice(
                      t`Weight`,
                      heading.fontWeight,
                      [
                        ["normal", t`Normal`],
                        ["bold", t`Bold`],
                      ] as const,
                      (v) => editHeading("fontWeight", v),
                    )}
                    {choice(
                      t`Style`,
                      heading.fontStyle,
                      [
                        ["normal", t`Normal`],
                        ["italic", t`Italic`],
                      ] as const,
                      (v) => editHeading("fontStyle", v),
                    )}
                    {choice(t`Align`, heading.textAlign, alignOptions, (v) => editHeading("textAlign", v))}
                    {choice(
                      t`Transform`,
                      heading.textTransform,
                      [
                        ["none", t`None`],
                        ["uppercase", t`Uppercase`],
                      ] as const,
                      (v) => editHeading("textTransform", v),
                    )}
                    {check(t`Page break before`, heading.pageBreakBefore, (v) => editHeading("pageBreakBefore", v))}
                    {check(t`Page break after`, heading.pageBreakAfter, (v) => editHeading("pageBreakAfter", v))}
                  </div>
                </details>
              </section>
            )}
            <section className="flex flex-col gap-1">
              {stylesheet && (pageRules?.numbers?.off || pageRules?.numbers?.template) ? (
                <p className="px-2 text-sm text-muted-foreground">{t`Page numbers are set in ${stylesheetName}.`}</p>
              ) : (
                <>
                  {choice(
                    t`Page numbers`,
                    pageNumbers,
                    [
                      ["none", t`None`],
                      ["footer-center", t`Footer center`],
                      ["footer-outer", t`Footer outer`],
                    ] as const,
                    preferences.setPdfPageNumbers,
                  )}
                  {pageNumbers !== "none" &&
                    (!stylesheet || pageRules?.numberOnFirstPage === undefined) &&
                    check(t`Number on first page`, showFirstPageNumber, preferences.setPdfShowFirstPageNumber)}
                </>
              )}
            </section>
          </ModalBody>
          <ModalFooter className="justify-between">
            <p className="min-w-0 flex-1 text-sm text-destructive" role="alert">
              {error}
            </p>
            <Button disabled={!canGenerate} onClick={() => void generate(false)}>
              {busy ? t`Generating…` : t`Generate`}
            </Button>
          </ModalFooter>
        </ModalContent>
      </Modal>
      {quickRunning && !open && (
        <div className="pointer-events-none fixed bottom-6 left-1/2 z-50 -translate-x-1/2 rounded-full bg-foreground px-4 py-1.5 text-sm text-background shadow-lg">
          {t`Generating…`}
        </div>
      )}
    </>
  );
}
