// The workspace grid's column template and the dragged widths behind it. Widths are stored as
// percent of the window width; a stored width above 60 % is not honoured (it came from a
// much narrower window) and the default clamp is used instead.
import type { WorkspaceLayout } from "@/typography/workspace_layout";

export const leftWidthRange = { min: 320, max: 760 } as const;
export const rightWidthRange = { min: 160, max: 560 } as const;
export const collapsedRailWidth = "60px";
export const largestHonouredWidth = 60;
export const leftColumnDefault = "clamp(320px, 23vw, 480px)";
export const rightColumnDefault = "clamp(280px, 20vw, 380px)";
export const desktopQuery = "(min-width: 768px)";

function column(collapsed: boolean, stored: number | null, range: { min: number; max: number }, fallback: string): string {
  if (collapsed) return collapsedRailWidth;
  if (stored !== null && Number.isFinite(stored) && stored <= largestHonouredWidth) {
    return `clamp(${range.min}px, ${stored}vw, ${range.max}px)`;
  }
  return fallback;
}

/** The value of `--quorvel-workspace-columns`: left, a 0-px handle, the middle, a handle, right. */
export function workspaceColumns(layout: Pick<WorkspaceLayout, "leftWidth" | "rightWidth" | "leftCollapsed" | "rightCollapsed">): string {
  const left = column(layout.leftCollapsed, layout.leftWidth, leftWidthRange, leftColumnDefault);
  const right = column(layout.rightCollapsed, layout.rightWidth, rightWidthRange, rightColumnDefault);
  return `${left} 0px minmax(0, 1fr) 0px ${right}`;
}

/** The stored percent for a pointer position during a drag of one side's handle. */
export function draggedWidthPercent(
  side: "left" | "right",
  pointerX: number,
  grid: { left: number; right: number },
  windowWidth: number,
): number {
  const range = side === "left" ? leftWidthRange : rightWidthRange;
  const raw = side === "left" ? pointerX - grid.left : grid.right - pointerX;
  const width = Math.min(range.max, Math.max(range.min, raw));
  return (width / (windowWidth || 1)) * 100;
}
