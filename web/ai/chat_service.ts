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

export interface ChatThreadSummary {
  id: string;
  title: string;
  updatedAt: string;
  messageCount: number;
}

export interface ChatSearchResult {
  threadId: string;
  title: string;
  snippet: string;
  updatedAt: string;
  matchCount: number;
  matchMessageId?: string;
}

const textOr = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const countOf = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

async function readList(path: string, query: URLSearchParams, member: string, signal?: AbortSignal): Promise<Record<string, unknown>[]> {
  const response = await fetch(`${path}?${query}`, { signal });
  if (!response.ok) throw new Error(`status ${response.status}`);
  const answer = (await response.json()) as Record<string, unknown> | null;
  const list = answer?.[member];
  return Array.isArray(list) ? list.filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null) : [];
}

/** The project's conversations in the service's order. */
export async function fetchChatThreads(projectId: string, signal?: AbortSignal): Promise<ChatThreadSummary[]> {
  const threads = await readList("/api/v1/quorvel/chat-threads", new URLSearchParams({ projectId }), "threads", signal);
  return threads.map((thread) => ({
    id: textOr(thread.id),
    title: textOr(thread.title),
    updatedAt: textOr(thread.updatedAt),
    messageCount: countOf(thread.messageCount),
  }));
}

/** The conversations whose title or messages hold the text. */
export async function searchChatThreads(projectId: string, text: string, signal?: AbortSignal): Promise<ChatSearchResult[]> {
  const results = await readList("/api/v1/quorvel/chat-search", new URLSearchParams({ projectId, q: text }), "results", signal);
  return results.map((result) => ({
    threadId: textOr(result.threadId),
    title: textOr(result.title),
    snippet: textOr(result.snippet),
    updatedAt: textOr(result.updatedAt),
    matchCount: countOf(result.matchCount),
    ...(typeof result.matchMessageId === "string" ? { matchMessageId: result.matchMessageId } : {}),
  }));
}
