// The EPUB cover of a project, kept in this browser's offline database and never uploaded on
// its own: it travels only inside each EPUB request.
import { runStoreRequest } from "@/api/offline_store";

export interface EpubCover {
  projectId: string;
  name: string;
  mediaType: "image/png" | "image/jpeg";
  width: number;
  height: number;
  bytes: ArrayBuffer;
}

export const MAX_COVER_BYTES = 3_145_728;
export const MIN_COVER_SHORT_SIDE = 1400;

export type CoverProblem = "type" | "size" | "unreadable";

/** The picture's size in pixels, or null when it does not decode as an image. */
export type ImageMeasurer = (blob: Blob) => Promise<{ width: number; height: number } | null>;

export const measureImage: ImageMeasurer = async (blob) => {
  try {
    const bitmap = await createImageBitmap(blob);
    const size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
    return size.width > 0 && size.height > 0 ? size : null;
  } catch {
    return null;
  }
};

export async function readEpubCover(projectId: string): Promise<EpubCover | null> {
  const answer = await runStoreRequest<EpubCover | undefined>("epubCovers", "readonly", (objects) => objects.get(projectId));
  return answer.ok ? (answer.value ?? null) : null;
}

export async function saveEpubCover(
  projectId: string,
  file: File,
  measure: ImageMeasurer = measureImage,
): Promise<{ ok: true; cover: EpubCover } | { ok: false; problem: CoverProblem }> {
  if (file.type !== "image/png" && file.type !== "image/jpeg") return { ok: false, problem: "type" };
  if (file.size > MAX_COVER_BYTES) return { ok: false, problem: "size" };
  // A renamed file passes the type check above; only decoding it tells a picture.
  const size = await measure(file);
  if (!size) return { ok: false, problem: "unreadable" };
  const cover: EpubCover = { projectId, name: file.name, mediaType: file.type, ...size, bytes: await file.arrayBuffer() };
  // A database that refuses it still leaves the cover in the open dialog for this export.
  await runStoreRequest("epubCovers", "readwrite", (objects) => objects.put(cover));
  return { ok: true, cover };
}

export async function removeEpubCover(projectId: string): Promise<void> {
  await runStoreRequest("epubCovers", "readwrite", (objects) => objects.delete(projectId));
}
