// pdf.js, loaded the first time a PDF is shown: the main window never pays for it. Its worker
// is the one built into the page's own assets, so the preview works with no network.
//
// The worker is the slowest thing to start (a megabyte of script to compile before it answers),
// and pdf.js would start a new one for each document and end it with the document. The preview
// window instead starts one as early as it can and keeps it: a newer PDF opens in a worker that
// is already running and already compiled.
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { answerFramesWhileHidden } from "./hidden_frames";

export type Pdfjs = typeof import("pdfjs-dist");
export type PdfDocument = import("pdfjs-dist").PDFDocumentProxy;
export type PdfLoadingTask = import("pdfjs-dist").PDFDocumentLoadingTask;
type PdfWorker = import("pdfjs-dist").PDFWorker;

let loading: Promise<Pdfjs> | undefined;
let started: Promise<Worker | null> | undefined;
let shared: Promise<PdfWorker> | undefined;
let ahead: { bytes: ArrayBuffer; task: Promise<PdfLoadingTask> } | null = null;

export function loadPdfjs(): Promise<Pdfjs> {
  loading ??= import("pdfjs-dist").then((pdfjs) => {
    pdfjs.GlobalWorkerOptions.workerSrc = new URL(workerUrl, import.meta.url).href;
    answerFramesWhileHidden(window);
    return pdfjs;
  });
  return loading;
}

/**
 * Starts the worker script, before pdf.js itself has loaded. Answers the worker once it has
 * said it is ready, or null when it could not start (pdf.js then makes its own, or falls back
 * to working on the page).
 */
export function startPdfWorker(): Promise<Worker | null> {
  started ??= new Promise((settle) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL(workerUrl, import.meta.url), { type: "module" });
    } catch {
      settle(null);
      return;
    }
    const done = (ready: boolean) => {
      worker.removeEventListener("message", onReady);
      worker.removeEventListener("error", onError);
      if (!ready) worker.terminate();
      settle(ready ? worker : null);
    };
    // The worker's first message is its "ready"; pdf.js needs nothing from it when it is
    // handed a port, so it is not passed on.
    const onReady = () => done(true);
    const onError = () => done(false);
    worker.addEventListener("message", onReady);
    worker.addEventListener("error", onError);
  });
  return started;
}

/** The window's one pdf.js worker, started on first use when nothing started it earlier. */
function sharedWorker(pdfjs: Pdfjs): Promise<PdfWorker> {
  shared ??= startPdfWorker().then((port) => pdfjs.PDFWorker.create(port ? { port } : {}));
  return shared;
}

/**
 * Starts opening a PDF in the shared worker. The bytes are handed over to the worker, not
 * copied: the caller's array is empty afterwards. Destroying the task ends the document only;
 * the worker stays for the next one.
 */
export async function openPdf(data: Uint8Array): Promise<PdfLoadingTask> {
  const pdfjs = await loadPdfjs();
  const worker = await sharedWorker(pdfjs);
  // pdf.js's own glyph drawing rather than the browser's font loading: each font a page needs
  // would otherwise be handed to WebKit, which re-styles the whole viewer for it, and a book's
  // first page then waits a second or more for its five fonts.
  return pdfjs.getDocument({ data, worker, disableFontFace: true });
}

/**
 * Starts opening a PDF before its viewer asks for it: the worker reads the document while the
 * page builds the viewer. The worker gets a copy; these bytes stay whole.
 */
export function openPdfAhead(bytes: ArrayBuffer): void {
  const task = openPdf(new Uint8Array(bytes.slice(0)));
  task.catch(() => undefined);
  ahead = { bytes, task };
}

/**
 * Opens a PDF for a viewer: the document opened ahead for these very bytes, handed out once,
 * or a new one from a copy of them (the bytes stay whole, for Download).
 */
export function openPdfOf(bytes: ArrayBuffer): Promise<PdfLoadingTask> {
  if (ahead?.bytes === bytes) {
    const { task } = ahead;
    ahead = null;
    return task;
  }
  return openPdf(new Uint8Array(bytes.slice(0)));
}
