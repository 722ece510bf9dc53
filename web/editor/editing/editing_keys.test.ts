import { describe, expect, test } from "vitest";
import { findKey, historyKey, insertOverSelection, markupEnterText, type KeyPress } from "./editing_keys";

const press = (key: string, mods = ""): KeyPress => ({
  key,
  metaKey: mods.includes("cmd"),
  ctrlKey: mods.includes("ctrl"),
  altKey: mods.includes("alt"),
  shiftKey: mods.includes("shift"),
});

describe("the editing keys", () => {
  test.each<[string, KeyPress, ReturnType<typeof historyKey>]>([
    ["Ctrl+Z", press("z", "ctrl"), "undo"],
    ["Cmd+Z", press("z", "cmd"), "undo"],
    ["Ctrl+Shift+Z (the key reads upper case)", press("Z", "ctrl shift"), "redo"],
    ["Ctrl+Y", press("y", "ctrl"), "redo"],
    ["Ctrl+Alt+Z is not ours", press("z", "ctrl alt"), null],
    ["a plain z is typing", press("z"), null],
    ["Ctrl+X", press("x", "ctrl"), null],
  ])("history: %s", (_name, key, expected) => {
    expect(historyKey(key)).toBe(expected);
  });

  test.each<[string, KeyPress, boolean, ReturnType<typeof findKey>]>([
    ["Ctrl+F opens", press("f", "ctrl"), false, "open"],
    ["Cmd+F opens again while open", press("F", "cmd"), true, "open"],
    ["Ctrl+Shift+F is not find", press("f", "ctrl shift"), false, null],
    ["Ctrl+Alt+F is not find", press("f", "ctrl alt"), false, null],
    ["Escape closes an open bar", press("Escape"), true, "close"],
    ["Escape travels on while the bar is closed", press("Escape"), false, null],
  ])("find: %s", (_name, key, open, expected) => {
    expect(findKey(key, open)).toBe(expected);
  });

  test.each<[string, KeyPress, string | null]>([
    ["Enter writes a blank line", press("Enter"), "\n\n"],
    ["Shift+Enter writes a hard break", press("Enter", "shift"), "  \n"],
    ["Ctrl+Enter is left alone", press("Enter", "ctrl"), null],
    ["Alt+Enter is left alone", press("Enter", "alt"), null],
    ["other keys are typing", press("a"), null],
  ])("markup Enter: %s", (_name, key, expected) => {
    expect(markupEnterText(key)).toBe(expected);
  });

  test("an insertion replaces the selection and puts the caret after it", () => {
    expect(insertOverSelection("one two", 3, 4, "\n\n")).toEqual({ text: "one\n\ntwo", caret: 5 });
    expect(insertOverSelection("ab", 2, 2, "  \n")).toEqual({ text: "ab  \n", caret: 5 });
  });
});
