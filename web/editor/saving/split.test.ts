// @vitest-environment jsdom
import { afterAll, describe, expect, test, vi } from "vitest";
import type { SplitResult } from "@/api/model";
import { changeSignature, type Autosave } from "./autosave";
import type { ContentNode } from "../document/document_content";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { markdownToDocument } from "../document/markdown_reader";
import { noteComment } from "../document/note_comments";
import { splitDocumentJson, splitHere, textSplitPoint, type SplitDeps } from "./split";
import { doc, h, p } from "../../../tests/support/content_trees";

const tree = doc(h(1, "One"), p("first"), h(1, "Two"), p("second"));

describe("splitDocumentJson", () => {
  test.each([0, -1, 4, 1.5])("index %s gives no split", (index) => {
    expect(splitDocumentJson(tree, index)).toBeNull();
  });

  test("splits before the block at the index", () => {
    expect(splitDocumentJson(tree, 2)).toEqual([doc(h(1, "One"), p("first")), doc(h(1, "Two"), p("second"))]);
  });
});

describe("textSplitPoint", () => {
  const editor = createHeadlessEditor();
  afterAll(() => editor.destroy());
  const read = (markdown: string) => markdownToDocument(markdown, editor).contentJson;
  const blocks = (tree: ContentNode) => (tree.content ?? []).map((block) => block.content?.[0]?.text ?? "");
  const note = noteComment("n1", "check the dates");
  /** The caret goes where "|" stands. */
  test.each([
    ["caret in the first block", "# O|ne\n\nfirst", 0],
    ["caret at the start of the text", "|One\n\nTwo", 0],
    ["only a note comment above the caret", `${note}\n\nO|ne\n\nTwo`, 0],
    ["only blank lines above the caret", "\n\nO|ne\n\nTwo", 0],
    ["caret at the start of the second block", "One\n\n|Two\n\nThree", 1],
    ["caret in the middle of the third block", "One\n\nTwo\n\nTh|ree", 2],
    ["a note comment after the first block", `One ${note}\n\nT|wo`, 1],
    ["Windows line ends", "One\r\n\r\nTwo\r\n\r\nTh|ree", 2],
    ["caret on a block's second line: the lines above hold that block", "One\n\nTwo\nm|ore\n\nThree", 2],
  ])("%s", (_case, marked, index) => {
    const caret = marked.indexOf("|");
    const markdown = marked.replace("|", "");
    const point = textSplitPoint(markdown, caret, read);
    expect(point.index).toBe(index);
    // The tree is the whole text's, and it is what the editor holds afterwards.
    expect(point.tree).toEqual(read(markdown));
    expect(editor.getJSON()).toEqual(point.tree);
  });

  test("the parts of a split at the caret", () => {
    const point = textSplitPoint("One\n\nTwo\n\nThree", "One\n\nTw".length, read);
    const parts = splitDocumentJson(point.tree, point.index);
    expect(parts?.map(blocks)).toEqual([["One"], ["Two", "Three"]]);
  });
});

function fakeAutosave(savedSignature: () => string | null): Autosave {
  return {
    save: vi.fn(async () => undefined),
    known: () => ({ documentId: "d1", updatedAt: "2026-01-01T00:00:00.000Z", signature: savedSignature() }),
    expectedUpdatedAt: () => "2026-01-01T00:00:00.000Z",
    enqueue: (job: () => Promise<void>) => job(),
    cancel: vi.fn(),
    setKnown: vi.fn(),
  } as unknown as Autosave;
}

function deps(autosave: Autosave, answer: SplitResult | Error): SplitDeps & { reports: string[] } {
  const reports: string[] = [];
  return {
    reports,
    autosave,
    documentId: "d1",
    title: "Chapter",
    splitDocument: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    sizeOf: () => 11,
    show: vi.fn(),
    onDocumentSplit: vi.fn(async () => undefined),
    report: (status, _scope, message) => reports.push(`${status} ${message}`),
    log: vi.fn(),
    texts: { noPlace: "no place", splitting: "splitting", failed: "failed", done: "done" },
  };
}

const wholeSignature = changeSignature(tree, "One\n\nfirst\n\nTwo\n\nsecond");

describe("splitHere", () => {
  test("saves the whole text, then sends both parts and opens the new document", async () => {
    const autosave = fakeAutosave(() => wholeSignature);
    const d = deps(autosave, { ok: true, updatedAt: new Date("2026-01-02T00:00:00Z"), documentIds: ["d2"] });
    await splitHere(d, tree, 2);
    expect(d.splitDocument).toHaveBeenCalledWith({
      documentId: "d1",
      expectedUpdatedAt: "2026-01-01T00:00:00.000Z",
      parts: [
        { contentJson: doc(h(1, "One"), p("first")), contentText: "One\n\nfirst", startPosition: 0 },
        { contentJson: doc(h(1, "Two"), p("second")), contentText: "Two\n\nsecond", startPosition: 11 },
      ],
    });
    expect(d.show).toHaveBeenCalledWith(doc(h(1, "One"), p("first")));
    expect(d.onDocumentSplit).toHaveBeenCalledWith("d2");
    expect(d.reports).toEqual(["saving splitting", "saved done"]);
  });

  test("the cursor in the first block is no place to split", async () => {
    const d = deps(
      fakeAutosave(() => wholeSignature),
      new Error("unused"),
    );
    await splitHere(d, tree, 0);
    expect(d.reports).toEqual(["error no place"]);
    expect(d.autosave.save).not.toHaveBeenCalled();
  });

  test.each([
    ["the whole text was not saved", () => "parked", { ok: true, updatedAt: new Date(), documentIds: ["d2"] } as SplitResult],
    ["the service refused", () => wholeSignature, { ok: false, reason: "conflict" } as SplitResult],
    ["the request failed", () => wholeSignature, new TypeError("network error: down")],
  ])("%s: nothing is cut", async (_case, signature, answer) => {
    const d = deps(fakeAutosave(signature), answer);
    await splitHere(d, tree, 2);
    expect(d.reports.at(-1)).toBe("error failed");
    expect(d.show).not.toHaveBeenCalled();
    expect(d.onDocumentSplit).not.toHaveBeenCalled();
  });
});
