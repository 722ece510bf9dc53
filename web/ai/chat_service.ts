// The chat's own reads from the service: the thread it shows and the estimate of a long read.
// Both are same-origin fetches, so in the desktop app they take the fetch proxy (the host's
// HTTP client with the bearer token), as the chat stream does.
import type { ChatMessage } from "./chat_model";

export interface ChatThreadRecord {
  threadId: string | null;
  title: string | null;
  messages: ChatMessage[];
}

export interface ReadEstimate {
  words: number;
  characters: number;
  estimatedTokens: number;
  estimatedCostUsd: number | null;
  scanCached: boolean;
  needsConsent: boolean;
}

export class ThreadLoadError extends Error {}

/** The project's thread (the service picks one without a thread id). */
export async function fetchChatThread(projectId: string, threadId: string | null, signal?: AbortSignal): Promise<ChatThreadRecord> {
  const query = new URLSearchParams({ projectId });
  if (threadId) query.set("threadId", threadId);
  const response = await fetch(`/api/v1/quorvel/chat-thread?${query}`, { signal });
  const answer = (await response.json().catch(() => null)) as Record<string, unknown> | null;
  if (!response.ok) {
    const error = typeof answer?.error === "string" ? answer.error : "Could not load Quorvel chat.";
    throw new ThreadLoadError(error);
  }
  return {
    threadId: typeof answer?.threadId === "string" ? answer.threadId : null,
    title: typeof answer?.title === "string" ? answer.title : null,
    messages: Array.isArray(answer?.messages) ? (answer.messages as ChatMessage[]) : [],
  };
}

/** Null when the estimate cannot be had; the caller then goes on without asking. */
export async function fetchReadEstimate(documentId: string, model: string | null): Promise<ReadEstimate | null> {
  try {
    const query = new URLSearchParams({ documentId });
    if (model) query.set("model", model);
    const response = await fetch(`/api/v1/quorvel/read-estimate?${query}`);
    if (!response.ok) return null;
    return (await response.json()) as ReadEstimate;
  } catch {
    return null;
  }
}
