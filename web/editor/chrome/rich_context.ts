// What a right click and the menu's clipboard items do on the formatted surface. The press of the
// right button never moves the selection (the surface stops it), so the menu decides here what it
// acts on: a footnote reference, the page's selection, the word under the pointer, or the caret.
import type { Editor } from "@tiptap/core";
import type { Node as PmNode } from "@tiptap/pm/model";
import { NodeSelection, TextSelection } from "@tiptap/pm/state";
import { plainTextToSlice } from "../surfaces/paste";

const wordCharacter = /[\p{L}\p{N}'\u2018\u2019-]/u;
const leafCharacter = "\ufffc";

/** The word around a position inside a textblock; inline leaves (footnotes, breaks) end a word. */
export function wordRangeAt(doc: PmNode, pos: number): { from: number; to: number } | null {
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const block = $pos.parent;
  if (!block.isTextblock) return null;
  const text = block.textBetween(0, block.content.size, "", leafCharacter);
  let start = $pos.parentOffset;
  let end = $pos.parentOffset;
  while (start > 0 && wordCharacter.test(text[start - 1])) start -= 1;
  while (end < text.length && wordCharacter.test(text[end])) end += 1;
  if (start === end) return null;
  const base = $pos.start();
  return { from: base + start, to: base + end };
}

function pageSelectionIn(editor: Editor): { from: number; to: number } | null {
  const page = window.getSelection();
  if (!page || page.rangeCount === 0 || page.isCollapsed || !page.toString().trim()) return null;
  const range = page.getRangeAt(0);
  const root = editor.view.dom;
  if (!root.contains(range.startContainer) || !root.contains(range.endContainer)) return null;
  try {
    const from = editor.view.posAtDOM(range.startContainer, range.startOffset);
    const to = editor.view.posAtDOM(range.endContainer, range.endOffset);
    return from === to ? null : { from: Math.min(from, to), to: Math.max(from, to) };
  } catch {
    return null;
  }
}

function footnotePositionOf(editor: Editor, target: EventTarget | null): number | null {
  const element = target instanceof Element ? target.closest("[data-quorvel-footnote]") : null;
  if (!element || !editor.view.dom.contains(element)) return null;
  const pos = editor.view.posAtDOM(element, 0);
  for (const candidate of [pos, pos - 1]) {
    if (candidate >= 0 && editor.state.doc.nodeAt(candidate)?.type.name === "footnoteReference") return candidate;
  }
  return null;
}

/** Sets the selection the menu will act on, for a right click at (x, y) on `target`. */
export function selectForContextMenu(editor: Editor, point: { x: number; y: number }, target: EventTarget | null): void {
  const { state, view } = editor;
  const footnote = footnotePositionOf(editor, target);
  if (footnote !== null) {
    view.dispatch(state.tr.setSelection(NodeSelection.create(state.doc, footnote)));
    return;
  }
  const page = pageSelectionIn(editor);
  if (page) {
    view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, page.from, page.to)));
    return;
  }
  const hit = view.posAtCoords({ left: point.x, top: point.y });
  const pos = hit ? hit.pos : state.doc.content.size;
  const word = wordRangeAt(state.doc, pos);
  const selection = word
    ? TextSelection.create(state.doc, word.from, word.to)
    : TextSelection.near(state.doc.resolve(Math.max(0, Math.min(pos, state.doc.content.size))));
  view.dispatch(state.tr.setSelection(selection));
}

/** The selected text as the clipboard and the notes take it: blocks joined by a blank line. */
export function selectedRichText(editor: Editor): string {
  const { from, to } = editor.state.selection;
  return editor.state.doc.textBetween(from, to, "\n\n").trim();
}

async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    document.execCommand("copy");
  }
}

export async function copyRich(editor: Editor): Promise<boolean> {
  const text = selectedRichText(editor) || (window.getSelection()?.toString().trim() ?? "");
  if (!text) return false;
  await writeClipboard(text);
  return true;
}

export async function cutRich(editor: Editor): Promise<void> {
  if (await copyRich(editor)) editor.chain().focus().deleteSelection().run();
}

export async function pasteRich(editor: Editor): Promise<void> {
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    editor.commands.focus();
    document.execCommand("paste");
    return;
  }
  if (!text) return;
  const { state, view } = editor;
  const tr = text.includes("\n") ? state.tr.replaceSelection(plainTextToSlice(state.schema, text)) : state.tr.insertText(text);
  view.dispatch(tr.scrollIntoView());
  view.focus();
}
