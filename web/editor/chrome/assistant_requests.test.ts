import { describe, expect, it } from "vitest";
import { askAboutSelectionRequest, scanNeedsConfirmation, scanRequest } from "./assistant_requests";

describe("scanRequest", () => {
  it.each([
    ["a selection", { selectedText: "  The boats.  ", briefMode: false }, "selection", "The boats."],
    ["the brief", { selectedText: "", briefMode: true }, "brief", undefined],
    ["the document", { selectedText: "   ", briefMode: false }, "document", undefined],
  ])("scans %s", (_name, input, target, selectedText) => {
    const { text, options } = scanRequest({ ...input, projectLanguage: "en" });
    expect(text).toMatch(
      new RegExp(`^Scan this ${target === "selection" ? "selected passage" : target === "brief" ? "project brief" : "document"}\\.`),
    );
    expect(options).toEqual({ reviewWithMemory: true, language: "en", displayText: expect.any(String), selectedText });
    expect(options).not.toHaveProperty("autoSend", false);
  });

  it("resolves an automatic project language to the detected one", () => {
    expect(scanRequest({ selectedText: "", briefMode: false, projectLanguage: "auto", detectedLanguage: "it" }).options).toMatchObject({
      language: "it",
      displayText: "Scan del documento...",
    });
  });
});

describe("askAboutSelectionRequest", () => {
  it("hands over the Italian question, to be sent by the writer, for a detected Italian text", () => {
    expect(askAboutSelectionRequest({ selectedText: "Era tardi.", projectLanguage: "auto", detectedLanguage: "it" })).toEqual({
      text: "Che ne pensi di questo passaggio?",
      options: { language: "it", displayText: "Domanda sul testo selezionato", selectedText: "Era tardi.", autoSend: false },
    });
  });

  it("asks in English otherwise, and asks nothing without a selection", () => {
    expect(askAboutSelectionRequest({ selectedText: "Late.", projectLanguage: "fr" })?.text).toBe("What do you think of this passage?");
    expect(askAboutSelectionRequest({ selectedText: " \n ", projectLanguage: "en" })).toBeNull();
  });
});

describe("scanNeedsConfirmation", () => {
  it.each([
    ["fresh", "", true],
    ["fresh", "a passage", false],
    ["outdated", "", false],
    [undefined, "", false],
  ])("scan state %s with selection %j: %s", (state, selected, expected) => {
    expect(scanNeedsConfirmation(state, selected)).toBe(expected);
  });
});
