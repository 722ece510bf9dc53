import { describe, expect, it } from "vitest";
import { keyProblem, maxKeyLength } from "./key_vault";

describe("what can be kept as a key", () => {
  it.each<[string, string, ReturnType<typeof keyProblem>]>([
    ["a plain key", "sk-proj-Abc123_-.", null],
    ["a key pasted with its line end and blanks around it", "  AIzaSy-key\r\n", null],
    ["an empty text (the key removed)", "", null],
    ["a key at the length limit", "k".repeat(maxKeyLength), null],
    ["a text over the limit", "k".repeat(100_000), { kind: "too-long", limit: maxKeyLength }],
    ["two keys on two lines", "sk-one\nsk-two", { kind: "control-character" }],
    ["a tab inside", "sk-one\tsk-two", { kind: "control-character" }],
    ["a NUL inside", "sk-\u0000-key", { kind: "control-character" }],
    ["a NUL at the end, which trimming keeps", "sk-key\u0000", { kind: "control-character" }],
  ])("%s", (_name, text, expected) => {
    expect(keyProblem(text)).toEqual(expected);
  });
});
