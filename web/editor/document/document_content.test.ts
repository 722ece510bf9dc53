import { describe, expect, it } from "vitest";
import {
  readStoredContent,
  readStoredContentStart,
  appendFootnotesText,
  collectFootnotes,
  documentContentText,
  documentPlainText,
  emptyDocument,
  headingLevelsFromMarkdown,
  newFootnoteId,
  normalizeHeadingLevels,
  parseDocumentJson,
  readFootnoteBodies,
  repairFootnotes,
} from "./document_content";
import type { ContentNode } from "./document_content";
import { br, doc, fn, h, p, pageBreak, quote, rule, ul } from "../../../tests/support/content_trees";

describe("reading stored content", () => {
  it.each([null, "", "{", "42", '"text"', "[]", '{"type":"paragraph"}'])("unreadable content %j reads as the empty document", (json) => {
    expect(parseDocumentJson(json)).toEqual(emptyDocument());
  });

  it("clamps stored heading levels to 3 and keeps valid ones and other attributes", () => {
    const stored = doc(
      h(9, "nine"),
      { type: "heading", attrs: { textAlign: "center" }, content: [{ type: "text", text: "none" }] },
      h(6, "six"),
    );
    const read = parseDocumentJson(JSON.stringify(stored));
    expect(read.content!.map((node) => node.attrs)).toEqual([{ level: 3 }, { textAlign: "center", level: 3 }, { level: 6 }]);
  });

  // The editor reads a whole stored manuscript at every open; a walk copies only what it changes.
  it.each([
    ["heading levels", (tree: ContentNode) => normalizeHeadingLevels(tree), h(9, "deep"), { level: 3 }],
    [
      "footnotes",
      (tree: ContentNode) => repairFootnotes(tree, ""),
      p(fn(null, "body", "")),
      { id: "fallback-1", body: "body", label: "1" },
    ],
  ])("a walk over the %s copies only the path to what it changed", (_name, walk, changed, attrs) => {
    const tree = doc(p("before"), quote(p("kept"), changed, p("after")), ul([p("list")]));
    const result = walk(tree);
    expect(result.content![0]).toBe(tree.content![0]);
    expect(result.content![2]).toBe(tree.content![2]);
    const [kept, walked, after] = result.content![1].content!;
    expect(kept).toBe(tree.content![1].content![0]);
    expect(after).toBe(tree.content![1].content![2]);
    expect(walked.type === "heading" ? walked.attrs : walked.content![0].attrs).toEqual(attrs);
    expect(walk(result)).toBe(result);
  });

  it("takes heading levels from Markdown lines outside fenced code", () => {
    expect(headingLevelsFromMarkdown("# one\r\n   ### three\n####### no\n#none\n```\n## code\n```\n###### six")).toEqual([1, 3, 6]);
  });
});

describe("reading the first blocks of stored content alone", () => {
  const tricky = doc(
    { type: "heading", attrs: { level: 9 }, content: [{ type: "text", text: "Level out of range" }] },
    p('Quotes "}]" and a backslash \\ before a quote \\"'),
    p("One", fn("f1", "")),
    ul([p("content"), p('"content": [')]),
    p("Two", fn("", "")),
    quote(p("{ [ } ]")),
    rule(),
    p("The end."),
  );
  const text = "One\n\nFootnotes:\n[1] First body\n[2] Second body";
  // Wherever the reading stops, the blocks it gives are those the whole reading starts with.
  it.each<[string, string]>([
    ["a document as the editor stores it", JSON.stringify(tricky)],
    ["keys before the blocks, and spaces", JSON.stringify({ type: "doc", attrs: { content: [1] }, content: tricky.content }, null, 2)],
  ])("%s", (_name, json) => {
    const whole = readStoredContent(json, text);
    let read = 0;
    for (let length = 0; length <= json.length; length += 1) {
      const start = readStoredContentStart(json, text, length);
      if (!start) continue;
      read += 1;
      expect(start.continues).toBe(true);
      expect(start.tree.content!.length).toBeLessThan(whole.content!.length);
      expect(start.tree.content).toEqual(whole.content!.slice(0, start.tree.content!.length));
    }
    expect(read).toBeGreaterThan(0);
  });

  it.each<[string, string | null]>([
    ["no content", null],
    ["a start that is no JSON", '{"type":"doc","content":[{"type":"paragraph" "x"},{}]}'],
    ["blocks before the type", JSON.stringify({ content: tricky.content, type: "doc" })],
    ["no document", JSON.stringify({ type: "paragraph", content: tricky.content })],
    ["a document shorter than the length", JSON.stringify(doc(p("a"), p("b")))],
  ])("reads nothing from %s", (_name, json) => {
    expect(readStoredContentStart(json, "", 1000)).toBeNull();
  });
});

describe("plain text and the footnote appendix", () => {
  it("separates every block but the first top-level one, nested blocks included", () => {
    expect(documentPlainText(doc(ul([p("a")], [p("b")])))).toBe("\n\n\n\na\n\n\n\nb");
    expect(documentPlainText(doc(p("one", br(), "two"), pageBreak(), quote(p("q")), rule(), p("x", fn("i", "body", "1"))))).toBe(
      "one\ntwo\n\n\n\n\n\nq\n\n\n\nx",
    );
  });

  it("numbers the appendix by position, one line per footnote id, skipping empty bodies", () => {
    const tree = doc(p("Alpha ", fn("a", "First", "7"), fn("z", "", "8"), fn("b", "Second", ""), fn("a", "First", "9")));
    expect(collectFootnotes(tree)).toEqual([
      { id: "a", label: "7", body: "First" },
      { id: "b", label: "2", body: "Second" },
    ]);
    expect(documentContentText(tree)).toBe("Alpha\n\nFootnotes:\n\n[1] First\n\n[2] Second");
    expect(appendFootnotesText(doc(p("x", fn("z", "", "1"))), "x  ")).toBe("x  ");
    expect(appendFootnotesText(doc(p(fn("a", "Only", ""))), "")).toBe("Footnotes:\n\n[1] Only");
  });
});

describe("repairing footnotes from the stored text", () => {
  it("reads bodies only after a blank line and the appendix heading", () => {
    expect(readFootnoteBodies(null)).toEqual([]);
    expect(readFootnoteBodies("Footnotes:\n[1] not an appendix")).toEqual([]);
    expect(readFootnoteBodies("Text\n\nFootnotes:\n\n[1]  First \n\nnoise\n[2] Second")).toEqual(["First", "Second"]);
  });

  it("fills missing ids, bodies and labels by position and keeps what is there", () => {
    const tree = doc(p(fn(null, "", ""), "x", fn("keep", "Own", "5")), p(fn("", "", "")));
    const repaired = repairFootnotes(tree, "x\n\nFootnotes:\n\n[1] One\n\n[2] Two");
    const refs = [repaired.content![0].content![0], repaired.content![0].content![2], repaired.content![1].content![0]];
    expect(refs.map((node) => node.attrs)).toEqual([
      { id: "fallback-1", body: "One", label: "1" },
      { id: "keep", body: "Own", label: "5" },
      { id: "fallback-3", body: "", label: "3" },
    ]);
  });

  it("returns the same tree when nothing needed repair", () => {
    const tree = doc(p("x", fn("a", "b", "1")));
    expect(repairFootnotes(tree, "")).toBe(tree);
  });
});

describe("new footnote ids", () => {
  it("are UUIDs, or time-based where the page has no UUID source", () => {
    expect(newFootnoteId()).toMatch(/^[0-9a-f-]{36}$/);
    const crypto = globalThis.crypto;
    Object.defineProperty(globalThis, "crypto", { value: undefined, configurable: true });
    try {
      expect(newFootnoteId()).toMatch(/^fn-\d+-[0-9a-z]{6}$/);
    } finally {
      Object.defineProperty(globalThis, "crypto", { value: crypto, configurable: true });
    }
  });
});
