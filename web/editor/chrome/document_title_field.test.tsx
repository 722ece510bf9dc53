// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LocaleProvider } from "@/i18n/locale_provider";
import { DocumentTitleField } from "./document_title_field";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: ReturnType<typeof createRoot>;
beforeEach(() => {
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function show(title: string, onCommit: (text: string) => void | Promise<void>) {
  act(() =>
    root.render(
      <LocaleProvider initialLocale="en">
        <DocumentTitleField title={title} onCommit={onCommit} />
      </LocaleProvider>,
    ),
  );
}

const field = () => container.querySelector<HTMLInputElement>('input[aria-label="Document title"]')!;
const widthCopy = () => container.querySelector("[aria-hidden].invisible")!.textContent;

function type(text: string) {
  const input = field();
  act(() => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("the document title field", () => {
  test("follows the title, except while the user is typing in it", () => {
    const onCommit = vi.fn();
    show("Chapter One", onCommit);
    expect(field().value).toBe("Chapter One");
    show("Chapter 1", onCommit);
    expect(field().value).toBe("Chapter 1");

    type("Chapter Two");
    show("Renamed elsewhere", onCommit);
    expect(field().value).toBe("Chapter Two");
    expect(onCommit).not.toHaveBeenCalled();
  });

  test("Enter leaves the field and commits the text as typed; then the field shows the document's title", async () => {
    let finish!: () => void;
    const onCommit = vi.fn(() => new Promise<void>((done) => (finish = done)));
    show("Chapter One", onCommit);
    type(" Chapter Two ");
    act(() => {
      field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    expect(document.activeElement).not.toBe(field());
    expect(onCommit).toHaveBeenCalledWith(" Chapter Two ");
    // While the rename runs the typed text stays; a refused rename leaves the old title.
    expect(field().value).toBe(" Chapter Two ");
    await act(async () => finish());
    expect(field().value).toBe("Chapter One");
  });

  test("an empty field keeps the width of the word Untitled", () => {
    show("Chapter One", vi.fn());
    expect(widthCopy()).toBe("Chapter One");
    type("");
    expect(widthCopy()).toBe("Untitled");
  });
});
