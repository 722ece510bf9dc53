// The keys the editing view takes for itself on every surface, read from plain key presses so the
// rules can be checked without a page: the shared history's Undo and Redo, opening and closing
// find, and Enter on the markup text area, which writes paragraphs and hard breaks in Markdown.

export type KeyPress = { key: string; metaKey: boolean; ctrlKey: boolean; altKey: boolean; shiftKey: boolean };

/** Command on the Mac, Control elsewhere: either one counts. */
export const isMod = (press: Pick<KeyPress, "metaKey" | "ctrlKey">) => press.metaKey || press.ctrlKey;

/** The undo keys of every surface: Mod+Z undoes, Mod+Shift+Z and Mod+Y redo. */
export function historyKey(press: KeyPress): "undo" | "redo" | null {
  if (!isMod(press) || press.altKey) return null;
  const key = press.key.toLowerCase();
  if (key === "z") return press.shiftKey ? "redo" : "undo";
  if (key === "y") return "redo";
  return null;
}

/** Mod+F opens find from anywhere; Escape closes it only while it is open, so it travels on otherwise. */
export function findKey(press: KeyPress, findOpen: boolean): "open" | "close" | null {
  if (isMod(press) && !press.altKey && !press.shiftKey && press.key.toLowerCase() === "f") return "open";
  if (press.key === "Escape" && findOpen) return "close";
  return null;
}

/** What Enter writes on the markup surface: a blank line, or with Shift a hard break. */
export function markupEnterText(press: KeyPress): string | null {
  if (press.key !== "Enter" || isMod(press) || press.altKey) return null;
  return press.shiftKey ? "  \n" : "\n\n";
}

/** The text with `insert` over the selection, and the caret after it. */
export function insertOverSelection(text: string, start: number, end: number, insert: string): { text: string; caret: number } {
  return { text: text.slice(0, start) + insert + text.slice(end), caret: start + insert.length };
}
