import { describe, expect, it } from "vitest";
import { parseFontFamilyList, replacePrimaryFontFamily } from "./font_stack";
import { fontPresetStacks } from "./writing_preferences";

describe("parseFontFamilyList", () => {
  it.each([
    ['"EB Garamond", Georgia, serif', ["EB Garamond", "Georgia"]],
    ["Inter, INTER, system-ui", ["Inter"]],
    ["serif, ui-monospace, -apple-system, BlinkMacSystemFont", []],
    [`'Foo, "Bar"',  Baz   Qux ,, `, ['Foo, "Bar"', "Baz Qux"]],
    ["", []],
  ])("%j", (stack, families) => {
    expect(parseFontFamilyList(stack)).toEqual(families);
  });
});

describe("replacePrimaryFontFamily", () => {
  it.each([
    [fontPresetStacks["literary-serif"], "Times New Roman", '"Times New Roman", Times, serif'],
    ["", "Iowan Old Style", '"Iowan Old Style"'],
    ['"Iowan Old Style"', "Palatino", '"Palatino"'],
    ["serif, 'Palatino', Georgia", "palatino", '"palatino", Georgia'],
    ["A, B", 'Say "Hi"', '"Say \\"Hi\\"", B'],
  ])("%j with %j", (stack, family, result) => {
    expect(replacePrimaryFontFamily(stack, family)).toBe(result);
  });
});
