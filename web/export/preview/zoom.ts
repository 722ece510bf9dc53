// The preview's zoom: a factor kept between 40 % and 400 %, stepped by a quarter, and the
// page width it gives for a scroll area of a measured width.

export const ZOOM_MIN = 0.4;
export const ZOOM_MAX = 4;
export const ZOOM_STEP = 1.25;
export const ZOOM_STORAGE_KEY = "quorvel:preview-zoom";

/** Pages are never laid narrower or wider than these at 100 %, whatever the window. */
const PAGE_MIN_WIDTH = 320;
const PAGE_MAX_WIDTH = 820;

export function clampZoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

/** A stored zoom: anything that is not a finite positive number reads as 100 %. */
export function parseStoredZoom(text: string | null): number {
  const value = text === null ? Number.NaN : Number(text);
  if (!Number.isFinite(value) || value <= 0 || text?.trim() === "") return 1;
  return clampZoom(value);
}

export function readStoredZoom(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): number {
  try {
    return parseStoredZoom(storage?.getItem(ZOOM_STORAGE_KEY) ?? null);
  } catch {
    return 1;
  }
}

export function storeZoom(zoom: number, storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(ZOOM_STORAGE_KEY, String(zoom));
  } catch {
    // A full or refused storage only costs the zoom at the next opening.
  }
}

export const zoomIn = (zoom: number) => clampZoom(zoom * ZOOM_STEP);
export const zoomOut = (zoom: number) => clampZoom(zoom / ZOOM_STEP);

/** Ctrl + wheel, and a trackpad's pinch, which the browser reports as one. */
export function wheelZoom(zoom: number, deltaY: number): number {
  return clampZoom(zoom * (1 - deltaY / 180));
}

/** The zoom keys with Ctrl (or Cmd): the new factor, or null for any other key. */
export function zoomForKey(zoom: number, key: string): number | null {
  if (key === "+" || key === "=") return zoomIn(zoom);
  if (key === "-") return zoomOut(zoom);
  if (key === "0") return 1;
  return null;
}

/** Width of every page: the area's width bounded to a readable column, then zoomed. */
export function pageWidthFor(areaWidth: number, zoom: number): number {
  return Math.round(Math.min(PAGE_MAX_WIDTH, Math.max(PAGE_MIN_WIDTH, areaWidth)) * zoom);
}
