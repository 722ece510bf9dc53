import { describe, expect, it } from "vitest";
import type { DocumentIntake } from "@/api/model";
import { docNode, project } from "../../tests/support/projects";
import { checklistDocumentLabel, commonStatus, documentCards, effectiveRoute, projectStats, selectionSignature } from "./desk_model";
import { parseDocumentIntake } from "./scan_result";

describe("the selection's status", () => {
  it.each([
    ["two drafts and a canon are mixed", ["draft", "canon", "draft"], null],
    ["all canon", ["canon", "canon"], "canon"],
    ["nothing selected", [], null],
  ])("%s", (_what, statuses, common) => {
    expect(commonStatus(statuses.map((status, i) => ({ id: `d${i}`, status })))).toBe(common);
  });

  it("signs the same documents in the same states alike, in any order, and tells a changed state apart", () => {
    const a = selectionSignature([
      { id: "b", status: "draft" },
      { id: "a", status: "canon" },
    ]);
    expect(a).toBe("a:canon,b:draft");
    expect(
      selectionSignature([
        { id: "a", status: "canon" },
        { id: "b", status: "draft" },
      ]),
    ).toBe(a);
    expect(
      selectionSignature([
        { id: "a", status: "canon" },
        { id: "b", status: "canon" },
      ]),
    ).not.toBe(a);
  });

  it("with several documents the goal and notes views fall back to the index", () => {
    expect(effectiveRoute({ view: "goal" }, true)).toEqual({ view: "index" });
    expect(effectiveRoute({ view: "notes" }, true)).toEqual({ view: "index" });
    expect(effectiveRoute({ view: "checklist" }, true)).toEqual({ view: "checklist" });
    expect(effectiveRoute({ view: "goal" }, false)).toEqual({ view: "goal" });
  });
});

it.each([
  [{ title: "Story Sketch" }, "brief"],
  [{ title: "Project Brief" }, "brief"],
  [{ title: "Chapter 2" }, "Chapter 2"],
  [null, "project"],
])("a checklist item of %j is shown under %s", (document, label) => {
  expect(checklistDocumentLabel({ document })).toBe(label);
});

it("counts the manuscript without material and without the brief", () => {
  const stats = (words: number) => ({ chars: words * 2, charsNoSpaces: words, words, sentences: 1, paragraphs: 1, lines: 1 });
  const p = project("p1", [
    docNode("brief", null, 0, { title: "Project Brief", stats: stats(50) }),
    docNode("d1", null, 1, { stats: stats(100) }),
    docNode("d2", null, 2, { stats: stats(30), status: "material" }),
    docNode("d3", null, 3, { stats: stats(20) }),
  ]);
  expect(projectStats(p).words).toBe(120);
});

it("lists the cards that name the document as a source, and reads an unreadable source list as naming nothing", () => {
  const card = (id: string, sourceDocumentsJson: string) => ({ id, name: id, summary: "", sourceDocumentsJson }) as never;
  const p = project("p1", [], {
    characters: [card("ada", '["d1"]'), card("brom", '["d2"]')],
    locations: [card("tower", "{broken")],
    periods: [card("winter", '["d1","d2"]')],
  });
  const cards = documentCards(p, "d1");
  expect([cards.characters, cards.locations, cards.periods].map((list) => list.map((c) => c.id))).toEqual([["ada"], [], ["winter"]]);
});

describe("a scan result", () => {
  const intake = (fields: Partial<DocumentIntake>): DocumentIntake => ({
    contentKind: "mixed",
    synopsis: "S",
    fictionJson: "",
    nonfictionJson: "",
    evidenceJson: "",
    createdAt: "2026-01-02T00:00:00.000Z",
    ...fields,
  });

  it("reads broken parts as empty ones", () => {
    expect(parseDocumentIntake(intake({ fictionJson: "{", nonfictionJson: "[1]", evidenceJson: '{"a":1}' }))).toMatchObject({
      fiction: { characters: [], period: null, locations: [] },
      nonfiction: { thematicArea: null, coreTheme: null },
      evidence: [],
    });
  });

  it("shows evidence elements that are not texts as text", () => {
    const parsed = parseDocumentIntake(intake({ evidenceJson: JSON.stringify(["plain", { excerpt: "quoted" }, 42, null]) }));
    expect(parsed?.evidence).toEqual(["plain", "quoted", "42"]);
  });

  it("keeps the non-fiction values and takes a blank one as missing", () => {
    const parsed = parseDocumentIntake(intake({ nonfictionJson: JSON.stringify({ thematicArea: "Tides", coreTheme: "  " }) }));
    expect(parsed?.nonfiction).toEqual({ thematicArea: "Tides", coreTheme: null });
  });
});
