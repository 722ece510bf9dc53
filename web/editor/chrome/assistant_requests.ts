// The hand-offs from the editor to the assistant: a Scan of the selection, the brief or the
// document, and a question about the selected passage that waits in the assistant's input.
import { buildScanPrompt, resolveProjectLanguage, scanProgressLabel } from "@/cards/story_vocabulary";

export type ReviewRequestOptions = {
  reviewWithMemory?: boolean;
  language?: string;
  displayText?: string;
  selectedText?: string;
  autoSend?: boolean;
};

export type ReviewRequest = { text: string; options: ReviewRequestOptions };

type Languages = { projectLanguage?: string; detectedLanguage?: string };

const languageOf = ({ projectLanguage, detectedLanguage }: Languages) =>
  resolveProjectLanguage(projectLanguage ?? "auto", detectedLanguage ?? "auto");

export function scanRequest(input: Languages & { selectedText: string; briefMode: boolean }): ReviewRequest {
  const selectedText = input.selectedText.trim();
  const target = selectedText ? "selection" : input.briefMode ? "brief" : "document";
  const language = languageOf(input);
  return {
    text: buildScanPrompt({ target, language }),
    options: {
      reviewWithMemory: true,
      language,
      displayText: scanProgressLabel({ target, language }),
      selectedText: selectedText || undefined,
    },
  };
}

/** Null without a selection: then the panel only opens. */
export function askAboutSelectionRequest(input: Languages & { selectedText: string }): ReviewRequest | null {
  const selectedText = input.selectedText.trim();
  if (!selectedText) return null;
  const language = languageOf(input);
  const italian = language === "it";
  return {
    text: italian ? "Che ne pensi di questo passaggio?" : "What do you think of this passage?",
    options: {
      language,
      displayText: italian ? "Domanda sul testo selezionato" : "Question about selected text",
      selectedText,
      autoSend: false,
    },
  };
}

/** Nothing changed since the last Scan: a Scan of the whole document would find the same things. */
export function scanNeedsConfirmation(scanState: string | undefined, selectedText: string): boolean {
  return scanState === "fresh" && !selectedText.trim();
}
