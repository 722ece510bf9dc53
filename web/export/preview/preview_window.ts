// The page's side of the preview window: what the main window sends it, and the events the
// two windows exchange. PDF bytes travel as raw bytes (a Uint8Array argument), never as
// arrays of numbers, which for a long book would be tens of megabytes of JSON.
import { hostBridge, invoke } from "@/shell/bridge";

export const PREVIEW_NAME_KEY = "quorvel:preview-name";
export const DEFAULT_PREVIEW_NAME = "quorvel.pdf";
export const PREVIEW_WINDOW = "pdf-preview";

export type PreviewStatusMessage = { state: "working" } | { state: "failed"; message: string };

async function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

/** Opens the preview window on this PDF, or reloads the open one with it. */
export async function openPreviewWindow(blob: Blob, name: string): Promise<true> {
  await invoke("open_preview_window", { name, bytes: await bytesOf(blob) });
  return true;
}

/** Sends a new PDF to an open preview window; false when there is none. */
export async function updatePreviewWindow(blob: Blob, options: { focus: boolean; name?: string | null }): Promise<boolean> {
  const answer = await invoke<boolean>("update_preview_window", {
    bytes: await bytesOf(blob),
    focus: options.focus,
    name: options.name ?? null,
  });
  return answer === true;
}

/** Tells the preview window how a recomposition goes; a missing window is no error. */
export async function sendPreviewStatus(message: PreviewStatusMessage): Promise<void> {
  try {
    await invoke("plugin:event|emit_to", { target: PREVIEW_WINDOW, event: "preview-status", payload: message });
  } catch {
    // The status line is a courtesy; the recomposition goes on without it.
  }
}

/** Called when the user closes the preview window. */
export function onPreviewClosed(handler: () => void): () => void {
  return hostBridge()?.listen("preview-closed", () => handler()) ?? (() => undefined);
}

export function readPreviewName(): string {
  try {
    return localStorage.getItem(PREVIEW_NAME_KEY) || DEFAULT_PREVIEW_NAME;
  } catch {
    return DEFAULT_PREVIEW_NAME;
  }
}

export function writePreviewName(name: string): void {
  try {
    localStorage.setItem(PREVIEW_NAME_KEY, name);
  } catch {
    // Only the Download's suggested name is lost.
  }
}
