import { describe, expect, it } from "vitest";
import { draggedWidthPercent, workspaceColumns } from "./column_layout";

const layout = { leftWidth: null, rightWidth: null, leftCollapsed: false, rightCollapsed: false };

describe("the workspace column template", () => {
  it.each([
    ["defaults", layout, "clamp(320px, 23vw, 480px) 0px minmax(0, 1fr) 0px clamp(280px, 20vw, 380px)"],
    [
      "stored widths",
      { ...layout, leftWidth: 40, rightWidth: 25 },
      "clamp(320px, 40vw, 760px) 0px minmax(0, 1fr) 0px clamp(160px, 25vw, 560px)",
    ],
    [
      "a stored width above 60 is ignored",
      { ...layout, leftWidth: 75 },
      "clamp(320px, 23vw, 480px) 0px minmax(0, 1fr) 0px clamp(280px, 20vw, 380px)",
    ],
    [
      "collapsed sides are rails",
      { ...layout, leftWidth: 40, leftCollapsed: true, rightCollapsed: true },
      "60px 0px minmax(0, 1fr) 0px 60px",
    ],
  ])("%s", (_name, value, expected) => {
    expect(workspaceColumns(value)).toBe(expected);
  });

  it.each([
    ["left, inside the range", "left" as const, 500, 40],
    ["left, clamped to 320 px", "left" as const, 100, 25.6],
    ["right, clamped to 560 px", "right" as const, 100, 44.8],
  ])("a dragged %s width is stored as percent of the window", (_name, side, x, percent) => {
    expect(draggedWidthPercent(side, x, { left: 0, right: 1250 }, 1250)).toBeCloseTo(percent);
  });
});
