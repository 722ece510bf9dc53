import { describe, expect, test } from "vitest";
import { activeSearch, currentMatch, findStatus, replaceFieldEnter, stepMatch, type FindBar, type RevealSearch } from "./find";

const closed: FindBar = { open: false, query: "typed", index: 4 };
const open: FindBar = { ...closed, open: true };
const reveal: RevealSearch = { documentId: "d1", query: "cat", ordinal: 2 };

describe("the active search", () => {
  test.each<[string, FindBar, RevealSearch | null, { query: string; wantedIndex: number }]>([
    ["the open bar's query wins over a reveal search", open, reveal, { query: "typed", wantedIndex: 4 }],
    ["a closed bar shows the reveal search at its ordinal", closed, reveal, { query: "cat", wantedIndex: 2 }],
    ["a reveal search for another document shows nothing", closed, { ...reveal, documentId: "d2" }, { query: "", wantedIndex: 0 }],
    ["a closed bar without a reveal search shows nothing", closed, null, { query: "", wantedIndex: 0 }],
  ])("%s", (_name, bar, search, expected) => {
    expect(activeSearch(bar, search, "d1")).toEqual(expected);
  });
});

describe("moving between matches", () => {
  test.each<[number, number, number]>([
    [0, 0, 0],
    [5, 3, 2],
    [-1, 3, 0],
    [1, 3, 1],
  ])("wanted %i of %i matches is match %i", (wanted, count, expected) => {
    expect(currentMatch(wanted, count)).toBe(expected);
  });

  test.each<[number, number, number, number | null]>([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [0, 1, 1, 0],
    [0, 1, 0, null],
  ])("from %i by %i over %i matches lands on %s", (current, delta, count, expected) => {
    expect(stepMatch(current, delta, count)).toBe(expected);
  });

  test("the status reads ready, no matches, or the position", () => {
    expect([findStatus("  ", 3, 0), findStatus("x", 0, 0), findStatus("x", 3, 1)]).toEqual([
      { kind: "ready" },
      { kind: "none" },
      { kind: "at", text: "2 / 3" },
    ]);
  });

  test.each<[boolean, string, ReturnType<typeof replaceFieldEnter>]>([
    [false, "dog", "replace"],
    [true, "dog", { step: -1 }],
    [false, "", { step: 1 }],
    [true, "", { step: -1 }],
  ])("Enter in the replace field with Shift %s and replacement %j", (shift, replacement, expected) => {
    expect(replaceFieldEnter(shift, replacement)).toEqual(expected);
  });
});
