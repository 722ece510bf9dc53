// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const PREFERENCES_KEY = "quorvel:writing-preferences:v1";
const LAYOUT_KEY = "quorvel:workspace-layout:v3";

/** A fresh page load: the stores read local storage as they are created. */
async function load() {
  vi.resetModules();
  const preferences = await import("./writing_preferences");
  const layout = await import("./workspace_layout");
  return { ...preferences, ...layout };
}
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");
const store = (key: string, state: unknown, version: unknown = 0) => localStorage.setItem(key, JSON.stringify({ state, version }));

beforeEach(() => localStorage.clear());

describe("writing preferences", () => {
  it("a fresh profile yields the defaults and the literary serif at 18 px, 1.85", async () => {
    const { useWritingPreferencesStore, defaultWritingPreferences, resolveEditorFontFamily } = await load();
    const state = useWritingPreferencesStore.getState();
    expect(state).toMatchObject(defaultWritingPreferences);
    expect(resolveEditorFontFamily(state)).toBe('Georgia, "Times New Roman", Times, serif');
    expect([state.fontSize, state.lineHeight, state.editorViewMode]).toEqual([18, 1.85, "hybrid"]);
  });

  it("merges a stored record field by field without validating it", async () => {
    store(PREFERENCES_KEY, { fontSize: 100, fontPreset: "mono", futureField: "kept" });
    const { useWritingPreferencesStore } = await load();
    const state = useWritingPreferencesStore.getState() as unknown as Record<string, unknown>;
    expect(state).toMatchObject({ fontSize: 100, fontPreset: "mono", futureField: "kept", showSpaces: false });
    expect(typeof state.setPreference).toBe("function");
  });

  it.each([
    ["another version", { fontSize: 30 }, 1],
    ["no record at all", null, 0],
  ])("ignores %s and keeps the defaults", async (_name, state, version) => {
    store(PREFERENCES_KEY, state, version);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { useWritingPreferencesStore } = await load();
    expect(useWritingPreferencesStore.getState().fontSize).toBe(18);
  });

  it("never reads an older key", async () => {
    store("quorvel:writing-preferences:v0", { fontSize: 30 });
    const { useWritingPreferencesStore } = await load();
    expect(useWritingPreferencesStore.getState().fontSize).toBe(18);
  });

  it("writes the whole record with version 0 on every change, actions left out", async () => {
    const { useWritingPreferencesStore, defaultWritingPreferences } = await load();
    useWritingPreferencesStore.getState().setPreference("showSpaces", true);
    expect(stored(PREFERENCES_KEY)).toEqual({ state: { ...defaultWritingPreferences, showSpaces: true }, version: 0 });
    useWritingPreferencesStore.getState().setPreferences({ fontSize: 22, paragraphStyle: "web" });
    expect(stored(PREFERENCES_KEY).state).toMatchObject({ fontSize: 22, paragraphStyle: "web", showSpaces: true });
    useWritingPreferencesStore.getState().resetPreferences();
    expect(stored(PREFERENCES_KEY).state).toEqual(defaultWritingPreferences);
  });
});

describe("resolveEditorFontFamily", () => {
  it.each([
    ["custom", '  "Iowan Old Style", serif  ', '"Iowan Old Style", serif'],
    ["custom", "   ", 'Georgia, "Times New Roman", Times, serif'],
    ["system-sans", "Ignored", 'Inter, ui-sans-serif, system-ui, -apple-system, BlinkMacSystemFont, "Segoe UI", sans-serif'],
    ["system-serif", "", 'ui-serif, Georgia, Cambria, "Times New Roman", Times, serif'],
    ["mono", "", '"SFMono-Regular", Consolas, "Liberation Mono", ui-monospace, monospace'],
    ["fancy", "", undefined],
  ])("preset %s with custom %j", async (fontPreset, customFontFamily, stack) => {
    const { resolveEditorFontFamily } = await import("./writing_preferences");
    expect(resolveEditorFontFamily({ fontPreset: fontPreset as never, customFontFamily })).toBe(stack);
  });
});

describe("workspace layout", () => {
  it("resetWidths restores the whole default record, collapsed flags and AI width too", async () => {
    store(LAYOUT_KEY, { leftWidth: 30, leftCollapsed: true, aiChatWidth: 500 });
    const { useWorkspaceLayoutStore, defaultWorkspaceLayout } = await load();
    expect(useWorkspaceLayoutStore.getState()).toMatchObject({ leftWidth: 30, rightWidth: null, leftCollapsed: true, aiChatWidth: 500 });
    useWorkspaceLayoutStore.getState().resetWidths();
    expect(stored(LAYOUT_KEY)).toEqual({ state: defaultWorkspaceLayout(), version: 0 });
    expect(defaultWorkspaceLayout()).toEqual({
      leftWidth: null,
      rightWidth: null,
      aiChatWidth: 384,
      leftCollapsed: false,
      rightCollapsed: false,
    });
  });

  it("each setter writes one field and setLayout applies a partial record", async () => {
    const { useWorkspaceLayoutStore } = await load();
    const layout = useWorkspaceLayoutStore.getState();
    layout.setLeftWidth(25);
    layout.setRightWidth(18);
    layout.setAiChatWidth(420);
    layout.setLeftCollapsed(true);
    layout.setRightCollapsed(true);
    expect(stored(LAYOUT_KEY).state).toEqual({
      leftWidth: 25,
      rightWidth: 18,
      aiChatWidth: 420,
      leftCollapsed: true,
      rightCollapsed: true,
    });
    layout.setLayout({ rightWidth: null, rightCollapsed: false });
    expect(stored(LAYOUT_KEY).state).toMatchObject({ leftWidth: 25, rightWidth: null, rightCollapsed: false });
  });
});
