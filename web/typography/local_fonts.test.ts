import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalFontFamilies, LocalFontSync, type LocalFontEnvironment, type LocalFontFace } from "./local_fonts";
import { useWritingPreferencesStore } from "./writing_preferences";

interface FakeFace {
  family: string;
  descriptors: FontFaceDescriptors;
  load(): Promise<FakeFace>;
}

const face = (postscriptName: string, weight = 400, italic = false): LocalFontFace => ({
  postscriptName,
  styleName: "",
  weight,
  italic,
  stretch: "100%",
});

/** A host that knows some families; a face named in `unreadable` has no bytes to give. */
function fakeHost(installed: Record<string, LocalFontFace[]>, unreadable: string[] = []) {
  const fonts = new Set<FakeFace>();
  const calls: string[] = [];
  const gates: (() => void)[] = [];
  let gated = false;
  const environment: LocalFontEnvironment = {
    async invoke<T>(command: string, args: Record<string, unknown>): Promise<T> {
      calls.push(`${command} ${String(args.family)}${args.postscriptName ? ` ${String(args.postscriptName)}` : ""}`);
      if (gated) await new Promise<void>((resolve) => gates.push(resolve));
      if (command === "local_font_faces") {
        const known = installed[String(args.family).toLowerCase()];
        if (known === undefined) throw "the host could not list fonts";
        return known as T;
      }
      if (unreadable.includes(String(args.postscriptName))) throw "the face lives in a font collection";
      return new ArrayBuffer(8) as T;
    },
    makeFace: (family, _data, descriptors) => {
      const made: FakeFace = { family, descriptors, load: () => Promise.resolve(made) };
      return made as unknown as FontFace;
    },
    fonts: {
      add: (added) => (fonts.add(added as unknown as FakeFace), fonts as unknown as FontFaceSet),
      delete: (gone) => fonts.delete(gone as unknown as FakeFace),
    },
    relayout: vi.fn(),
  };
  return {
    environment,
    fonts,
    calls,
    hold: () => (gated = true),
    release: () => {
      gated = false;
      for (const open of gates.splice(0)) open();
    },
  };
}

const garamond = [face("EBGaramond-Regular"), face("EBGaramond-Italic", 400, true), face("EBGaramond-Bold", 700)];

describe("page font families", () => {
  let warn: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => warn.mockRestore());

  it("registers each installed family of the stack with the host's descriptors, once", async () => {
    const host = fakeHost({ "eb garamond": garamond, georgia: [face("Georgia")] });
    const families = createLocalFontFamilies(host.environment);
    families.sync('"EB Garamond", Georgia, serif');
    await families.idle();
    // Families load side by side, so only each family's own faces keep their order.
    expect(families.registered().sort()).toEqual(["eb garamond", "georgia"]);
    const added = [...host.fonts].map((f) => [f.family, f.descriptors]);
    expect(added.sort((a, b) => String(a[0]).localeCompare(String(b[0])))).toEqual([
      ["EB Garamond", { weight: "400", style: "normal", stretch: "100%" }],
      ["EB Garamond", { weight: "400", style: "italic", stretch: "100%" }],
      ["EB Garamond", { weight: "700", style: "normal", stretch: "100%" }],
      ["Georgia", { weight: "400", style: "normal", stretch: "100%" }],
    ]);
    expect(host.environment.relayout).toHaveBeenCalledTimes(2);

    host.calls.length = 0;
    families.sync('"eb garamond", Georgia');
    await families.idle();
    expect(host.calls).toEqual([]);
  });

  it("goes on past a face it cannot read and names it", async () => {
    const host = fakeHost({ "eb garamond": garamond }, ["EBGaramond-Italic"]);
    const families = createLocalFontFamilies(host.environment);
    families.sync("EB Garamond");
    await families.idle();
    expect([...host.fonts].map((f) => f.descriptors.weight)).toEqual(["400", "700"]);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe("Could not hand EBGaramond-Italic to the page");
    expect(host.environment.relayout).toHaveBeenCalledTimes(1);
  });

  it("keeps an unknown family as known-empty but asks again for one it could not list", async () => {
    const host = fakeHost({ nowhere: [] });
    const families = createLocalFontFamilies(host.environment);
    families.sync("Nowhere, Broken");
    await families.idle();
    expect(families.registered()).toEqual(["nowhere"]);
    expect(warn.mock.calls.map((call: unknown[]) => call[0])).toEqual(["Could not look up the font Broken"]);
    expect(host.environment.relayout).not.toHaveBeenCalled();

    host.calls.length = 0;
    families.sync("Nowhere, Broken, serif");
    await families.idle();
    expect(host.calls).toEqual(["local_font_faces Broken"]);
  });

  it("drops the faces of a family that left the stack, also when they arrive late", async () => {
    const host = fakeHost({ "eb garamond": garamond, georgia: [face("Georgia")] });
    const families = createLocalFontFamilies(host.environment);
    families.sync("Georgia");
    await families.idle();
    expect(host.fonts.size).toBe(1);

    host.hold();
    families.sync("EB Garamond");
    expect(host.fonts.size).toBe(0);
    families.sync("serif");
    host.release();
    await families.idle();
    expect(host.fonts.size).toBe(0);
    expect(families.registered()).toEqual([]);
  });

  it("registers a family that left and came back while its first load still ran, once", async () => {
    const host = fakeHost({ georgia: [face("Georgia")] });
    const families = createLocalFontFamilies(host.environment);
    host.hold();
    families.sync("Georgia");
    families.sync("serif");
    families.sync("Georgia");
    host.release();
    await families.idle();
    expect(host.calls.filter((call) => call.startsWith("local_font_faces"))).toHaveLength(1);
    expect(families.registered()).toEqual(["georgia"]);
    expect(host.fonts.size).toBe(1);
  });
});

describe("LocalFontSync", () => {
  afterEach(() => useWritingPreferencesStore.getState().resetPreferences());

  it("follows the custom preset: its faces go with another preset and come back with it", async () => {
    useWritingPreferencesStore.getState().setPreferences({ fontPreset: "custom", customFontFamily: "" });
    const host = fakeHost({ georgia: [face("Georgia")], "times new roman": [face("TimesNewRoman")], times: [] });
    const families = LocalFontSync(host.environment);
    await families.idle();
    // A blank custom stack stands for the literary serif one.
    expect(families.registered().sort()).toEqual(["georgia", "times", "times new roman"]);

    useWritingPreferencesStore.getState().setPreference("fontPreset", "mono");
    expect(host.fonts.size).toBe(0);
    expect(families.registered()).toEqual([]);

    useWritingPreferencesStore.getState().setPreference("fontPreset", "custom");
    await families.idle();
    expect(host.fonts.size).toBe(2);
  });
});
