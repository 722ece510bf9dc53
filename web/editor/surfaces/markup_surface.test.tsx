// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { findMatches } from "./hybrid_text";
import { MarkupMatchBackdrop, paintMatchLines } from "./markup_surface";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

const roots: Root[] = [];
afterEach(() => {
  act(() => roots.splice(0).forEach((root) => root.unmount()));
  document.body.replaceChildren();
});

function backdrop() {
  const host = document.createElement("div");
  const area = document.createElement("textarea");
  document.body.append(host, area);
  const root = createRoot(host);
  roots.push(root);
  const ref = { current: area };
  const show = (text: string, query: string, activeIndex: number) =>
    act(() =>
      root.render(<MarkupMatchBackdrop textareaRef={ref} text={text} matches={findMatches(text, query)} activeIndex={activeIndex} />),
    );
  return { show, layer: () => host.querySelector(".quorvel-markup-backdrop > div")?.innerHTML ?? null };
}

describe("the markup match backdrop", () => {
  it("paints each line with its matches, the active one marked, and gives empty lines a height", () => {
    const view = backdrop();
    view.show("An ant\n\nbat\n", "a", 1);
    expect(view.layer()).toBe(
      "<div>" +
        '<div><mark class="quorvel-markup-match">A</mark>n <mark class="quorvel-markup-match quorvel-markup-match-active">a</mark>nt</div>' +
        "<div>\u200b</div>" +
        '<div>b<mark class="quorvel-markup-match">a</mark>t</div>' +
        "<div>\u200b</div>" +
        "</div>",
    );
    view.show("nothing here", "a", 0);
    expect(view.layer()).toBeNull();
  });

  it("after any run of edits shows what a fresh paint of the same text shows, in blocks of a bounded size", () => {
    let seed = 17;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const letters = "aab \n";
    const pick = (n: number) => Array.from({ length: n }, () => letters[Math.floor(next() * letters.length)]).join("");
    // Three lines a block, so that edits cross blocks, empty them and overfill them.
    const blockSize = 3;
    const lines = (layer: HTMLElement) => [...layer.children].map((block) => block.innerHTML).join("");
    const layer = document.createElement("div");
    let text = `a${pick(120)}`;
    let active = 0;
    let painted = paintMatchLines(null, layer, text, findMatches(text, "a"), active, blockSize);
    for (let edit = 0; edit < 300; edit += 1) {
      const from = Math.floor(next() * (text.length + 1));
      const to = Math.min(text.length, from + Math.floor(next() * (next() < 0.1 ? 40 : 5)));
      text = `${text.slice(0, from)}${pick(Math.floor(next() * (next() < 0.1 ? 40 : 5)))}${text.slice(to)}`;
      if (next() < 0.2) active = Math.floor(next() * 6);
      painted = paintMatchLines(painted, layer, text, findMatches(text, "a"), active, blockSize);
      const fresh = document.createElement("div");
      paintMatchLines(null, fresh, text, findMatches(text, "a"), active, blockSize);
      expect(lines(layer)).toBe(lines(fresh));
      for (const block of layer.children) expect(block.childElementCount).toBeLessThanOrEqual(2 * blockSize);
    }
  });
});
