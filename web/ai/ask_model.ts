// The ask path's rules as plain functions: what a request carries and when it is refused or
// held for a confirmation before it is sent.
import type { ReaderThread } from "@/api/model";
import { askKind, askThreadId, estimateTokens, longRequestTokens, type AskError, type AskKind, type AskRequest } from "./ask_stream";
import type { AiActiveConfig } from "./settings_store";

export interface AskOptions {
  review?: boolean;
  skipPreflight?: boolean;
  language?: string | null;
  displayText?: string | null;
}

export interface AskContext {
  projectId: string;
  readerThreads: ReaderThread[];
  lastThreadId: string | null;
  document: { id: string; text: string } | null;
  selectedText: string;
  contextLevel: string;
  researchProvider: string;
  researchConfigured: boolean;
  activeProvider: string;
  activeModel: string;
  config: AiActiveConfig | null;
  inFlight: boolean;
  handedOverLanguage: string | null;
}

export interface AskPreflight {
  question: string;
  characters: number;
  words: number;
  estimatedTokens: number;
  language: string;
  reason: string;
  displayQuestion: string;
}

export type AskPlan =
  | { kind: "nothing" }
  | { kind: "refused"; error: AskError }
  | { kind: "preflight"; preflight: AskPreflight }
  | { kind: "send"; request: AskRequest; askKind: AskKind; displayQuestion: string };

const refusal = (context: AskContext, message: string, detail: string): AskPlan => ({
  kind: "refused",
  error: { provider: context.activeProvider, model: context.activeModel, type: "unknown", message, detail },
});

/** What asking this text would do, given the panel as it is. */
export function planAsk(question: string, options: AskOptions, context: AskContext): AskPlan {
  if (!context.projectId || question.trim() === "") return { kind: "nothing" };
  if (context.inFlight) {
    return refusal(
      context,
      "Quorvel is already working on a request.",
      "Wait for the current response, or stop it before starting another one.",
    );
  }
  const review = options.review === true;
  if (review && !context.document) {
    return refusal(context, "Open a document before scanning.", "A scan reads one document. Select it in the sidebar, then scan again.");
  }
  const displayQuestion = options.displayText?.trim() || question.trim();
  if (review && context.document && !options.skipPreflight) {
    const estimatedTokens = estimateTokens(context.document.text, question);
    if (estimatedTokens > longRequestTokens) {
      return {
        kind: "preflight",
        preflight: {
          question,
          characters: context.document.text.replace(/\s/g, "").length,
          words: context.document.text.split(/\s+/).filter(Boolean).length,
          estimatedTokens,
          language: options.language || context.handedOverLanguage || "auto",
          reason: "Scan will read the document, refresh saved notes, and then report what changed.",
          displayQuestion,
        },
      };
    }
  }
  return {
    kind: "send",
    askKind: askKind(review, context.activeProvider),
    displayQuestion,
    request: {
      input: {
        projectId: context.projectId,
        documentId: context.document?.id ?? null,
        threadId: askThreadId(context.readerThreads, context.lastThreadId),
        question,
        displayQuestion,
        selectedText: context.selectedText,
        contextLevel: context.contextLevel,
        researchProvider: {
          provider: context.researchProvider,
          configured: context.researchProvider !== "none" && context.researchConfigured,
        },
      },
      config: context.config,
      reviewWithMemory: review && context.document !== null,
    },
  };
}

/** The error a failed ask shows: the failure's own text when it has one. */
export function askFailure(context: Pick<AskContext, "activeProvider" | "activeModel">, failure: unknown): AskError {
  const text = failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "";
  return {
    provider: context.activeProvider,
    model: context.activeModel,
    type: "unknown",
    message: "Quorvel could not complete this request.",
    detail: text.trim() || "An unexpected server error interrupted the request.",
  };
}
