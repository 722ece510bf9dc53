// @vitest-environment jsdom
import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HybridEditor, type HybridEditorHandle } from "./hybrid_editor";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
});

function mount(value: string, onChange: (text: string) => void) {
  const ref = createRef<HybridEditorHandle>();
  const host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  const render = (next: string) => act(() => root!.render(<HybridEditor ref={ref} value={next} onChange={onChange} />));
  render(value);
  const view = () => ref.current!.view()!;
  const type = (text: string) =>
    act(() => view().dispatch({ changes: { from: view().state.doc.length, insert: text }, userEvent: "input.type" }));
  return { render, type, text: () => view().state.doc.toString() };
}

describe("the hybrid editor's value", () => {
  it("reports typing, and keeps it when the parent passes the reported text back", () => {
    const onChange = vi.fn();
    const editor = mount("One", onChange);
    editor.type("!");
    expect(onChange).toHaveBeenLastCalledWith("One!");
    editor.render("One!");
    expect(editor.text()).toBe("One!");
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an earlier text the parent gave", "One"],
    ["a new text", "Two"],
  ])("applies %s over typing, without reporting it", (_case, next) => {
    const onChange = vi.fn();
    const editor = mount("One", onChange);
    editor.type("!");
    editor.render(next);
    expect(editor.text()).toBe(next);
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});
