// The active surface and the rules for leaving it. The three surfaces show one content: the
// formatted one holds it as a tree, the two text surfaces as its Markdown. A switch to a text
// surface writes the tree's Markdown (between the two text surfaces the text stays as it is); a
// switch back reads the text into the tree and saves it at once, since the text surfaces save
// quietly and the tree the writer now sees must be the one the service holds.
import type { EditorViewMode } from "@/typography/writing_preferences";
import type { ContentPayload } from "../saving/editor_saving";

export type Surface = EditorViewMode;

export interface SurfaceSwitchDeps {
  /** Keeps the choice as the writer's preference. */
  remember(surface: Surface): void;
  /** The text surfaces' text as it is now. */
  markdown(): string;
  /** The formatted content's Markdown, with the shown notes. */
  writeMarkdown(): string;
  /**
   * Reads the text into the formatted surface; the content to save, or null when the page already
   * shows that text (it is the Markdown last written from the page's own tree).
   */
  readIntoFormatted(markdown: string): ContentPayload | null;
  /** Takes a text as the one last saved from the text surfaces, and shows it there when asked. */
  commitMarkdown(markdown: string, show: boolean): void;
  cancelAutosave(): void;
  /** A save at once, reported as any other: the given content, or the page's own when null. */
  save(payload: ContentPayload | null): void;
  show(surface: Surface): void;
}

/** Switches from `current` to `next`; false when `next` is already shown. */
export function switchSurface(current: Surface, next: Surface, deps: SurfaceSwitchDeps): boolean {
  if (next === current) return false;
  deps.remember(next);
  if (next === "formatted") {
    const markdown = deps.markdown();
    const payload = deps.readIntoFormatted(markdown);
    deps.commitMarkdown(markdown, false);
    // The save below carries the text a pending autosave would have sent.
    deps.cancelAutosave();
    deps.show(next);
    deps.save(payload);
    return true;
  }
  if (current === "formatted") deps.commitMarkdown(deps.writeMarkdown(), true);
  deps.show(next);
  return true;
}
