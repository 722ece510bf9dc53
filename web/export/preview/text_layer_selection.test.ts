import { describe, expect, it } from "vitest";
import { groupLines, highlightBands } from "./text_layer_selection";

const box = (top: number, left: number, width: number, height: number) => ({ top, left, width, height });

describe("lines of a text layer", () => {
  it("joins pieces whose centres are within half a height, whatever their order, and sorts lines by top", () => {
    const lines = groupLines([
      { box: box(40, 10, 30, 10), node: "second-left" },
      { box: box(10, 50, 20, 10), node: "first-right" },
      { box: box(11, 10, 35, 12), node: "first-left" },
      { box: box(42, 45, 30, 10), node: "second-right" },
      { box: box(0, 0, 0, 0), node: "empty" },
    ]);
    expect(lines.map(({ start, end, top, left, width }) => ({ start, end, top, left, width }))).toEqual([
      { start: "first-left", end: "first-right", top: 10, left: 10, width: 60 },
      { start: "second-left", end: "second-right", top: 40, left: 10, width: 65 },
    ]);
  });
});

describe("selection bands", () => {
  const layer = box(0, 0, 100, 200);

  it.each([
    // Lines 10 apart with 5 px gaps: each band runs to the middle of the gap below.
    [
      "evenly spaced lines meet halfway",
      [box(10, 0, 50, 10), box(25, 0, 50, 10)],
      [
        [7.5, 22.5],
        [22.5, 37.5],
      ],
    ],
    // A gap taller than the line (a paragraph break) is not shared: both take a tenth of a line.
    [
      "a wide gap is left open",
      [box(10, 0, 50, 10), box(60, 0, 50, 10)],
      [
        [9.5, 20.5],
        [59.5, 70.5],
      ],
    ],
    ["a single line gets a tenth of its height around it", [box(10, 20, 50, 10)], [[9.5, 20.5]]],
  ])("%s", (_name, lines, spans) => {
    const bands = highlightBands(lines, layer);
    const px = (fraction: number) => Math.round(fraction * 200 * 1000) / 1000;
    expect(bands.map((band) => [px(band.top), px(band.top + band.height)])).toEqual(spans);
    expect(bands[0]!.width).toBeCloseTo(0.5);
  });
});
