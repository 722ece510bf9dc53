// One page of the preview: a canvas drawn by pdf.js while the page is near the visible area,
// the layer that paints the selection, and pdf.js's selectable text layer over both.
import { memo, useEffect, useRef, useState, type CSSProperties } from "react";
import { loadPdfjs, type PdfDocument } from "./pdfjs";

export interface PageSize {
  width: number;
  height: number;
}

/** Drawing follows the width only once it has settled, so a window drag never redraws per pixel. */
export const RENDER_SETTLE_MS = 140;
/** Pages this far above or below the visible area are drawn ahead; farther ones give back their bitmaps. */
export const DRAW_MARGIN = "800px 0px";

type TextLayer = InstanceType<Awaited<ReturnType<typeof loadPdfjs>>["TextLayer"]>;
type RenderTask = ReturnType<Awaited<ReturnType<PdfDocument["getPage"]>>["render"]>;

// Memoised: a new status line or file name re-renders the viewer, and a book's hundreds of
// pages need not follow when their own props are the same.
export const PdfPageView = memo(function PdfPageView({
  document: pdf,
  number,
  size,
  width,
  root,
  after,
  onDrawn,
}: {
  document: PdfDocument;
  number: number;
  size: PageSize;
  width: number;
  /** The scrolling area that "near the visible area" is measured against. */
  root: Element | null;
  /** Drawing waits for this: the document's page 1 comes first. */
  after?: Promise<void>;
  onDrawn?: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const textContainer = useRef<HTMLDivElement>(null);
  const [renderWidth, setRenderWidth] = useState(width);
  // A viewer opens at its top, so page 1 is in view from the start: it is drawn without waiting
  // for the observer, which says nothing while the window is still hidden.
  const [near, setNear] = useState(number === 1);
  const drawn = useRef<{ document: PdfDocument; width: number } | null>(null);
  const textLayer = useRef<{ document: PdfDocument; layer: TextLayer } | null>(null);
  const task = useRef<RenderTask | null>(null);
  const onDrawnRef = useRef(onDrawn);
  onDrawnRef.current = onDrawn;

  useEffect(() => {
    if (width === renderWidth) return;
    const timer = setTimeout(() => setRenderWidth(width), RENDER_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [width, renderWidth]);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new IntersectionObserver((entries) => setNear(entries.some((entry) => entry.isIntersecting)), {
      root,
      rootMargin: DRAW_MARGIN,
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [root]);

  // A page far from view keeps its text but gives back its bitmap and pdf.js's drawing
  // instructions for it; a long book then holds only what the pages around the reader need.
  useEffect(() => {
    if (near || !canvas.current || !drawn.current) return;
    task.current?.cancel();
    canvas.current.width = 0;
    canvas.current.height = 0;
    const { document } = drawn.current;
    drawn.current = null;
    void document
      .getPage(number)
      .then((page) => page.cleanup())
      .catch(() => undefined);
  }, [near, number]);

  useEffect(() => {
    if (!near) return;
    const current = drawn.current;
    if (current && current.document === pdf && current.width === renderWidth) return;
    let stopped = false;
    void (async () => {
      task.current?.cancel();
      if (after) await after;
      // A document replaced by a newer one is let go at once; its pictures stay until then.
      if (stopped || pdf.loadingTask.destroyed) return;
      const page = await pdf.getPage(number);
      if (stopped) return;
      const scale = renderWidth / size.width;
      const ratio = Math.min(window.devicePixelRatio || 1, 2);
      const viewport = page.getViewport({ scale: scale * ratio });
      const offscreen = window.document.createElement("canvas");
      offscreen.width = Math.max(1, Math.floor(viewport.width));
      offscreen.height = Math.max(1, Math.floor(viewport.height));
      const render = page.render({ canvas: offscreen, viewport });
      task.current = render;
      try {
        await render.promise;
      } catch (error) {
        if (!pdf.loadingTask.destroyed && (error as { name?: string } | null)?.name !== "RenderingCancelledException") {
          console.warn(`Could not draw page ${number}`, error);
        }
        return;
      } finally {
        if (task.current === render) task.current = null;
      }
      const visible = canvas.current;
      if (stopped || !visible) return;
      // The old picture stays on screen until the new one is complete.
      visible.width = offscreen.width;
      visible.height = offscreen.height;
      visible.getContext("2d")?.drawImage(offscreen, 0, 0);
      offscreen.width = 0;
      drawn.current = { document: pdf, width: renderWidth };
      onDrawnRef.current?.();
      await updateTextLayer(page.getViewport({ scale }), page);
    })().catch((error) => {
      if (!pdf.loadingTask.destroyed) console.warn(`Could not draw page ${number}`, error);
    });
    return () => {
      stopped = true;
    };

    async function updateTextLayer(
      viewport: ReturnType<Awaited<ReturnType<PdfDocument["getPage"]>>["getViewport"]>,
      page: Awaited<ReturnType<PdfDocument["getPage"]>>,
    ) {
      const container = textContainer.current;
      if (!container) return;
      if (textLayer.current?.document === pdf) {
        textLayer.current.layer.update({ viewport });
        return;
      }
      textLayer.current?.layer.cancel();
      container.replaceChildren();
      const { TextLayer } = await loadPdfjs();
      const layer = new TextLayer({ textContentSource: page.streamTextContent(), container, viewport });
      textLayer.current = { document: pdf, layer };
      await layer.render().catch(() => undefined);
    }
  }, [near, pdf, number, renderWidth, size.width, after]);

  useEffect(
    () => () => {
      textLayer.current?.layer.cancel();
      task.current?.cancel();
    },
    [],
  );

  const style = {
    width,
    height: (size.height * width) / size.width,
    "--scale-factor": String(width / size.width),
    "--user-unit": "1",
    "--total-scale-factor": "calc(var(--scale-factor) * var(--user-unit))",
    "--scale-round-x": "1px",
    "--scale-round-y": "1px",
  } as CSSProperties;

  return (
    <div
      ref={box}
      className="pdfPage relative shrink-0 bg-white shadow-[0_1px_4px_rgba(0,0,0,0.18)]"
      style={style}
      data-page-number={number}
    >
      {/* Sized 0 until drawn: a canvas left at its default size would still count as a bitmap. */}
      <canvas ref={canvas} width={0} height={0} className="absolute inset-0 block size-full" />
      <div className="pdfSelection" aria-hidden="true" />
      <div ref={textContainer} className="textLayer" />
    </div>
  );
});
