import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { SharedHistory } from "./shared_history";
import type { EditorSnapshot } from "./snapshot_history";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const md = (markdownText: string): EditorSnapshot => ({ surface: "markdown", markdownText });
const textOf = (snapshot: EditorSnapshot) => (snapshot.surface === "markdown" ? snapshot.markdownText : snapshot.contentText);

/** A text surface over one string: typing changes it, applying an entry writes it back. */
function textEditor() {
  const editor = { text: "a", applied: [] as string[], flags: [false, false] };
  const history: SharedHistory = new SharedHistory({
    capture: () => md(editor.text),
    apply: (snapshot) => {
      editor.applied.push(textOf(snapshot));
      editor.text = textOf(snapshot);
      // The surface reports the change it was given, as a typed one would be.
      history.changed();
    },
    flagsChanged: (canUndo, canRedo) => (editor.flags = [canUndo, canRedo]),
  });
  history.reset(md(editor.text));
  const type = (text: string) => {
    editor.text = text;
    history.changed();
  };
  return { editor, history, type };
}

describe("the shared history in use", () => {
  test("a snapshot is taken once the changes pause for half a second", () => {
    const { editor, history, type } = textEditor();
    type("ab");
    vi.advanceTimersByTime(400);
    type("abc");
    vi.advanceTimersByTime(499);
    expect(editor.flags).toEqual([false, false]);
    vi.advanceTimersByTime(1);
    expect(editor.flags).toEqual([true, false]);
    history.run("undo");
    expect(editor.applied).toEqual(["a"]);
  });

  test("an Undo right after typing takes that typing as an entry of its own", () => {
    const { editor, history, type } = textEditor();
    type("ab");
    vi.advanceTimersByTime(600);
    type("abc");
    history.run("undo");
    expect(editor.applied).toEqual(["ab"]);
    history.run("redo");
    expect(editor.applied).toEqual(["ab", "abc"]);
  });

  test("what applying an entry changes records nothing, so Redo still has its entry", () => {
    const { editor, history, type } = textEditor();
    type("ab");
    vi.advanceTimersByTime(600);
    history.run("undo");
    vi.advanceTimersByTime(2000);
    expect(editor.flags).toEqual([false, true]);
    history.run("redo");
    expect(editor.text).toBe("ab");
  });

  test("Redo after an Undo and new typing does nothing", () => {
    const { editor, history, type } = textEditor();
    type("ab");
    vi.advanceTimersByTime(600);
    history.run("undo");
    type("ax");
    history.run("redo");
    expect(editor.applied).toEqual(["a"]);
    expect(editor.flags).toEqual([true, false]);
  });

  test("the flags are reported even when applying an entry fails", () => {
    const flags: boolean[][] = [];
    const history = new SharedHistory({
      capture: () => md("b"),
      apply: () => {
        throw new Error("no surface");
      },
      flagsChanged: (canUndo, canRedo) => flags.push([canUndo, canRedo]),
    });
    history.reset(md("a"));
    history.changed();
    expect(() => history.run("undo")).toThrow("no surface");
    expect(history.applying).toBe(false);
    expect(flags.at(-1)).toEqual([false, true]);
  });
});
