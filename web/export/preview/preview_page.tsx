// The page of the preview window: the PDF held by the host for this preview id, followed as
// the main window sends newer ones, saved with Download.
import { useCallback, useEffect, useRef, useState } from "react";
import { hostBridge, invoke } from "@/shell/bridge";
import { pdfBlob, PdfPreview } from "./pdf_preview";
import { takePreloadedPdf } from "./preload";
import { readPreviewName, type PreviewStatusMessage } from "./preview_window";

/** The window is shown at the latest this long after the PDF arrived, drawn or not. */
export const SHOW_AT_LATEST_MS = 800;

async function readPdf(id: string): Promise<Blob> {
  return pdfBlob(await (takePreloadedPdf(id) ?? invoke<ArrayBuffer>("read_preview_pdf", { id })));
}

/** Shows this window and gives it the focus, once; the window is built hidden so it never flashes empty. */
function useShowOnce(): () => void {
  const shown = useRef(false);
  return useCallback(() => {
    if (shown.current) return;
    shown.current = true;
    void (async () => {
      try {
        await invoke("plugin:window|show");
        await invoke("plugin:window|set_focus");
      } catch (error) {
        console.error("Could not show the preview window", error);
      }
    })();
  }, []);
}

export function PreviewPage({ id }: { id: string }) {
  const [blob, setBlob] = useState<Blob | null>(null);
  const [filename, setFilename] = useState(readPreviewName);
  const [status, setStatus] = useState<PreviewStatusMessage | null>(null);
  const [downloading, setDownloading] = useState(false);
  const showOnce = useShowOnce();

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    readPdf(id).then(
      (pdf) => {
        if (!live) return;
        setBlob(pdf);
        setFilename(readPreviewName());
        timer = setTimeout(showOnce, SHOW_AT_LATEST_MS);
      },
      (error) => {
        if (!live) return;
        console.error("Could not read the preview", error);
        showOnce();
      },
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [id, showOnce]);

  useEffect(() => {
    const bridge = hostBridge();
    if (!bridge) return;
    const offUpdated = bridge.listen("preview-updated", (payload) => {
      readPdf(String(payload)).then(
        (pdf) => {
          setBlob(pdf);
          setStatus(null);
          setFilename(readPreviewName());
        },
        (error) => console.error("Could not read the updated preview", error),
      );
    });
    const offStatus = bridge.listen("preview-status", (payload) => setStatus(payload as PreviewStatusMessage));
    return () => {
      offUpdated();
      offStatus();
    };
  }, []);

  const download = async () => {
    if (!blob) return;
    setDownloading(true);
    try {
      // Read from the blob each time: the viewer's copy of the bytes belongs to pdf.js.
      const bytes = new Uint8Array(await blob.arrayBuffer());
      await invoke("save_export", { name: filename, bytes });
    } catch (error) {
      console.error("Could not save the export", error);
    } finally {
      setDownloading(false);
    }
  };

  if (!blob) return null;
  return (
    <PdfPreview
      blob={blob}
      filename={filename}
      onDownload={() => void download()}
      downloading={downloading}
      onFirstPageDrawn={showOnce}
      status={status}
    />
  );
}
