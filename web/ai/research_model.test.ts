import { describe, expect, test, vi } from "vitest";
import type { ReaderMessage, ReaderThread } from "@/api/model";
import {
  answerMessageId,
  askResearchRefusals,
  researchKey,
  researchRequestFrom,
  searchForAsk,
  storedSuggestions,
  type ResearchSearch,
} from "./research_model";

const request = {
  question: "When was the lighthouse lit?",
  query: "lighthouse first lit",
  reason: "",
  sourceType: "web" as const,
  bibliographyTitle: "When was the lighthouse lit?",
};

describe("holding a search by its request", () => {
  test("the key is the question and the query joined by '::'", () => {
    expect(researchKey(request)).toBe("When was the lighthouse lit?::lighthouse first lit");
  });

  test("requests that differ only in reason share their results; another query does not", () => {
    const withReason: typeof request = { ...request, reason: "Chapter two" };
    expect(researchKey(withReason)).toBe(researchKey(request));
    expect(researchKey({ ...request, query: "lighthouse lit" })).not.toBe(researchKey(request));
  });
});

describe("searching from an ask answer", () => {
  const config = { provider: "tavily" as const, apiKey: "t-key" };
  const search = (changes: Partial<ResearchSearch>) => {
    const run = vi.fn<ResearchSearch["run"]>(async () => ({
      ok: true,
      results: [{ url: "https://example.org/a", title: "A", provider: "tavily" }, { title: "no address" }],
    }));
    return { run, outcome: searchForAsk({ activeResearchProvider: "tavily", config, run, ...changes }) };
  };

  test.each([
    ["no research provider", { activeResearchProvider: "none", config: null }, askResearchRefusals.noProvider],
    ["a provider without its key", { activeResearchProvider: "brave", config: null }, askResearchRefusals.noKey],
  ])("%s is refused before anything is sent", async (_name, changes, error) => {
    const { run, outcome } = search(changes);
    expect(await outcome).toEqual({ ok: false, error });
    expect(run).not.toHaveBeenCalled();
  });

  test("the refusals say what to do in the words the panel shows", () => {
    expect(askResearchRefusals).toEqual({
      noProvider: "Configure a research provider in AI Settings before searching.",
      noKey: "Add the selected research provider API key in AI Settings before searching.",
    });
  });

  test("a configured provider searches with its configuration; results without an address are left out", async () => {
    const { run, outcome } = search({});
    expect(await outcome).toEqual({
      ok: true,
      results: [{ url: "https://example.org/a", title: "A", provider: "tavily", publishedAt: null }],
    });
    expect(run).toHaveBeenCalledWith(config);
  });

  test("the service's refusal gives its own words; one without words, or no answer, fails", async () => {
    const refused = search({ run: async () => ({ ok: false, error: { message: " Quota used up. " } }) });
    expect(await refused.outcome).toEqual({ ok: false, error: "Quota used up." });
    await expect(search({ run: async () => ({ ok: false, error: {} }) }).outcome).rejects.toThrow();
    await expect(search({ run: () => Promise.reject(new Error("offline")) }).outcome).rejects.toThrow("offline");
  });
});

describe("reading a research request", () => {
  test.each([
    [
      "fields trimmed, defaults filled",
      { question: " Q ", query: " q ", sourceType: "film" },
      { ...requestOf("Q", "q"), sourceType: "web" },
    ],
    [
      "a known source type and title kept",
      { question: "Q", query: "q", sourceType: "book", bibliographyTitle: "T" },
      { ...requestOf("Q", "q"), sourceType: "book", bibliographyTitle: "T" },
    ],
    ["no query", { question: "Q", query: "  " }, null],
    ["no question", { query: "q" }, null],
    ["not an object", "When?", null],
  ])("%s", (_name, given, expected) => {
    expect(researchRequestFrom(given)).toEqual(expected);
  });

  function requestOf(question: string, query: string) {
    return { question, query, reason: "", sourceType: "web", bibliographyTitle: question };
  }
});

const message = (id: string, changes: Partial<ReaderMessage> = {}): ReaderMessage => ({
  id,
  role: "assistant",
  content: "",
  documentId: null,
  basis: [],
  limits: [],
  confidence: null,
  usedContext: [],
  provider: null,
  model: null,
  usage: null,
  checklistSuggestion: null,
  charterSuggestion: null,
  researchRequest: null,
  ...changes,
});

describe("suggestions waiting in the reader threads", () => {
  const threads: ReaderThread[] = [
    {
      id: "rth_1",
      messages: [
        message("m1", { documentId: "doc_1", checklistSuggestion: { title: "Name the keeper", description: "", category: "character" } }),
        message("m2", { checklistSuggestion: { title: "  " }, charterSuggestion: { description: "A rule of the island." } }),
      ],
    },
    {
      id: "rth_2",
      messages: [message("m3", { researchRequest: { question: "Q", query: "" } }), message("m4", { researchRequest: request })],
    },
    { id: "rth_3", messages: null as unknown as ReaderMessage[] },
  ];

  test("the newest message comes first, and suggestions without their needed fields are left out", () => {
    expect(storedSuggestions(threads).map((s) => [s.messageId, s.kind, s.documentId])).toEqual([
      ["m4", "research", null],
      ["m2", "charter", null],
      ["m1", "checklist", "doc_1"],
    ]);
  });

  test("the message whose answer is on screen is left out", () => {
    expect(storedSuggestions(threads, "m4").map((s) => s.messageId)).toEqual(["m2", "m1"]);
  });

  test("an answer is found on the last assistant message of its thread with the same text", () => {
    const thread: ReaderThread = {
      id: "rth_1",
      messages: [
        message("u1", { role: "user", content: "Same?" }),
        message("a1", { content: "Same?" }),
        message("a2", { content: "Other" }),
        message("u2", { role: "user", content: "Same?" }),
      ],
    };
    expect(answerMessageId([thread], "rth_1", "Same?")).toBe("a1");
    expect(answerMessageId([thread], "rth_1", "Missing")).toBeNull();
    expect(answerMessageId([thread], "rth_9", "Same?")).toBeNull();
  });
});
