// The PDF viewer of the preview window: a header with the status, the zoom and Download, and
// the pages in one scrolling column.
import { plural } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import "./pdf_preview.css";
import { PdfPageView, type PageSize } from "./pdf_page_view";
import { openPdf, openPdfOf, type PdfDocument, type PdfLoadingTask } from "./pdfjs";
import type { PreviewStatusMessage } from "./preview_window";
import { installTextLayerSelection } from "./text_layer_selection";
import { pageWidthFor, readStoredZoom, storeZoom, wheelZoom, zoomForKey, zoomIn, zoomOut, ZOOM_MAX, ZOOM_MIN } from "./zoom";

export interface PdfPreviewProps {
  blob: Blob;
  filename: string;
  onBack?: () => void;
  onDownload: () => void;
  downloading: boolean;
  onFirstPageDrawn?: () => void;
  status: PreviewStatusMessage | null;
}

/** How many page sizes are asked of the worker at once. */
const SIZE_BATCH = 16;
/**
 * Pages built as soon as a document shows, enough to fill the window and the margin drawn
 * ahead; the rest of a book follows once the first page is drawn (or at the latest after
 * ALL_PAGES_AT_LATEST_MS), so building 800 pages never holds up the first one.
 */
const FIRST_PAGES = 6;
const ALL_PAGES_AT_LATEST_MS = 1500;
/**
 * The rest are built this many per task: all 800 of a book at once would hold the page for
 * most of a second, just as the window shows itself and the reader starts to scroll.
 */
const PAGES_PER_SLICE = 40;
/** The gap between two pages, in CSS pixels. */
const PAGE_GAP = 16;

/** Marked each time page 1 is drawn, for the web inspector and the preview benchmark. */
export const PAGE_1_DRAWN_MARK = "quorvel:preview-page-1-drawn";

// The bytes each blob was made from: copying them is quicker than reading a book-sized blob
// back through the browser's blob store.
const blobBytes = new WeakMap<Blob, ArrayBuffer>();

/** A PDF blob that the viewer opens without reading it back. */
export function pdfBlob(bytes: ArrayBuffer): Blob {
  const blob = new Blob([bytes], { type: "application/pdf" });
  blobBytes.set(blob, bytes);
  return blob;
}

/** Opens a blob's PDF, in the document opened ahead for its very bytes when there is one. */
async function openBlob(blob: Blob): Promise<PdfLoadingTask> {
  const held = blobBytes.get(blob);
  return held ? openPdfOf(held) : openPdf(new Uint8Array(await blob.arrayBuffer()));
}

interface OpenDocument {
  blob: Blob;
  document: PdfDocument;
  pages: PageSize[];
  /** Settled once this document's page 1 is drawn: the other pages are drawn after it. */
  pageOne: Promise<void>;
}

/**
 * Opens a PDF and reads every page's size; a newer blob stops the older one's work. The sizes
 * after the first are read once `pageOneDrawn` has settled.
 */
function usePdfDocument(
  blob: Blob,
  onFailure: () => void,
  pageOneDrawn: () => Promise<void>,
): { open: OpenDocument | null; failed: boolean } {
  const [open, setOpen] = useState<OpenDocument | null>(null);
  const [failed, setFailed] = useState(false);
  const onFailureRef = useRef(onFailure);
  onFailureRef.current = onFailure;
  // The document shown last is let go with the viewer, or as soon as a newer blob comes.
  const shown = useRef<OpenDocument | null>(null);
  shown.current = open;

  useEffect(() => {
    // A newer PDF has the worker to itself at once: the one shown until now would go on reading
    // sizes, drawing pages and laying out text there, and the new page 1 would wait behind all
    // of it. Its pages keep their pictures and text until the new ones replace them.
    const superseded = shown.current;
    if (superseded && !superseded.document.loadingTask.destroyed) void superseded.document.loadingTask.destroy();
    let stopped = false;
    let loading: PdfLoadingTask | null = null;
    void (async () => {
      const task = await openBlob(blob);
      if (stopped) {
        void task.destroy();
        return;
      }
      loading = task;
      const document = await task.promise;
      const sizeOf = async (number: number): Promise<PageSize> => {
        const viewport = (await document.getPage(number)).getViewport({ scale: 1 });
        return { width: viewport.width, height: viewport.height };
      };
      // Reading all 800 pages of a book before showing any keeps the first page from the
      // writer for a second or more. The pages are shown at the first page's size (a print's
      // pages nearly always share it) and corrected once every size has been read.
      const first = await sizeOf(1);
      if (stopped) return;
      const assumed = Array.from({ length: document.numPages }, () => first);
      // Shown from here on: the next blob's document replaces it, a cleanup does not destroy it.
      loading = null;
      setFailed(false);
      const pageOne = pageOneDrawn();
      setOpen((previous) => {
        if (previous) void previous.document.loadingTask.destroy();
        return { blob, document, pages: assumed, pageOne };
      });
      const pages = [first];
      // The worker answers in order: page 1's drawing would otherwise wait behind the other
      // pages' sizes, and later pages' drawings behind a whole batch of them.
      await pageOne;
      for (let next = 2; next <= document.numPages && !stopped; next += SIZE_BATCH) {
        const numbers = Array.from({ length: Math.min(SIZE_BATCH, document.numPages - next + 1) }, (_, i) => next + i);
        pages.push(...(await Promise.all(numbers.map(sizeOf))));
      }
      if (stopped) return;
      if (pages.some((size, index) => size.width !== assumed[index]!.width || size.height !== assumed[index]!.height)) {
        setOpen((current) => (current?.document === document ? { ...current, pages } : current));
      }
    })().catch((error) => {
      if (stopped) return;
      console.error("Could not read the generated PDF", error);
      setFailed(true);
      setOpen((previous) => {
        if (previous) void previous.document.loadingTask.destroy();
        return null;
      });
      onFailureRef.current();
    });
    return () => {
      stopped = true;
      void loading?.destroy();
    };
  }, [blob, pageOneDrawn]);

  useEffect(() => () => void shown.current?.document.loadingTask.destroy(), []);
  return { open, failed };
}

function useZoom(): [number, (zoom: number) => void] {
  const [zoom, setZoomState] = useState(readStoredZoom);
  const setZoom = (next: number) => {
    setZoomState(next);
    storeZoom(next);
  };
  const current = useRef(zoom);
  current.current = zoom;
  const setRef = useRef(setZoom);
  setRef.current = setZoom;

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      const next = zoomForKey(current.current, event.key);
      if (next === null) return;
      event.preventDefault();
      setRef.current(next);
    };
    // Not passive: Ctrl + wheel (and a pinch) would otherwise zoom the whole web view.
    const onWheel = (event: WheelEvent) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      setRef.current(wheelZoom(current.current, event.deltaY));
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("wheel", onWheel);
    };
  }, []);
  return [zoom, setZoom];
}

/** How many pages are built: the first few at once, then, once `rest` is set, the others a slice per task. */
function useBuiltPages(total: number, rest: boolean): number {
  const [built, setBuilt] = useState(FIRST_PAGES);
  useEffect(() => {
    if (!rest || built >= total) return;
    // A task each, so the browser paints and handles input between two slices.
    const timer = setTimeout(() => setBuilt((count) => count + PAGES_PER_SLICE));
    return () => clearTimeout(timer);
  }, [rest, built, total]);
  return Math.min(built, total);
}

/**
 * The scroll area's content width, or the window's until it has been measured. A web view that
 * has never been on screen (the preview window is built hidden) has no inner width yet; the
 * window's own width is the one it will show at.
 */
function useAreaWidth(area: HTMLElement | null): number {
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    if (!area) return;
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry) setWidth(entry.contentRect.width);
    });
    observer.observe(area);
    return () => observer.disconnect();
  }, [area]);
  return width ?? (window.innerWidth || window.outerWidth) - 32;
}

export function PdfPreview({ blob, filename, onBack, onDownload, downloading, onFirstPageDrawn, status }: PdfPreviewProps) {
  const { t } = useLingui();
  const [area, setArea] = useState<HTMLDivElement | null>(null);
  // Settled by the next drawing of page 1, or at the latest after ALL_PAGES_AT_LATEST_MS.
  const pageOneWaiting = useRef<(() => void)[]>([]);
  const pageOneDrawn = useCallback(
    () =>
      new Promise<void>((done) => {
        pageOneWaiting.current.push(done);
        setTimeout(done, ALL_PAGES_AT_LATEST_MS);
      }),
    [],
  );
  const { open, failed } = usePdfDocument(blob, () => onFirstPageDrawn?.(), pageOneDrawn);
  const [zoom, setZoom] = useZoom();
  const width = pageWidthFor(useAreaWidth(area), zoom);

  useEffect(() => (area ? installTextLayerSelection(area) : undefined), [area]);

  const firstPageDrawn = useCallback(() => {
    performance.mark(PAGE_1_DRAWN_MARK);
    for (const done of pageOneWaiting.current.splice(0)) done();
    onFirstPageDrawn?.();
  }, [onFirstPageDrawn]);
  // The pages after the first few are built once the document's own page 1 is drawn: a newer
  // document goes on from where the one before it stopped, and only after its page 1.
  const [restOf, setRestOf] = useState<PdfDocument | null>(null);
  const shownDocument = open?.document ?? null;
  const pageOne = open?.pageOne;
  useEffect(() => {
    if (!shownDocument || !pageOne) return;
    let live = true;
    void pageOne.then(() => live && setRestOf(shownDocument));
    return () => {
      live = false;
    };
  }, [shownDocument, pageOne]);
  // A newer blob stops the building at once: its document is opened, and its page 1 drawn, first.
  const built = useBuiltPages(open?.pages.length ?? 0, open?.blob === blob && restOf === shownDocument);
  const shownPages = open ? open.pages.slice(0, built) : [];
  // The pages not built yet keep their place, so the scroll bar spans the whole book at once.
  const unbuiltHeight = open
    ? open.pages.slice(built).reduce((sum, size) => sum + (size.height * width) / size.width + PAGE_GAP, -PAGE_GAP)
    : 0;

  useEffect(() => {
    if (!onBack) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onBack();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onBack]);

  const statusLine =
    status?.state === "failed" ? (
      <span className="text-destructive">{status.message}</span>
    ) : status?.state === "working" ? (
      t`Updating…`
    ) : open ? (
      t`${plural(open.pages.length, { one: "# page", other: "# pages" })}`
    ) : (
      t`Rendering…`
    );

  return (
    <div className="quorvel-pdf-preview fixed inset-0 flex flex-col bg-white text-foreground dark:bg-neutral-900">
      <header className="flex shrink-0 items-center gap-3 border-b border-border px-4 py-2">
        <div className="min-w-0 flex-1">
          {onBack && <p className="truncate text-sm font-medium">{filename}</p>}
          <p className="truncate text-xs text-muted-foreground" data-preview-status>
            {statusLine}
          </p>
        </div>
        <div className="flex items-center gap-1" role="group">
          <Button
            variant="ghost"
            size="icon-sm"
            aria-label={t`Zoom out`}
            disabled={zoom <= ZOOM_MIN}
            onClick={() => setZoom(zoomOut(zoom))}
          >
            −
          </Button>
          <Button variant="ghost" size="sm" className="min-w-14 tabular-nums" aria-label={t`Reset zoom`} onClick={() => setZoom(1)}>
            {Math.round(zoom * 100)}%
          </Button>
          <Button variant="ghost" size="icon-sm" aria-label={t`Zoom in`} disabled={zoom >= ZOOM_MAX} onClick={() => setZoom(zoomIn(zoom))}>
            +
          </Button>
        </div>
        {onBack && (
          <Button variant="outline" size="sm" onClick={onBack}>
            {t`Back to settings`}
          </Button>
        )}
        <Button size="sm" disabled={downloading} onClick={onDownload}>
          {downloading ? t`Saving…` : t`Download`}
        </Button>
      </header>
      <div ref={setArea} className={cn("min-h-0 flex-1 overflow-auto px-4 py-6")} data-preview-pages>
        {failed ? (
          <p className="mx-auto mt-16 max-w-md text-center text-sm text-muted-foreground">
            {t`This PDF could not be shown. Downloading it still works.`}
          </p>
        ) : (
          open &&
          width > 0 && (
            <div className="flex flex-col items-center" style={{ gap: PAGE_GAP }}>
              {shownPages.map((size, index) => (
                <PdfPageView
                  key={index}
                  document={open.document}
                  number={index + 1}
                  size={size}
                  width={width}
                  root={area}
                  after={index === 0 ? undefined : open.pageOne}
                  onDrawn={index === 0 ? firstPageDrawn : undefined}
                />
              ))}
              {unbuiltHeight > 0 && <div className="shrink-0" style={{ height: unbuiltHeight }} aria-hidden="true" />}
            </div>
          )
        )}
      </div>
    </div>
  );
}
