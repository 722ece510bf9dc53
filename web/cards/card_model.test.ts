import { describe, expect, test } from "vitest";
import type { EvidenceItem } from "@/api/model";
import {
  aliasesFromText,
  cardMatchesDocument,
  chooseCard,
  evidenceDisplayState,
  evidenceItems,
  knownChoice,
  normalizeEvidenceItem,
  parseJsonField,
  periodEvidenceExcerpts,
} from "./card_model";

describe("parseJsonField", () => {
  test.each([
    ["", "fallback"],
    ["   ", "fallback"],
    ["{not json", "fallback"],
    ["null", "fallback"],
    ['["a"]', ["a"]],
  ])("%j reads as %j", (text, expected) => {
    expect(parseJsonField<unknown>(text, "fallback")).toEqual(expected);
  });
});

describe("normalizeEvidenceItem", () => {
  test("a bare text is a legacy item whose id carries the excerpt", () => {
    expect(normalizeEvidenceItem("He limps / or so? they say")).toEqual({
      id: "legacy:He limps / or so? they say",
      excerpt: "He limps / or so? they say",
      documentId: null,
      documentTitle: null,
      textHash: null,
      createdAt: null,
      source: "legacy",
      status: "needs_check",
      verifiedAt: null,
      documentUpdatedAt: null,
    });
  });

  test.each([
    [{ status: "verified" }, "verified"],
    [{ status: "missing" }, "missing"],
    [{ status: "archived" }, "needs_check"],
    [{}, "needs_check"],
  ])("status of %j is %s", (item, status) => {
    expect(normalizeEvidenceItem({ id: "e", excerpt: "x", ...item }).status).toBe(status);
  });

  test("times that are not texts are dropped and unknown fields are kept", () => {
    const item = normalizeEvidenceItem({ id: "e", excerpt: "x", verifiedAt: 12, documentUpdatedAt: {}, textHash: "h", extra: 1 });
    expect(item).toMatchObject({ verifiedAt: null, documentUpdatedAt: null, textHash: "h", extra: 1 });
  });

  test("an entry that is neither text nor object still gives an item a card can show", () => {
    expect(evidenceItems("[null, 7]").map((item) => [item.excerpt, item.status])).toEqual([
      ["", "needs_check"],
      ["", "needs_check"],
    ]);
    expect(evidenceItems('{"not":"a list"}')).toEqual([]);
  });
});

describe("evidenceDisplayState", () => {
  const item = (fields: Partial<EvidenceItem>) =>
    normalizeEvidenceItem({ id: "e", excerpt: "x", documentId: "d", source: "scan", ...fields });
  const doc = (updatedAt: string) => ({ updatedAt });
  test.each([
    [
      "missing stays missing whatever the document",
      item({ status: "missing", documentUpdatedAt: "2026-02-01T00:00:00Z" }),
      doc("2026-01-01T00:00:00Z"),
      "missing",
    ],
    ["a legacy item without a document needs a check", normalizeEvidenceItem("old"), null, "needs_check"],
    ["a recorded item whose document is gone shows no badge", item({ createdAt: "2026-01-01T00:00:00Z" }), null, null],
    [
      "verified but the document changed since",
      item({ status: "verified", documentUpdatedAt: "2026-01-01T00:00:00Z" }),
      doc("2026-01-02T00:00:00Z"),
      "needs_check",
    ],
    [
      "verified at the document's last update",
      item({ status: "verified", documentUpdatedAt: "2026-01-02T00:00:00Z" }),
      doc("2026-01-02T00:00:00Z"),
      null,
    ],
    [
      "an unknown status and a changed document",
      item({ status: "odd" as never, createdAt: "2026-01-01T00:00:00Z" }),
      doc("2026-03-01T00:00:00Z"),
      "needs_check",
    ],
    [
      "an unknown status and an unchanged document",
      item({ status: "odd" as never, createdAt: "2026-03-01T00:00:00Z" }),
      doc("2026-01-01T00:00:00Z"),
      null,
    ],
    ["no reference time at all", item({}), doc("2026-01-01T00:00:00Z"), "needs_check"],
  ])("%s", (_name, evidence, document, expected) => {
    expect(evidenceDisplayState(evidence, document)).toBe(expected);
  });
});

test("cardMatchesDocument looks in the source documents and in the evidence", () => {
  const card = { sourceDocumentsJson: '["d1"]', evidenceJson: JSON.stringify(["legacy", { id: "e", excerpt: "x", documentId: "d2" }]) };
  expect(["all", "d1", "d2", "d3"].map((id) => cardMatchesDocument(card, id))).toEqual([true, true, true, false]);
  expect(cardMatchesDocument({ sourceDocumentsJson: "oops", evidenceJson: "oops" }, "d1")).toBe(false);
});

test("chooseCard keeps the selected card even when the search excludes it, else takes the first match", () => {
  const cards = [{ id: "a" }, { id: "b" }, { id: "c" }];
  const onlyC = (card: { id: string }) => card.id === "c";
  expect(chooseCard(cards, "a", onlyC)?.id).toBe("a");
  expect(chooseCard(cards, "gone", onlyC)?.id).toBe("c");
  expect(chooseCard(cards, null, () => false)).toBeNull();
});

test("aliases typed on lines are trimmed and blank lines dropped", () => {
  expect(aliasesFromText("  the keeper \n\n Old Ada  ")).toEqual(["the keeper", "Old Ada"]);
});

test("periodEvidenceExcerpts lists trimmed text excerpts only", () => {
  expect(periodEvidenceExcerpts(JSON.stringify([" winter ", { excerpt: " thaw " }, { excerpt: 3 }, "  ", { id: "x" }]))).toEqual([
    "winter",
    "thaw",
  ]);
  expect(periodEvidenceExcerpts("{")).toEqual([]);
  expect(periodEvidenceExcerpts('{"excerpt":"x"}')).toEqual([]);
});

test("a stored choice outside the vocabulary shows as the fallback", () => {
  expect(knownChoice("villain", ["protagonist", "unknown"] as const, "unknown")).toBe("unknown");
  expect(knownChoice("protagonist", ["protagonist", "unknown"] as const, "unknown")).toBe("protagonist");
});
