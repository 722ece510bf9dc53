import { describe, expect, it } from "vitest";
import { unpackFolder } from "./folder_pack";

function pack(files: [string, string][]): Uint8Array {
  const parts: number[] = [];
  for (const [path, text] of files) {
    const name = new TextEncoder().encode(path);
    const body = new TextEncoder().encode(text);
    const head = new DataView(new ArrayBuffer(4));
    head.setUint32(0, name.length, true);
    const size = new DataView(new ArrayBuffer(8));
    size.setBigUint64(0, BigInt(body.length), true);
    parts.push(...new Uint8Array(head.buffer), ...name, ...new Uint8Array(size.buffer), ...body);
  }
  return Uint8Array.from(parts);
}

describe("unpackFolder", () => {
  it("reads every file with its path, empty files and non-ASCII names included", () => {
    const files = unpackFolder(
      pack([
        ["Drafts/Café.md", "# Café"],
        ["Drafts/empty.txt", ""],
        ["Drafts/Part 1/01.md", "One"],
      ]),
    );
    expect(files.map((file) => [file.path, new TextDecoder().decode(file.bytes)])).toEqual([
      ["Drafts/Café.md", "# Café"],
      ["Drafts/empty.txt", ""],
      ["Drafts/Part 1/01.md", "One"],
    ]);
    expect(unpackFolder(new Uint8Array())).toEqual([]);
  });

  it("refuses a pack that was cut short instead of reading past it", () => {
    const whole = pack([["Drafts/a.md", "alpha"]]);
    for (const length of [2, 10, whole.length - 1]) expect(() => unpackFolder(whole.subarray(0, length))).toThrow(/cut short/);
  });
});
