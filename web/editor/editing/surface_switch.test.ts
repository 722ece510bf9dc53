import { describe, expect, test } from "vitest";
import type { ContentPayload } from "../saving/editor_saving";
import { switchSurface, type Surface, type SurfaceSwitchDeps } from "./surface_switch";

/** A content held both ways, as the view holds it, with every step written down. */
function fakeEditor(surface: Surface, tree: string, markdown: string) {
  const state = { surface, tree, markdown, committed: markdown, log: [] as string[], saved: [] as string[] };
  const deps: SurfaceSwitchDeps = {
    remember: (next) => state.log.push(`remember ${next}`),
    markdown: () => state.markdown,
    writeMarkdown: () => {
      state.log.push("write markdown");
      return `md(${state.tree})`;
    },
    readIntoFormatted: (text) => {
      state.log.push("read markdown");
      state.tree = `tree(${text})`;
      return { contentJson: { type: "doc" }, contentText: state.tree } as ContentPayload;
    },
    commitMarkdown: (text, show) => {
      state.committed = text;
      if (show) state.markdown = text;
    },
    cancelAutosave: () => state.log.push("cancel autosave"),
    save: (payload) => {
      state.log.push("save");
      state.saved.push(payload?.contentText ?? state.tree);
    },
    show: (next) => {
      state.log.push(`show ${next}`);
      state.surface = next;
    },
  };
  const go = (next: Surface) => switchSurface(state.surface, next, deps);
  return { state, go };
}

describe("switching surfaces", () => {
  test.each<[Surface, Surface, string[]]>([
    ["formatted", "hybrid", ["remember hybrid", "write markdown", "show hybrid"]],
    ["formatted", "markup", ["remember markup", "write markdown", "show markup"]],
    ["hybrid", "markup", ["remember markup", "show markup"]],
    ["markup", "hybrid", ["remember hybrid", "show hybrid"]],
    ["hybrid", "formatted", ["remember formatted", "read markdown", "cancel autosave", "show formatted", "save"]],
    ["markup", "formatted", ["remember formatted", "read markdown", "cancel autosave", "show formatted", "save"]],
    ["hybrid", "hybrid", []],
  ])("%s to %s", (from, to, steps) => {
    const { state, go } = fakeEditor(from, "T", "M");
    expect(go(to)).toBe(from !== to);
    expect(state.log).toEqual(steps);
  });

  test("there and back without typing saves once, on the way back, the tree read from the written text", () => {
    const { state, go } = fakeEditor("formatted", "T", "");
    go("hybrid");
    expect([state.markdown, state.committed, state.saved]).toEqual(["md(T)", "md(T)", []]);
    go("markup");
    go("formatted");
    expect(state.saved).toEqual(["tree(md(T))"]);
    expect(state.committed).toBe("md(T)");
  });

  test("text typed on a text surface is what the way back reads and takes as saved", () => {
    const { state, go } = fakeEditor("hybrid", "T", "typed");
    go("formatted");
    expect([state.saved, state.committed]).toEqual([["tree(typed)"], "typed"]);
  });
});
