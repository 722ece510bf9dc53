import { expect, test } from "vitest";
import { readScrollEdges } from "./scroll_edges";

test.each([
  { name: "content that fits", scrollTop: 0, scrollHeight: 300, clientHeight: 300, edges: { top: false, bottom: false } },
  { name: "at the top of a long list", scrollTop: 0, scrollHeight: 900, clientHeight: 300, edges: { top: false, bottom: true } },
  { name: "in the middle", scrollTop: 200, scrollHeight: 900, clientHeight: 300, edges: { top: true, bottom: true } },
  { name: "at the end", scrollTop: 600, scrollHeight: 900, clientHeight: 300, edges: { top: true, bottom: false } },
  // Sub-pixel scroll positions of zoomed pages must not light an edge.
  { name: "within a pixel of both ends", scrollTop: 0.6, scrollHeight: 301, clientHeight: 300, edges: { top: false, bottom: false } },
])("$name", ({ scrollTop, scrollHeight, clientHeight, edges }) => {
  expect(readScrollEdges({ scrollTop, scrollHeight, clientHeight })).toEqual(edges);
});
