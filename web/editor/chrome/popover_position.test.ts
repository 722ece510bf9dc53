import { describe, expect, it } from "vitest";
import { computePopoverPosition } from "./popover_position";

const window1280 = { left: 0, top: 0, width: 1280, height: 840 };

describe("computePopoverPosition", () => {
  it.each([
    ["at the pointer when it fits", { x: 100, y: 100 }, window1280, null, { x: 100, y: 100, maxHeight: 824 }],
    [
      "up and to the left near the bottom right, 8 px inside",
      { x: 1270, y: 830 },
      window1280,
      { width: 224, height: 300 },
      { x: 1048, y: 530, maxHeight: 824 },
    ],
    [
      "never above the top when flipping would pass it",
      { x: 10, y: 700 },
      window1280,
      { width: 224, height: 800 },
      { x: 10, y: 8, maxHeight: 824 },
    ],
    [
      "within a scrolled visual viewport",
      { x: 0, y: 0 },
      { left: 50, top: 300, width: 400, height: 500 },
      null,
      { x: 58, y: 308, maxHeight: 484 },
    ],
    [
      "a tiny window keeps 160 px of height",
      { x: 5, y: 5 },
      { left: 0, top: 0, width: 100, height: 120 },
      null,
      { x: 8, y: 8, maxHeight: 160 },
    ],
    ["outside a page: the point itself", { x: 3, y: 4 }, null, null, { x: 3, y: 4, maxHeight: 420 }],
  ])("%s", (_name, point, viewport, measured, expected) => {
    expect(computePopoverPosition(point, viewport, measured)).toEqual(expected);
  });
});
