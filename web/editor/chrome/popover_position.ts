// Where a right-click menu opens: at the pointer, flipped above it when it would pass the bottom,
// and always kept 8 px inside the visible viewport (the visual viewport where the page has one,
// so a pinch-zoomed or keyboard-shrunk window still shows the whole menu).

export const menuWidth = 224;
export const menuMaxHeight = 420;
export const menuMinHeight = 160;
const margin = 8;

export type Point = { x: number; y: number };
export type Viewport = { left: number; top: number; width: number; height: number };
export type PopoverLayout = { x: number; y: number; maxHeight: number };

export function computePopoverPosition(
  point: Point,
  viewport: Viewport | null,
  measured?: { width: number; height: number } | null,
): PopoverLayout {
  if (!viewport) return { x: point.x, y: point.y, maxHeight: menuMaxHeight };
  const { left, top, width, height } = viewport;
  const maxHeight = Math.max(menuMinHeight, height - 2 * margin);
  const menuHeight = Math.min(measured?.height || menuMaxHeight, maxHeight);
  const shownWidth = measured?.width || menuWidth;
  const x = clamp(point.x, left + margin, Math.max(left + margin, left + width - shownWidth - margin));
  const below = point.y + menuHeight + margin <= top + height;
  const y = clamp(below ? point.y : point.y - menuHeight, top + margin, Math.max(top + margin, top + height - menuHeight - margin));
  return { x, y, maxHeight };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

export function visibleViewport(): Viewport | null {
  if (typeof window === "undefined") return null;
  const visual = window.visualViewport;
  if (visual) return { left: visual.offsetLeft, top: visual.offsetTop, width: visual.width, height: visual.height };
  return { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight };
}
