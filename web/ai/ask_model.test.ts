import { describe, expect, test } from "vitest";
import { askFailure, planAsk, type AskContext } from "./ask_model";

const context: AskContext = {
  projectId: "prj_1",
  readerThreads: [{ id: "rth_1", messages: [] }],
  lastThreadId: null,
  document: { id: "doc_1", text: "Short text." },
  selectedText: "",
  contextLevel: "medium",
  researchProvider: "none",
  researchConfigured: false,
  activeProvider: "gemini",
  activeModel: "gemini-2.5-flash",
  config: null,
  inFlight: false,
  handedOverLanguage: null,
};

describe("planning an ask", () => {
  test.each([
    ["a blank text", "   ", {}, {}, "nothing"],
    ["no project", "Hi", {}, { projectId: "" }, "nothing"],
    ["another ask in flight", "Hi", {}, { inFlight: true }, "refused"],
    ["a review without a document", "Scan", { review: true }, { document: null }, "refused"],
    ["a long review", "Scan", { review: true }, { document: { id: "doc_1", text: "word ".repeat(8_000) } }, "preflight"],
    [
      "a long review once confirmed",
      "Scan",
      { review: true, skipPreflight: true },
      { document: { id: "doc_1", text: "word ".repeat(8_000) } },
      "send",
    ],
    ["a short review", "Scan", { review: true }, {}, "send"],
    ["a question without any key", "Hi", {}, {}, "send"],
  ])("%s: %s", (_name, text, options, changes, kind) => {
    expect(planAsk(text, options, { ...context, ...changes }).kind).toBe(kind);
  });

  test("refusals say what to do, with the active provider and model", () => {
    const busy = planAsk("Hi", {}, { ...context, inFlight: true });
    expect(busy).toEqual({
      kind: "refused",
      error: {
        provider: "gemini",
        model: "gemini-2.5-flash",
        type: "unknown",
        message: "Quorvel is already working on a request.",
        detail: "Wait for the current response, or stop it before starting another one.",
      },
    });
    const noDocument = planAsk("Scan", { review: true }, { ...context, document: null });
    expect(noDocument).toMatchObject({ error: { message: "Open a document before scanning." } });
  });

  test("a request carries the question untrimmed, the display text trimmed and the ask thread", () => {
    const plan = planAsk("  Why?  ", { displayText: "  Asked  " }, { ...context, activeProvider: "groq", lastThreadId: "rth_gone" });
    expect(plan).toMatchObject({
      kind: "send",
      askKind: "quick",
      displayQuestion: "Asked",
      request: {
        input: { question: "  Why?  ", displayQuestion: "Asked", threadId: "rth_1", documentId: "doc_1" },
        config: null,
        reviewWithMemory: false,
      },
    });
    expect(planAsk("Scan", { review: true }, context)).toMatchObject({ askKind: "scan", request: { reviewWithMemory: true } });
  });

  test("a held long review keeps what the confirmation needs", () => {
    const text = "one two ".repeat(4_000);
    const plan = planAsk(
      "Scan",
      { review: true, displayText: "Scanning" },
      { ...context, document: { id: "doc_1", text }, handedOverLanguage: "it" },
    );
    expect(plan).toMatchObject({
      kind: "preflight",
      preflight: { question: "Scan", words: 8_000, characters: 24_000, language: "it", displayQuestion: "Scanning" },
    });
  });

  test("a failure is explained by its own text, else by a general one", () => {
    expect(askFailure(context, new Error("Quorvel closed the stream without a response."))).toMatchObject({
      message: "Quorvel could not complete this request.",
      detail: "Quorvel closed the stream without a response.",
    });
    expect(askFailure(context, {}).detail).toBe("An unexpected server error interrupted the request.");
  });
});
