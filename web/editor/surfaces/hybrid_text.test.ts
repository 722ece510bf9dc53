import { describe, expect, test } from "vitest";
import {
  findMatches,
  classifyLines,
  findNoteComments,
  insertFootnoteEdits,
  lineStyles,
  lineStylesBetween,
  minimalChange,
  setHeadingEdits,
  smartQuote,
  toggleLinePrefixEdits,
  toggleOrderedListEdits,
  toggleWrapEdit,
  trackMatches,
  updateLineInfos,
  updateNoteComments,
  type TextChange,
} from "./hybrid_text";

function apply(text: string, changes: TextChange[]): string {
  // Changes are given in the original text, as the code editor takes them; at one position the
  // earlier change comes first.
  return changes
    .map((change, index) => ({ ...change, index }))
    .sort((a, b) => b.from - a.from || b.index - a.index)
    .reduce((acc, c) => acc.slice(0, c.from) + c.insert + acc.slice(c.to), text);
}

describe("minimalChange", () => {
  test.each([
    ["equal texts", "same", "same", null],
    ["typing in the middle", "abcd", "abXcd", { from: 2, to: 2, insert: "X" }],
    ["deleting at the end", "abcd", "ab", { from: 2, to: 4, insert: "" }],
    ["a repeated letter", "aaa", "aaaa", { from: 3, to: 3, insert: "a" }],
    [
      "a change between long equal stretches",
      `${"x".repeat(3000)}ab${"y".repeat(2500)}`,
      `${"x".repeat(3000)}aXb${"y".repeat(2500)}`,
      { from: 3001, to: 3001, insert: "X" },
    ],
    ["a long text cut short", "z".repeat(5000), "z".repeat(1500), { from: 1500, to: 5000, insert: "" }],
  ])("%s", (_name, current, next, expected) => {
    expect(minimalChange(current, next)).toEqual(expected);
  });

  test.each([
    // 😀 and 😃 share their high surrogate; 😀 and 🙀 share the low one.
    ["two emoji with the same first half", "a😀b", "a😃b"],
    ["two emoji with the same second half", "a😀b", "a🙀b"],
    ["an emoji after a shared one", "😀😀", "😀😃"],
    ["an emoji across a long stretch's edge", `${"p".repeat(1023)}😀${"q".repeat(2047)}`, `${"p".repeat(1023)}😃${"q".repeat(2047)}`],
    [
      "an emoji across a long stretch's edge from the end",
      `${"p".repeat(3000)}😀${"q".repeat(1023)}`,
      `${"p".repeat(3000)}🙀${"q".repeat(1023)}`,
    ],
  ])("never splits a surrogate pair: %s", (_name, current, next) => {
    const change = minimalChange(current, next)!;
    expect(apply(current, [change])).toBe(next);
    expect(change.insert.length % 2).toBe(0);
    expect(change.to - change.from).toBe(2);
  });
});

describe("line styles", () => {
  const classes = (text: string, caretLine = -1) => lineStyles(text.split("\n"), caretLine).map((s) => s.className);

  test("kinds, numbering and the indent after headings", () => {
    const styles = lineStyles(["# Title", "", "First", "", "Second", "- item", "> quoted", "#### Deep", "", "After deep"]);
    expect(styles.map((s) => s.className)).toEqual([
      "cm-md-heading",
      "cm-md-blank",
      "cm-md-paragraph",
      "cm-md-blank",
      "cm-md-paragraph",
      null,
      "cm-md-quote",
      "cm-md-heading",
      "cm-md-blank",
      "cm-md-paragraph",
    ]);
    expect(styles.map((s) => s.number)).toEqual([1, null, 2, null, 3, null, null, null, null, 4]);
    expect(styles.map((s) => s.indent)).toEqual([false, false, false, false, true, false, false, false, false, false]);
  });

  test("in a run of blank lines every second one from the second stays visible, and the caret's line shows as a paragraph", () => {
    expect(classes("a\n\n\nb")).toEqual(["cm-md-paragraph", "cm-md-blank", "cm-md-blank", "cm-md-paragraph"]);
    expect(classes("a\n\n\n\nb")).toEqual(["cm-md-paragraph", "cm-md-blank", "cm-md-empty", "cm-md-blank", "cm-md-paragraph"]);
    expect(classes("a\n\nb", 1)).toEqual(["cm-md-paragraph", "cm-md-paragraph", "cm-md-paragraph"]);
    expect(classes("a\n \t\u00a0\nb")).toEqual(["cm-md-paragraph", "cm-md-blank", "cm-md-paragraph"]);
  });

  test("a line after a hard break continues the paragraph, unless it is a heading or a quote", () => {
    expect(classes("one  \ntwo\n# h  \nthree\nfour  \n> q")).toEqual([
      "cm-md-paragraph",
      "cm-md-continuation",
      "cm-md-heading",
      "cm-md-paragraph",
      "cm-md-paragraph",
      "cm-md-quote",
    ]);
    expect(classes("one \ntwo\n  \nthree")).toEqual(["cm-md-paragraph", "cm-md-paragraph", "cm-md-blank", "cm-md-paragraph"]);
  });
});

describe("line styles kept per line", () => {
  const texts = [
    "# Title\n\nFirst\n\nSecond\n- item\n> quoted\n#### Deep\n\nAfter deep",
    "a\n\n\n\n\nb\n\n\nc  \nd\n## e\n\n\n\nf",
    "\n\none  \ntwo  \n\n# h  \nthree\n",
  ];

  test.each(texts)("any range of lines is styled as in a pass over the whole text: %j", (text) => {
    const lines = text.split("\n");
    const whole = lineStyles(lines);
    const infos = classifyLines(lines);
    for (let first = 0; first < lines.length; first += 1) {
      for (let last = first; last < lines.length; last += 1) {
        expect(lineStylesBetween(infos, first, last)).toEqual(whole.slice(first, last + 1));
      }
    }
  });

  test("a blank line under the caret is a paragraph, indented unless a heading comes before", () => {
    const infos = classifyLines("# H\n\n\nx\n\ny".split("\n"));
    expect(lineStylesBetween(infos, 1, 1, 1)).toEqual([{ className: "cm-md-paragraph", number: null, indent: false }]);
    expect(lineStylesBetween(infos, 4, 5, 4)).toEqual([
      { className: "cm-md-paragraph", number: null, indent: true },
      { className: "cm-md-paragraph", number: 3, indent: true },
    ]);
  });

  test("after any run of line edits the kinds are those of the new text", () => {
    let seed = 5;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const samples = ["", "text", "end  ", "# h", "> q", "- li", "1. n", "   "];
    const line = () => samples[Math.floor(next() * samples.length)];
    let lines = Array.from({ length: 30 }, line);
    let infos = classifyLines(lines);
    for (let edit = 0; edit < 300; edit += 1) {
      const from = Math.floor(next() * lines.length);
      const oldTo = Math.min(lines.length - 1, from + Math.floor(next() * 3));
      const inserted = Array.from({ length: 1 + Math.floor(next() * 3) }, line);
      lines = [...lines.slice(0, from), ...inserted, ...lines.slice(oldTo + 1)];
      infos = updateLineInfos(infos, { from, oldTo, newTo: from + inserted.length - 1 }, lines.length, (i) => lines[i]);
      expect(infos).toEqual(classifyLines(lines));
    }
  });
});

describe("toggleWrap", () => {
  const run = (text: string, from: number, to: number, marker: string) => {
    const edit = toggleWrapEdit(text, from, to, marker);
    const result = apply(text, edit.changes);
    return { text: result, selected: result.slice(edit.selection.from, edit.selection.to), caret: edit.selection.from };
  };

  test.each([
    ["unwraps a selection holding both markers", "say **bold** now", 4, 12, "**", "say bold now", "bold"],
    ["removes markers around the selected word", "say **bold** now", 6, 10, "**", "say bold now", "bold"],
    ["wraps a plain selection", "say bold now", 4, 8, "**", "say **bold** now", "bold"],
    ["puts italics inside bold instead of removing it", "say **bold** now", 6, 10, "*", "say ***bold*** now", "bold"],
    ["unwraps italics", "say *it* now", 4, 8, "*", "say it now", "it"],
    ["removes italics around the word", "say *it* now", 5, 7, "*", "say it now", "it"],
  ])("%s", (_name, text, from, to, marker, expected, selected) => {
    const result = run(text, from, to, marker);
    expect(result.text).toBe(expected);
    expect(result.selected).toBe(selected);
  });

  test("an empty selection gets both markers with the caret between", () => {
    const result = run("ab", 1, 1, "**");
    expect(result.text).toBe("a****b");
    expect(result.caret).toBe(3);
  });
});

describe("line commands", () => {
  test.each([
    ["level 2 on a level-2 heading removes it", "## Title", 2, "Title"],
    ["level 2 on a level-1 heading changes it", "# Title", 2, "## Title"],
    ["level 1 on a paragraph", "Title", 1, "# Title"],
    ["level 0 removes any", "### Title", 0, "Title"],
  ])("setHeading: %s", (_name, text, level, expected) => {
    expect(apply(text, setHeadingEdits(text, 0, 0, level))).toBe(expected);
  });

  test("line prefixes go on the lines that lack them and come off when all have them; blank lines stay", () => {
    const text = "one\n\n> two";
    const added = apply(text, toggleLinePrefixEdits(text, 0, text.length, "> "));
    expect(added).toBe("> one\n\n> two");
    expect(apply(added, toggleLinePrefixEdits(added, 0, added.length, "> "))).toBe("one\n\ntwo");
  });

  test("ordered lists number the lines, replace old numbers and come off when all are numbered", () => {
    const text = "alpha\n7) beta";
    const numbered = apply(text, toggleOrderedListEdits(text, 0, text.length));
    expect(numbered).toBe("1. alpha\n2. beta");
    expect(apply(numbered, toggleOrderedListEdits(numbered, 0, numbered.length))).toBe("alpha\nbeta");
  });

  test("a new footnote takes the number after the largest and its definition goes to the end", () => {
    const text = "One[^3] two";
    const edit = insertFootnoteEdits(text, 11, 11, "A note");
    expect(apply(text, edit.changes)).toBe("One[^3] two[^4]\n\n[^4]: A note");
    expect(edit.caret).toBe(15);
  });
});

describe("smart quotes and matches", () => {
  test.each([
    ['"', "", "“"],
    ['"', "(", "“"],
    ['"', "—", "“"],
    ['"', "–", "“"],
    ['"', " ", "“"],
    ['"', "a", "”"],
    ["'", "n", "’"],
    ["'", "“", "‘"],
  ] as const)("%s after %j gives %s", (quote, before, expected) => {
    expect(smartQuote(quote, before)).toBe(expected);
  });

  test("matches are trimmed, case-insensitive and never overlap", () => {
    expect(findMatches("Aa aaa", " a ")).toHaveLength(5);
    expect(findMatches("aaaa", "aa")).toEqual([
      { from: 0, to: 2 },
      { from: 2, to: 4 },
    ]);
    expect(findMatches("text", "  ")).toEqual([]);
  });
});

describe("matches kept up to date through edits", () => {
  // Texts of few letters, where matches of a self-overlapping query chain and an edit can move the
  // whole chain after it; each edit's result must be what a search of the whole text finds.
  const random = (seed: number) => () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  test.each(["a", "aa", "aba", "B a"])("query %j", (query) => {
    const next = random(query.length * 7919);
    const letters = "aAb \n";
    const pick = (n: number) => Array.from({ length: n }, () => letters[Math.floor(next() * letters.length)]).join("");
    let text = pick(200);
    let tracked = trackMatches(null, text, query);
    for (let edit = 0; edit < 300; edit += 1) {
      const from = Math.floor(next() * (text.length + 1));
      const to = Math.min(text.length, from + Math.floor(next() * 4));
      text = text.slice(0, from) + pick(Math.floor(next() * 4)) + text.slice(to);
      tracked = trackMatches(tracked, text, query);
      expect(tracked.matches).toEqual(findMatches(text, query));
    }
  });

  test("a new query searches afresh, and a blank one finds nothing", () => {
    const tracked = trackMatches(null, "one two one", "one");
    expect(trackMatches(tracked, "one two one", "two").matches).toEqual([{ from: 4, to: 7 }]);
    expect(trackMatches(tracked, "one two one!", " ").matches).toEqual([]);
  });
});

describe("note comments kept up to date through edits", () => {
  const long = "y".repeat(3000);
  test.each([
    ["closing a comment opened far before", `${long}<!-- quorvel-note:n ${long}`, "-->", "end"],
    ["opening a comment before its note id", ` quorvel-note:x -->${long}`, "<!--", 0],
    ["cutting the end of a comment so it runs to the next one", `<!-- quorvel-note:x -->a${long}-->`, "", [22, 23]],
  ] as const)("%s", (_name, before, insert, at) => {
    const [from, to] = at === "end" ? [before.length, before.length] : typeof at === "number" ? [at, at] : at;
    const text = before.slice(0, from) + insert + before.slice(to);
    const notes = updateNoteComments(findNoteComments(before), { from, to, end: from + insert.length }, text.length, (a, b) =>
      text.slice(a, b),
    );
    expect(notes).toEqual(findNoteComments(text));
    expect(notes).toHaveLength(1);
  });

  test("after any run of edits they are those of the new text", () => {
    let seed = 11;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    // A long filler makes the look back and ahead cross more than one stretch of text.
    const pieces = [
      "<!--",
      "-->",
      " quorvel-note:a ",
      ">",
      "x",
      " ",
      "\n",
      "<!-- quorvel-note:b -->",
      "<!--quorvel-note:c-->",
      "y".repeat(2500),
    ];
    const pick = (n: number) => Array.from({ length: n }, () => pieces[Math.floor(next() * pieces.length)]).join("");
    let text = pick(40);
    let notes = findNoteComments(text);
    for (let edit = 0; edit < 1500; edit += 1) {
      const from = Math.floor(next() * (text.length + 1));
      const to = Math.min(text.length, from + Math.floor(next() * next() * 3000));
      const insert = pick(Math.floor(next() * 3));
      text = text.slice(0, from) + insert + text.slice(to);
      notes = updateNoteComments(notes, { from, to, end: from + insert.length }, text.length, (a, b) => text.slice(a, b));
      expect(notes).toEqual(findNoteComments(text));
    }
  });
});
