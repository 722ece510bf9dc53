import { describe, expect, test, vi } from "vitest";
import type { SplitResult } from "@/api/model";
import { changeSignature, type Autosave } from "./autosave";
import { splitDocumentJson, splitHere, type SplitDeps } from "./split";
import { doc, h, p } from "./test_support/trees";

const tree = doc(h(1, "One"), p("first"), h(1, "Two"), p("second"));

describe("splitDocumentJson", () => {
  test.each([0, -1, 4, 1.5])("index %s gives no split", (index) => {
    expect(splitDocumentJson(tree, index)).toBeNull();
  });

  test("splits before the block at the index", () => {
    expect(splitDocumentJson(tree, 2)).toEqual([doc(h(1, "One"), p("first")), doc(h(1, "Two"), p("second"))]);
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
    const d = deps(fakeAutosave(() => wholeSignature), new Error("unused"));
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
