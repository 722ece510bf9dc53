// @vitest-environment jsdom
import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createEditorExtensions } from "./editor_extensions";
import { br, doc, fn, h, p, quote, t, ul } from "../../../tests/support/content_trees";
import type { ContentNode } from "../document/document_content";
import { annotationHighlightKey } from "./annotation_highlight";
import { NEAR_VIEW_META } from "./decoration_state";
import { richTextMatches } from "../surfaces/editor_find";
import { PARAGRAPH_NUMBER_ATTRIBUTE, paragraphNumbersKey } from "./paragraph_numbers";
import { DrawnCaretView } from "./drawn_caret";
import { invisibleCharactersKey } from "./invisible_characters";
import { renumberFootnotes } from "./renumber_footnotes";
import { highlightFollowsChange, searchHighlightKey } from "./search_highlight";
import { curlyQuote } from "./smart_quotes";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
  vi.unstubAllGlobals();
});

function mount(content: ContentNode): Editor {
  const element = document.createElement("div");
  document.body.appendChild(element);
  editor = new Editor({ element, extensions: createEditorExtensions(), content });
  return editor;
}

type Spec = { from: number; to: number; type: { attrs: Record<string, string> } };
function decorationsOf(e: Editor, key: { getState: (s: Editor["state"]) => unknown }): Spec[] {
  const state = key.getState(e.state) as { decorations: { find: () => Spec[] } };
  return state.decorations.find();
}
const classes = (e: Editor, key: Parameters<typeof decorationsOf>[1]) =>
  decorationsOf(e, key).map((d) => [d.from, d.to, d.type.attrs?.class]);

function typeText(e: Editor, text: string): void {
  for (const char of text) {
    const { view } = e;
    const { from, to } = view.state.selection;
    const handled = view.someProp("handleTextInput", (f) => f(view, from, to, char, () => view.state.tr.insertText(char, from, to)));
    if (!handled) view.dispatch(view.state.tr.insertText(char, from, to));
  }
}

describe("the end of the document", () => {
  // A heading typed last must not leave an empty paragraph that is saved with the document; a
  // quote still gets one, so the caret can leave it.
  it.each([
    ["a heading", 2, doc(p("Text."), h(1, "The end"))],
    ["a paragraph", 2, doc(p("Text."), p("The end"))],
    ["a quote", 3, doc(p("Text."), quote(p("The end")))],
  ])("a document ending in %s has %i blocks once loaded", (_, blocks, content) => {
    const e = mount(content);
    e.commands.setContent(content);
    expect(e.state.doc.childCount).toBe(blocks);
  });
});

describe("search highlight", () => {
  it("matches case-insensitively inside single text nodes and marks the active match", () => {
    const e = mount(doc(p("The the THE ", t("th", "bold"), "e")));
    e.commands.setSearchHighlight({ query: "  the ", activeIndex: 1 });
    expect(classes(e, searchHighlightKey)).toEqual([
      [1, 4, "quorvel-search-match"],
      [5, 8, "quorvel-search-match quorvel-search-match-active"],
      [9, 12, "quorvel-search-match"],
    ]);
    e.commands.setSearchHighlight({ query: "the", activeIndex: -4 });
    expect(searchHighlightKey.getState(e.state)!.value.activeIndex).toBe(0);
    e.commands.clearSearchHighlight();
    expect(classes(e, searchHighlightKey)).toEqual([]);
  });

  it("keeps its query across edits and only refreshes the edited block", () => {
    const e = mount(doc(p("one cat"), p("two cat")));
    e.commands.setSearchHighlight({ query: "cat", activeIndex: 0 });
    e.commands.insertContentAt(1, "cat ");
    expect(searchHighlightKey.getState(e.state)!.value).toEqual({ query: "cat", activeIndex: 0 });
    expect(classes(e, searchHighlightKey).map(([from, to]) => e.state.doc.textBetween(from as number, to as number))).toEqual([
      "cat",
      "cat",
      "cat",
    ]);
  });
});

describe("invisible characters", () => {
  it("marks ordinary spaces, hard breaks and paragraph ends only while asked", () => {
    const e = mount(doc(p("a b\u00a0c", br(), "d")));
    expect(classes(e, invisibleCharactersKey)).toEqual([]);
    e.commands.setInvisibleCharacters({ showSpaces: true, showBlockEndMarks: true });
    const decorations = decorationsOf(e, invisibleCharactersKey);
    expect(decorations.filter((d) => d.type.attrs?.class).map((d) => [d.from, d.to])).toEqual([[2, 3]]);
    expect(decorations.filter((d) => !d.type.attrs?.class).map((d) => d.from)).toEqual([6, 8]);
    e.commands.insertContentAt(2, "  ");
    expect(decorationsOf(e, invisibleCharactersKey).filter((d) => d.type.attrs?.class).length).toBe(3);
    e.commands.setInvisibleCharacters({ showSpaces: false, showBlockEndMarks: false });
    expect(decorationsOf(e, invisibleCharactersKey)).toEqual([]);
  });
});

type Shown = { showSpaces: boolean; showBlockEndMarks: boolean };

describe("invisible characters followed through edits", () => {
  const marks = (target: Editor) =>
    decorationsOf(target, invisibleCharactersKey)
      .map((d) => {
        const widget = (d as unknown as { type: { spec?: { key?: string } } }).type.spec?.key;
        return [d.from, d.to, d.type.attrs?.class ?? widget];
      })
      .sort((a, b) => (a[0] as number) - (b[0] as number) || String(a[2]).localeCompare(String(b[2])));

  it.each<[string, Shown]>([
    ["spaces and block ends", { showSpaces: true, showBlockEndMarks: true }],
    ["spaces only", { showSpaces: true, showBlockEndMarks: false }],
    ["block ends only", { showSpaces: false, showBlockEndMarks: true }],
  ])("with %s, mark what a fresh build marks after random typing, breaks, splits and joins", (_label, shown) => {
    const e = mount(doc(h(2, "A title"), p("two words", br(), "after"), quote(p("in a quote"), p("")), ul([p("one item")]), p("last one")));
    e.commands.setInvisibleCharacters(shown);
    const fresh = new Editor({ element: document.createElement("div"), extensions: createEditorExtensions(), content: doc(p("")) });
    const builtAnew = () => {
      fresh.commands.setContent(e.getJSON());
      fresh.commands.setInvisibleCharacters(shown);
      return marks(fresh);
    };
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    const pieces = ["x", " ", "a b", "  ", "\u00a0"];
    for (let round = 0; round < 150; round += 1) {
      const at = 1 + random(e.state.doc.content.size - 1);
      const $at = e.state.doc.resolve(at);
      if (!$at.parent.isTextblock) continue;
      const kind = random(12);
      if (kind < 5) e.commands.insertContentAt(at, pieces[random(pieces.length)]);
      else if (kind < 7) e.commands.deleteRange({ from: Math.max(1, at - 1 - random(3)), to: at });
      else if (kind < 9) e.chain().setTextSelection(at).splitBlock().run();
      else if (kind < 10) e.chain().setTextSelection(at).setHardBreak().run();
      else if (kind < 11) e.chain().setTextSelection(at).joinBackward().run();
      else
        e.chain()
          .setTextSelection(at)
          .setNode("heading", { level: 1 + random(3) })
          .run();
      expect(marks(e)).toEqual(builtAnew());
    }
    fresh.destroy();
  });
});

describe("typing at a break or paragraph mark", () => {
  // The view hands a typed character to the handler as the page's key press gives it.
  const press = (e: Editor, char: string) =>
    e.view.someProp("handleKeyPress", (handle) => handle(e.view, { charCode: char.codePointAt(0) } as KeyboardEvent)) ?? false;
  const both = { showSpaces: true, showBlockEndMarks: true };
  const marksOnly = { showSpaces: false, showBlockEndMarks: true };

  // Document: "abc" (positions 1-4), then "def", a hard break, "ghi" (6-9 before the break).
  it.each<[string, Shown, number | { from: number; to: number }, string, boolean, string[]]>([
    ["at the end of a paragraph", both, 4, "d", true, ["abcd", "def|ghi"]],
    ["before a hard break", marksOnly, 9, "x", true, ["abc", "defx|ghi"]],
    ["a straight quote at the end of a paragraph, made curly", marksOnly, 4, '"', true, ["abc\u201d", "def|ghi"]],
    ["inside the text", both, 2, "x", false, ["abc", "def|ghi"]],
    ["with only the spaces shown", { showSpaces: true, showBlockEndMarks: false }, 4, "x", false, ["abc", "def|ghi"]],
    ["over a selection", marksOnly, { from: 2, to: 4 }, "x", false, ["abc", "def|ghi"]],
    ["a new line", marksOnly, 4, "\r", false, ["abc", "def|ghi"]],
  ])("%s", (_label, shown, selection, char, handled, blocks) => {
    const e = mount(doc(p("abc"), p("def", br(), "ghi")));
    e.commands.setInvisibleCharacters(shown);
    e.commands.setTextSelection(selection);
    const before = e.state.selection.from;
    expect(press(e, char)).toBe(handled);
    const texts: string[] = [];
    e.state.doc.forEach((block) => texts.push(block.textBetween(0, block.content.size, undefined, "|")));
    expect(texts).toEqual(blocks);
    if (handled) expect(e.state.selection.from).toBe(before + 1);
  });
});

describe("paragraph numbers", () => {
  const numbers = (e: Editor) =>
    decorationsOf(e, paragraphNumbersKey)
      .sort((a, b) => a.from - b.from)
      .map((d) => [e.state.doc.nodeAt(d.from)!.textContent, d.type.attrs[PARAGRAPH_NUMBER_ATTRIBUTE]]);

  it("numbers paragraphs and headings up to level 3 at any depth, in document order", () => {
    const e = mount(doc(h(1, "One"), p("two"), quote(p("three")), ul([p("four")], [p("five")]), h(4, "none"), p("six")));
    expect(numbers(e)).toEqual([]);
    e.commands.setParagraphNumbers({ show: true });
    expect(numbers(e)).toEqual([
      ["One", "1"],
      ["two", "2"],
      ["three", "3"],
      ["four", "4"],
      ["five", "5"],
      ["six", "6"],
    ]);
    e.commands.setTextSelection(7);
    e.commands.splitBlock();
    expect(
      numbers(e)
        .map(([text, n]) => `${n}:${text}`)
        .slice(1, 4),
    ).toEqual(["2:t", "3:wo", "4:three"]);
    e.commands.setParagraphNumbers({ show: false });
    expect(numbers(e)).toEqual([]);
  });
});

describe("paragraph numbers followed through edits", () => {
  it("number the blocks as a new count does after random typing, splits, joins and heading changes", () => {
    const e = mount(doc(h(1, "One"), p("two words"), quote(p("three"), p("four")), ul([p("five")], [p("six")]), h(4, "seven"), p("eight")));
    e.commands.setParagraphNumbers({ show: true });
    const fresh = new Editor({ element: document.createElement("div"), extensions: createEditorExtensions(), content: doc(p("")) });
    const numbered = (target: Editor) =>
      decorationsOf(target, paragraphNumbersKey)
        .map((d) => [d.from, d.to, d.type.attrs[PARAGRAPH_NUMBER_ATTRIBUTE]])
        .sort((a, b) => (a[0] as number) - (b[0] as number));
    const countedAnew = () => {
      fresh.commands.setContent(e.getJSON());
      fresh.commands.setParagraphNumbers({ show: true });
      return numbered(fresh);
    };
    let seed = 5;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (let round = 0; round < 150; round += 1) {
      const at = 1 + random(e.state.doc.content.size - 1);
      const $at = e.state.doc.resolve(at);
      if (!$at.parent.isTextblock) continue;
      const kind = random(10);
      if (kind < 5) e.commands.insertContentAt(at, ["x", " ", "yz"][random(3)]);
      else if (kind < 7) e.chain().setTextSelection(at).splitBlock().run();
      else if (kind < 9) e.commands.deleteRange({ from: Math.max(1, at - 1 - random(3)), to: at });
      else
        e.chain()
          .setTextSelection(at)
          .setNode("heading", { level: 1 + random(5) })
          .run();
      expect(numbered(e)).toEqual(countedAnew());
    }
    // One change of two stretches that keeps the count: a split before a block and a join after it.
    e.commands.setContent(doc(p("a1a2"), p("b"), p("c"), p("d")));
    const tr = e.state.tr.split(3);
    tr.join(tr.mapping.map(12));
    e.view.dispatch(tr);
    expect(e.state.doc.childCount).toBe(4);
    expect(numbered(e)).toEqual(countedAnew());
    fresh.destroy();
  });
});

// The aids that follow the view decorate only the blocks of the range they are given; the numbers
// they show still count the whole document.
describe("aids near the view", () => {
  const blocks = ["the cat", "a cat", "the dog", "the end", "last"].map((text) => p(text));
  const cover = (e: Editor, first: number, last: number) => {
    const starts: number[] = [];
    e.state.doc.forEach((_node, offset) => starts.push(offset));
    const to = last + 1 < starts.length ? starts[last + 1] : e.state.doc.content.size;
    e.view.dispatch(e.state.tr.setMeta(NEAR_VIEW_META, { from: starts[first], to }));
  };
  const texts = (e: Editor, key: Parameters<typeof decorationsOf>[1]) =>
    decorationsOf(e, key)
      .sort((a, b) => a.from - b.from)
      .map((d) => [
        e.state.doc.textBetween(d.from, d.to) || e.state.doc.nodeAt(d.from)?.textContent,
        d.type.attrs?.class ?? d.type.attrs?.[PARAGRAPH_NUMBER_ATTRIBUTE],
      ]);

  it("decorate only the covered blocks and keep the document-wide numbering", () => {
    const e = mount(doc(...blocks));
    e.commands.setSearchHighlight({ query: "the", activeIndex: 2 });
    e.commands.setParagraphNumbers({ show: true });
    e.commands.setInvisibleCharacters({ showSpaces: true });
    cover(e, 2, 3);
    expect(texts(e, searchHighlightKey)).toEqual([
      ["the", "quorvel-search-match"],
      ["the", "quorvel-search-match quorvel-search-match-active"],
    ]);
    expect(texts(e, paragraphNumbersKey)).toEqual([
      ["the dog", "3"],
      ["the end", "4"],
    ]);
    expect(texts(e, invisibleCharactersKey)).toEqual([
      [" ", "quorvel-invisible-space"],
      [" ", "quorvel-invisible-space"],
    ]);

    // An edit inside the covered blocks is decorated; one outside them is not.
    const start = (index: number) => {
      let at = 0;
      e.state.doc.forEach((_node, offset, i) => (i === index ? (at = offset) : undefined));
      return at;
    };
    e.commands.insertContentAt(start(3) + 1, "x y ");
    e.commands.insertContentAt(start(0) + 1, "p q ");
    expect(texts(e, invisibleCharactersKey)).toHaveLength(4);
    expect(texts(e, paragraphNumbersKey)).toEqual([
      ["the dog", "3"],
      ["x y the end", "4"],
    ]);

    // A document loaded anew leaves nothing covered until the view is measured again.
    e.commands.setContent(doc(p("the new text")));
    expect([decorationsOf(e, searchHighlightKey), decorationsOf(e, paragraphNumbersKey), decorationsOf(e, invisibleCharactersKey)]).toEqual(
      [[], [], []],
    );
    cover(e, 0, 0);
    expect(texts(e, paragraphNumbersKey)).toEqual([["the new text", "1"]]);
  });

  it("give the same find matches after edits as a fresh search", () => {
    const e = mount(doc(p("The cat and the ", t("the", "bold")), quote(p("then the")), p("other")));
    const fresh = () => {
      const found: [number, number][] = [];
      e.state.doc.descendants((node, pos) => {
        const lower = (node.text ?? "").toLowerCase();
        for (let at = lower.indexOf("the"); node.isText && at >= 0; at = lower.indexOf("the", at + 3)) found.push([pos + at, pos + at + 3]);
      });
      return found;
    };
    const matches = () => richTextMatches(e.state.doc, " THE ").map((m) => [m.from, m.to]);
    expect(matches()).toEqual(fresh());
    for (const edit of [
      () => e.commands.insertContentAt(2, "the "),
      () => e.commands.deleteRange({ from: 1, to: 6 }),
      () => e.commands.insertContentAt(e.state.doc.content.size - 1, " bathe"),
    ]) {
      edit();
      expect(matches()).toEqual(fresh());
    }
  });
});

describe("search highlight followed through typing", () => {
  // The editor does not search again after an edit that leaves the number of matches as it was;
  // the highlight refreshed in the edited blocks must then mark what a new search marks.
  it("marks the same matches, the active one included, as a new search after random edits", () => {
    const e = mount(doc(h(1, "The title"), p("the cat and the hat"), quote(p("then"), p("bathe the dog")), p("other"), p("the end")));
    const query = "the";
    const activeIndex = 3;
    let last: Parameters<typeof highlightFollowsChange>[3] = [];
    e.on("update", ({ transaction, appendedTransactions }) => (last = [transaction, ...appendedTransactions]));
    const marked = (target: Editor) => classes(target, searchHighlightKey).sort((a, b) => (a[0] as number) - (b[0] as number));
    const fresh = new Editor({ element: document.createElement("div"), extensions: createEditorExtensions(), content: doc(p("")) });
    const searchedAnew = () => {
      fresh.commands.setContent(e.getJSON());
      fresh.commands.setSearchHighlight({ query, activeIndex });
      return marked(fresh);
    };
    e.commands.setSearchHighlight({ query, activeIndex });
    let shown = richTextMatches(e.state.doc, query).length;

    let seed = 7;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    const pieces = ["x", "the", " ", "t", "he", "e", "THE "];
    let followed = 0;
    let searched = 0;
    for (let round = 0; round < 150; round += 1) {
      const size = e.state.doc.content.size;
      const at = 1 + random(size - 1);
      const $at = e.state.doc.resolve(at);
      if (!$at.parent.isTextblock) continue;
      const kind = random(10);
      if (kind < 6) e.commands.insertContentAt(at, pieces[random(pieces.length)]);
      else if (kind < 9) e.commands.deleteRange({ from: at, to: Math.min($at.end(), at + 1 + random(3)) });
      else e.chain().setTextSelection(at).splitBlock().run();
      const { follows, count } = highlightFollowsChange(e.state.doc, query, shown, last);
      expect(count).toBe(richTextMatches(e.state.doc, query).length);
      if (follows) {
        followed += 1;
        expect(marked(e)).toEqual(searchedAnew());
      } else {
        searched += 1;
        e.commands.setSearchHighlight({ query, activeIndex });
        shown = count;
      }
    }
    fresh.destroy();
    // Both ways were taken: the comparison above is not empty.
    expect(followed).toBeGreaterThan(20);
    expect(searched).toBeGreaterThan(20);
  });

  it("asks for a new search after a change of several stretches or of the number of matches", () => {
    const e = mount(doc(p("the one"), p("two"), p("the three")));
    let last: Parameters<typeof highlightFollowsChange>[3] = [];
    e.on("update", ({ transaction, appendedTransactions }) => (last = [transaction, ...appendedTransactions]));
    e.commands.insertContentAt(8, "x");
    expect(highlightFollowsChange(e.state.doc, "the", 2, last)).toEqual({ follows: true, count: 2 });
    e.commands.insertContentAt(8, "the");
    expect(highlightFollowsChange(e.state.doc, "the", 2, last)).toEqual({ follows: false, count: 3 });
    // Two stretches in one change: a match between them would be numbered anew.
    e.view.dispatch(e.state.tr.insertText("a", 6).insertText("b", e.state.doc.content.size - 2));
    expect(highlightFollowsChange(e.state.doc, "the", 3, last).follows).toBe(false);
  });
});

describe("annotation highlight", () => {
  it("clamps stored ranges to the document and hides collapsed ones", () => {
    const e = mount(doc(p("short text")));
    e.commands.setAnnotationHighlight({
      annotations: [
        { id: "a", rangeFrom: -5, rangeTo: 6, state: "open" },
        { id: "b", rangeFrom: 8, rangeTo: 400, state: "resolved" },
        { id: "c", rangeFrom: 500, rangeTo: 600, state: "open" },
        { id: "d", rangeFrom: 4, rangeTo: 2, state: "open" },
      ],
    });
    const decorations = decorationsOf(e, annotationHighlightKey).sort((a, b) => a.from - b.from);
    expect(decorations.map((d) => [d.from, d.to, d.type.attrs.class, d.type.attrs["data-annotation-id"]])).toEqual([
      [1, 6, "quorvel-annotation-mark quorvel-annotation-mark-open", "a"],
      [8, 12, "quorvel-annotation-mark quorvel-annotation-mark-resolved", "b"],
    ]);
    e.commands.clearAnnotationHighlight();
    expect(decorationsOf(e, annotationHighlightKey)).toEqual([]);
  });
});

describe("footnotes and breaks", () => {
  it("renumbers labels in one transaction kept out of the history and the update event", () => {
    const e = mount(doc(p("a", fn("x", "one", "7"), "b", fn("y", "two", ""), fn("x", "one", "2"))));
    const transactions: { history: unknown; prevent: unknown }[] = [];
    e.on("transaction", ({ transaction }) =>
      transactions.push({ history: transaction.getMeta("addToHistory"), prevent: transaction.getMeta("preventUpdate") }),
    );
    const updates = vi.fn();
    e.on("update", updates);
    expect(renumberFootnotes(e)).toBe(true);
    const labels = () =>
      ((e.getJSON() as ContentNode).content![0].content ?? []).filter((n) => n.type === "footnoteReference").map((n) => n.attrs!.label);
    expect(labels()).toEqual(["1", "2", "3"]);
    expect(transactions).toEqual([{ history: false, prevent: true }]);
    expect(updates).not.toHaveBeenCalled();
    expect(renumberFootnotes(e)).toBe(false);
    e.commands.deleteRange({ from: 2, to: 3 });
    renumberFootnotes(e);
    expect(labels()).toEqual(["1", "2"]);
  });

  it("after a change, relabels only when the change can have moved a reference", () => {
    const e = mount(doc(p("a", fn("x", "one", "1"), "b"), p("c", fn("y", "two", "2"))));
    const labels = () =>
      ((e.getJSON() as ContentNode).content ?? [])
        .flatMap((block) => block.content ?? [])
        .filter((n) => n.type === "footnoteReference")
        .map((n) => n.attrs!.label);
    const change = (run: () => void) => {
      let last: Parameters<typeof renumberFootnotes>[1] = [];
      e.on("update", ({ transaction }) => (last = [transaction]));
      run();
      e.off("update");
      return renumberFootnotes(e, last);
    };
    expect(change(() => e.commands.insertContentAt(1, "typed "))).toBe(false);
    expect(change(() => e.commands.insertContentAt(1, { type: "footnoteReference", attrs: { id: "z", body: "new", label: "" } }))).toBe(
      true,
    );
    expect(labels()).toEqual(["1", "2", "3"]);
    expect(change(() => e.commands.deleteRange({ from: 1, to: 3 }))).toBe(true);
    expect(labels()).toEqual(["1", "2"]);
    // A label set by hand is put back in order.
    let first = -1;
    e.state.doc.descendants((node, pos) => void (node.type.name === "footnoteReference" && first < 0 && (first = pos)));
    expect(change(() => e.view.dispatch(e.state.tr.setNodeAttribute(first, "label", "7")))).toBe(true);
    expect(labels()).toEqual(["1", "2"]);
  });

  it("inserts references and breaks, and shows them through their node views", () => {
    const e = mount(doc(p("x")));
    e.commands.setTextSelection(2);
    e.commands.insertFootnoteReference({ id: "n1", body: "Body", label: "" });
    const sup = e.view.dom.querySelector("sup.quorvel-footnote-reference")!;
    expect([sup.textContent, sup.getAttribute("title"), sup.getAttribute("data-quorvel-footnote")]).toEqual(["1", "Body", "true"]);
    e.commands.insertPageBreak({ kind: "section" });
    e.commands.insertPageBreak({ kind: "anything" });
    const breaks = [...e.view.dom.querySelectorAll("div.quorvel-page-break")];
    expect(
      breaks.map((b) => [b.getAttribute("data-quorvel-break-kind"), b.getAttribute("aria-label"), b.getAttribute("contenteditable")]),
    ).toEqual([
      ["section", "Section break", "false"],
      ["page", "Page break", "false"],
    ]);
  });

  it("shows unlabelled references by their place among all references", () => {
    const e = mount(doc(p("a", fn("x", "one"), "b", fn("y", "two")), quote(p(fn("z", "three"))), p(fn("w", "four", "9"))));
    expect([...e.view.dom.querySelectorAll("sup.quorvel-footnote-reference")].map((sup) => sup.textContent)).toEqual(["1", "2", "3", "9"]);
  });

  it("reads pasted footnote markup as a footnote, not as superscript text", () => {
    const e = mount(doc(p("")));
    e.commands.setContent(
      '<p>a<sup data-quorvel-footnote="true" data-footnote-id="f1" data-footnote-body="B" data-footnote-label="1">1</sup><sup>2</sup></p>',
    );
    expect(e.getJSON().content![0].content).toEqual([
      { type: "text", text: "a" },
      { type: "footnoteReference", attrs: { id: "f1", body: "B", label: "1" } },
      { type: "text", text: "2", marks: [{ type: "superscript" }] },
    ]);
  });
});

describe("smart quotes", () => {
  it.each([
    ['"', "", "“"],
    ['"', "word ", "“"],
    ['"', "(", "“"],
    ['"', "[", "“"],
    ['"', "{", "“"],
    ['"', "<", "“"],
    ['"', "‘", "“"],
    ['"', "word", "”"],
    ['"', "end.", "”"],
    ["'", "", "‘"],
    ["'", "(", "‘"],
    ["'", "don", "’"],
    ["'", "“", "‘"],
  ] as const)("%s after %j becomes %s", (quote, before, expected) => {
    expect(curlyQuote(quote, before)).toBe(expected);
  });

  it("replace only the typed quote", () => {
    const e = mount(doc(p("")));
    e.commands.setTextSelection(1);
    typeText(e, `"It's (‘fine')"`);
    expect(e.state.doc.textContent).toBe("“It’s (‘fine’)”");
  });
});

describe("drawn caret", () => {
  function caretFor(e: Editor, reducedMotion: boolean) {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: reducedMotion && query.includes("reduce") }));
    const animate = vi.fn(() => ({ cancel: vi.fn() }));
    Object.defineProperty(HTMLElement.prototype, "animate", { value: animate, configurable: true });
    let left = 10;
    e.view.coordsAtPos = () => ({ left, right: left, top: 5, bottom: 25 });
    e.view.hasFocus = () => true;
    const caret = new DrawnCaretView(e.view);
    return { caret, animate, move: (to: number) => (left = to) };
  }

  it("starts blinking after a rest and restarts when the caret moves", () => {
    const e = mount(doc(p("text")));
    const { caret, animate, move } = caretFor(e, false);
    expect(caret.caret.style.display).toBe("block");
    expect(caret.caret.style.height).toBe("20px");
    expect(animate).toHaveBeenCalledTimes(1);
    expect((animate.mock.calls[0] as unknown[])[1]).toMatchObject({ duration: 1100, delay: 400, iterations: Infinity });
    caret.draw();
    expect(animate).toHaveBeenCalledTimes(1);
    move(30);
    caret.draw();
    expect(animate).toHaveBeenCalledTimes(2);
    caret.destroy();
    expect(e.view.dom.classList.contains("quorvel-drawn-caret-on")).toBe(false);
    expect(caret.caret.isConnected).toBe(false);
  });

  it("is shown but never blinks with reduced motion, and hides without focus", () => {
    const e = mount(doc(p("text")));
    const { caret, animate } = caretFor(e, true);
    expect(caret.caret.style.display).toBe("block");
    expect(animate).not.toHaveBeenCalled();
    e.view.hasFocus = () => false;
    caret.draw();
    expect(caret.caret.style.display).toBe("none");
    caret.destroy();
  });
});
