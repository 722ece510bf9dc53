// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useWorkspaceLayoutStore } from "./workspace_layout";
import { defaultWritingPreferences, useWritingPreferencesStore } from "./writing_preferences";
import { effectiveIndent, formatPreferenceValue, WritingPreferencesSheet } from "./writing_preferences_sheet";
import { LocaleProvider } from "@/i18n/locale_provider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("shown values", () => {
  it.each([
    [18, "px", "18px"],
    [1.85, "", "1.85"],
    [1.5, "em", "1.50em"],
    [100, "%", "100%"],
  ])("%s with %j reads %s", (value, suffix, text) => {
    expect(formatPreferenceValue(value, suffix)).toBe(text);
  });

  it.each([
    [2, 2],
    [Number.NaN, 1.45],
    ["2", 1.45],
    [undefined, 1.45],
  ])("the indent %s counts as %s", (stored, indent) => {
    expect(effectiveIndent(stored)).toBe(indent);
  });
});

describe("the sheet", () => {
  let root: Root;
  let host: HTMLDivElement;

  beforeEach(() => {
    localStorage.clear();
    useWritingPreferencesStore.getState().resetPreferences();
    useWorkspaceLayoutStore.getState().resetWidths();
    vi.stubGlobal(
      "ResizeObserver",
      class {
        observe() {}
        disconnect() {}
      },
    );
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <WritingPreferencesSheet open onOpenChange={() => {}} />
        </LocaleProvider>,
      ),
    );
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    delete window.__QUORVEL_HOST__;
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const byLabel = (label: string) => document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`);
  const selectOf = (label: string) =>
    [...document.querySelectorAll("label")].find((row) => row.textContent?.startsWith(label))!.querySelector("select")!;
  const change = (element: HTMLInputElement | HTMLSelectElement, value: string) =>
    act(() => {
      const prototype = element instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(element, value);
      element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
    });
  const button = (text: string) => [...document.querySelectorAll("button")].find((b) => b.textContent === text)!;

  it("stores a range change at once, the whole record under its key", () => {
    change(byLabel("Font size")!, "22");
    expect(useWritingPreferencesStore.getState().fontSize).toBe(22);
    expect(JSON.parse(localStorage.getItem("quorvel:writing-preferences:v1")!)).toEqual({
      state: { ...defaultWritingPreferences, fontSize: 22 },
      version: 0,
    });
    expect(document.body.textContent).toContain("22px");
  });

  it("shows a stored size beyond the range as it is", () => {
    act(() => useWritingPreferencesStore.getState().setPreference("fontSize", 100));
    expect(document.body.textContent).toContain("100px");
    expect(byLabel("Font size")!.max).toBe("40");
  });

  it("hides the indent outside the book style and keeps it for the way back", () => {
    change(byLabel("Paragraph indent")!, "2");
    change(selectOf("Paragraph style"), "web");
    expect(byLabel("Paragraph indent")).toBeNull();
    const preview = document.querySelector<HTMLElement>('[data-testid="writing-preview"] p')!;
    expect(preview.style.textIndent).toBe("0px");
    change(selectOf("Paragraph style"), "book");
    expect(byLabel("Paragraph indent")!.value).toBe("2");
  });

  it("custom with an empty stack keeps the literary serif and shows that no font is chosen", () => {
    change(selectOf("Font family"), "custom");
    expect(document.body.textContent).toContain("No font chosen");
    const preview = document.querySelector<HTMLElement>('[data-testid="writing-preview"]')!;
    expect(preview.style.fontFamily).toContain("Georgia");
    expect(useWritingPreferencesStore.getState()).toMatchObject({ fontPreset: "custom", customFontFamily: "" });
  });

  it("Browse opens the Fonts panel on the family shown and a pick heads the stack, once", async () => {
    const invoke = vi.fn(async () => null);
    const listeners = new Set<(payload: unknown) => void>();
    window.__QUORVEL_HOST__ = {
      invoke,
      listen: (event, handler) => {
        expect(event).toBe("font-panel-picked");
        listeners.add(handler);
        return () => listeners.delete(handler);
      },
      label: "main",
      serviceOrigin: "",
    };
    act(() => useWritingPreferencesStore.getState().setPreferences({ fontPreset: "custom", customFontFamily: '"EB Garamond", serif' }));
    expect(document.querySelector('[title="EB Garamond"]')).not.toBeNull();
    act(() => button("Browse…").click());
    act(() => button("Browse…").click());
    expect(invoke).toHaveBeenCalledWith("open_font_panel", { family: "EB Garamond" }, undefined);
    expect(listeners.size).toBe(1);

    act(() => listeners.forEach((heard) => heard("Liberation Serif")));
    expect(useWritingPreferencesStore.getState().customFontFamily).toBe('"Liberation Serif", serif');
    expect(document.querySelector('[title="Liberation Serif"]')).not.toBeNull();

    act(() => root.unmount());
    expect(listeners.size).toBe(0);
    act(() => (root = createRoot(host)));
  });

  it("fades the column's lower edge when a sheet opened later has more below", () => {
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <WritingPreferencesSheet open={false} onOpenChange={() => {}} />
        </LocaleProvider>,
      ),
    );
    // jsdom lays nothing out: give the scrolling column a long content.
    const isColumn = (element: HTMLElement) => element.classList.contains("overflow-auto");
    vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return isColumn(this) ? 900 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return isColumn(this) ? 300 : 0;
    });
    act(() =>
      root.render(
        <LocaleProvider initialLocale="en">
          <WritingPreferencesSheet open onOpenChange={() => {}} />
        </LocaleProvider>,
      ),
    );
    const fade = (edge: "top" | "bottom") => document.querySelector<HTMLElement>(`[aria-hidden="true"].sticky.${edge}-0`)!.className;
    expect(fade("bottom")).toContain("opacity-100");
    expect(fade("top")).toContain("opacity-0");
  });

  it("the footer resets the widths and the preferences without asking", () => {
    act(() => useWorkspaceLayoutStore.getState().setLayout({ leftCollapsed: true, aiChatWidth: 600, leftWidth: 40 }));
    act(() => button("Reset workspace widths").click());
    expect(useWorkspaceLayoutStore.getState()).toMatchObject({ leftCollapsed: false, aiChatWidth: 384, leftWidth: null });
    change(byLabel("Line height")!, "2");
    act(() => button("Reset preferences").click());
    expect(useWritingPreferencesStore.getState().lineHeight).toBe(1.85);
  });
});
