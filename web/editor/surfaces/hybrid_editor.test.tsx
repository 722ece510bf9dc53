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

function mount(value: string, onChange: (text: string) => void, currentValue?: () => string) {
  const ref = createRef<HybridEditorHandle>();
  const host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  const render = (next: string) =>
    act(() => root!.render(<HybridEditor ref={ref} value={next} currentValue={currentValue} onChange={onChange} />));
  render(value);
  const view = () => ref.current!.view()!;
  const type = (text: string) =>
    act(() => view().dispatch({ changes: { from: view().state.doc.length, insert: text }, userEvent: "input.type" }));
  const typeAtCaret = (text: string) => act(() => view().dispatch(view().state.replaceSelection(text), { userEvent: "input.type" }));
  const caretToEnd = () => act(() => view().dispatch({ selection: { anchor: view().state.doc.length } }));
  return { render, type, typeAtCaret, caretToEnd, text: () => view().state.doc.toString() };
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

  it("leaves the keys typed after a render read its text where they are, the caret after them", () => {
    let parentText = "One";
    const editor = mount(
      "One",
      (text) => (parentText = text),
      () => parentText,
    );
    editor.caretToEnd();
    editor.typeAtCaret(" T");
    // A render that read the text before the last key commits after it.
    editor.render("One ");
    expect(editor.text()).toBe("One T");
    editor.render("One T");
    editor.typeAtCaret("hen");
    expect(editor.text()).toBe("One Then");
  });
});
