// The custom editor font's families as page fonts, built from the installed font files the
// host hands over. A web page cannot read the user's font files itself, and the web view
// does not see every installed face by name, so the editor would otherwise fall back to the
// next family of its stack.
import { invoke as hostInvoke } from "@/shell/bridge";
import { parseFontFamilyList } from "./font_stack";
import { resolveEditorFontFamily, useWritingPreferencesStore, type WritingPreferences } from "./writing_preferences";

/** One installed face as the host describes it. */
export interface LocalFontFace {
  postscriptName: string;
  styleName: string;
  /** CSS weight, 1 to 1000. */
  weight: number;
  italic: boolean;
  /** CSS font-stretch percentage, such as "100%". */
  stretch: string;
}

/** What the sync needs of its surroundings; the page's own by default. */
export interface LocalFontEnvironment {
  invoke<T>(command: string, args: Record<string, unknown>): Promise<T>;
  makeFace(family: string, data: ArrayBuffer, descriptors: FontFaceDescriptors): FontFace;
  fonts: Pick<FontFaceSet, "add" | "delete">;
  /** Tells code that measures text to lay it out again with the new faces. */
  relayout(): void;
}

export interface LocalFontFamilies {
  sync(stack: string): void;
  /** Lower-cased names of the families registered now (for tests and diagnostics). */
  registered(): string[];
  /** Settles when no family is being loaded. */
  idle(): Promise<void>;
}

export function createLocalFontFamilies(environment: LocalFontEnvironment): LocalFontFamilies {
  const registered = new Map<string, FontFace[]>();
  const loading = new Map<string, Promise<void>>();
  let wanted = new Set<string>();

  async function loadLocalFontFamily(family: string): Promise<void> {
    const key = family.toLowerCase();
    const records = await environment.invoke<LocalFontFace[]>("local_font_faces", { family });
    const added: FontFace[] = [];
    // One face after another: each answer is a whole font file, and a family is seldom more
    // than a few faces.
    for (const record of records ?? []) {
      try {
        const data = await environment.invoke<ArrayBuffer>("local_font_face_data", {
          family,
          postscriptName: record.postscriptName,
        });
        const face = environment.makeFace(family, data, {
          weight: String(record.weight),
          style: record.italic ? "italic" : "normal",
          stretch: record.stretch,
        });
        await face.load();
        environment.fonts.add(face);
        added.push(face);
      } catch (error) {
        console.warn(`Could not hand ${record.postscriptName} to the page`, error);
      }
    }
    // The stack changed while the faces loaded: what came too late goes again.
    if (!wanted.has(key)) {
      for (const face of added) environment.fonts.delete(face);
      return;
    }
    registered.set(key, added);
    if (added.length > 0) environment.relayout();
  }

  function sync(stack: string): void {
    const families = parseFontFamilyList(stack);
    wanted = new Set(families.map((family) => family.toLowerCase()));
    for (const [key, faces] of registered) {
      if (wanted.has(key)) continue;
      for (const face of faces) environment.fonts.delete(face);
      registered.delete(key);
    }
    for (const family of families) {
      const key = family.toLowerCase();
      if (registered.has(key) || loading.has(key)) continue;
      const load = loadLocalFontFamily(family)
        .catch((error: unknown) => console.warn(`Could not look up the font ${family}`, error))
        .finally(() => loading.delete(key));
      loading.set(key, load);
    }
  }

  return {
    sync,
    registered: () => [...registered.keys()],
    idle: async () => {
      while (loading.size > 0) await Promise.all(loading.values());
    },
  };
}

/** The stack whose families should be page fonts: the custom one, only while it is chosen. */
export function wantedLocalFontStack(preferences: Pick<WritingPreferences, "fontPreset" | "customFontFamily">): string {
  return preferences.fontPreset === "custom" ? (resolveEditorFontFamily(preferences) ?? "") : "";
}

function pageEnvironment(): LocalFontEnvironment {
  return {
    invoke: (command, args) => hostInvoke(command, args),
    makeFace: (family, data, descriptors) => new FontFace(family, data, descriptors),
    fonts: document.fonts,
    relayout: () => window.dispatchEvent(new Event("resize")),
  };
}

/**
 * Keeps the custom editor stack's installed families registered as page fonts for the life
 * of the page. Called once, by the main window's desktop boot.
 */
export function LocalFontSync(environment: LocalFontEnvironment = pageEnvironment()): LocalFontFamilies {
  const families = createLocalFontFamilies(environment);
  let synced = wantedLocalFontStack(useWritingPreferencesStore.getState());
  families.sync(synced);
  useWritingPreferencesStore.subscribe((preferences) => {
    const stack = wantedLocalFontStack(preferences);
    if (stack === synced) return;
    synced = stack;
    families.sync(stack);
  });
  return families;
}
