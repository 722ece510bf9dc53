import { afterEach, describe, expect, it, vi } from "vitest";
import { openFontPanel } from "./font_panel";

describe("openFontPanel", () => {
  afterEach(() => {
    delete (globalThis as { window?: Window }).window;
    vi.restoreAllMocks();
  });

  it("hears picks until stopped and only warns when the host cannot open the panel", async () => {
    const handlers = new Set<(payload: unknown) => void>();
    const invoke = vi.fn(() => Promise.reject("open_font_panel is not available in this build"));
    (globalThis as { window?: unknown }).window = {
      __QUORVEL_HOST__: {
        invoke,
        listen: (_event: string, handler: (payload: unknown) => void) => {
          handlers.add(handler);
          return () => handlers.delete(handler);
        },
        label: "main",
        serviceOrigin: "",
      },
    };
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const picks: string[] = [];
    const stop = openFontPanel("", (family) => picks.push(family));
    expect(invoke).toHaveBeenCalledWith("open_font_panel", { family: "" }, undefined);
    handlers.forEach((heard) => heard("Inter"));
    handlers.forEach((heard) => heard(42));
    expect(picks).toEqual(["Inter"]);
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith("Could not open the Fonts panel", "open_font_panel is not available in this build");
    stop();
    expect(handlers.size).toBe(0);
  });

  it("warns instead of throwing in a plain browser", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const stop = openFontPanel("Inter", () => {});
    expect(warn).toHaveBeenCalledTimes(1);
    expect(() => stop()).not.toThrow();
  });
});
