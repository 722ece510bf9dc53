// pdf.js, loaded the first time a PDF is shown: the main window never pays for it. Its worker
// is the one built into the page's own assets, so the preview works with no network.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

export type Pdfjs = typeof import("pdfjs-dist");
export type PdfDocument = import("pdfjs-dist").PDFDocumentProxy;

let loading: Promise<Pdfjs> | undefined;

export function loadPdfjs(): Promise<Pdfjs> {
  loading ??= import("pdfjs-dist").then((pdfjs) => {
    pdfjs.GlobalWorkerOptions.workerSrc = new URL(workerUrl, import.meta.url).href;
    return pdfjs;
  });
  return loading;
}
