// What the preview window starts before its page is built: reading its PDF from the host,
// loading pdf.js and starting its worker, side by side with the page's own script, then
// opening the PDF as soon as it is there.
import { invoke } from "@/shell/bridge";
import { loadPdfjs, openPdfAhead, startPdfWorker } from "./pdfjs";

/** Marked when the preview window's PDF has arrived from the host. */
export const PREVIEW_BYTES_MARK = "quorvel:preview-bytes";

let early: { id: string; bytes: Promise<ArrayBuffer> } | null = null;

export function preloadPreview(id: string): void {
  void startPdfWorker();
  void loadPdfjs().catch(() => undefined);
  const bytes = invoke<ArrayBuffer>("read_preview_pdf", { id });
  // A failure is reported by the page when it takes the bytes. The mark is where the web
  // inspector and the preview benchmark start "bytes to page 1".
  bytes
    .then((pdf) => {
      performance.mark(PREVIEW_BYTES_MARK);
      openPdfAhead(pdf);
    })
    .catch(() => undefined);
  early = { id, bytes };
}

/** The bytes read ahead for this preview id, handed out once; null when none were. */
export function takePreloadedPdf(id: string): Promise<ArrayBuffer> | null {
  if (early?.id !== id) return null;
  const { bytes } = early;
  early = null;
  return bytes;
}
