// Source checks and the suggestions an answer leaves in the project's reader threads, as plain
// data: reading a research request however it arrived (a chat tool's input, an ask answer, a
// stored message), the search with its refusals, and the list of suggestions still waiting.
import type { ReaderThread } from "@/api/model";
import { sourceTypes, type SourceType } from "@/cards/story_vocabulary";
import type { AiResearchConfig } from "./settings_store";

export interface ResearchRequest {
  question: string;
  query: string;
  reason: string;
  sourceType: SourceType;
  bibliographyTitle: string;
}

export interface ResearchResult {
  url: string;
  title: string;
  provider?: string;
  snippet?: string;
  publishedAt?: string | null;
}

export type ResearchOutcome = { ok: true; results: ResearchResult[] } | { ok: false; error: string };

const record = (value: unknown): Record<string, unknown> | null =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

/** A research request from its five fields; none without both a question and a query. */
export function researchRequestFrom(value: unknown): ResearchRequest | null {
  const given = record(value);
  const question = trimmed(given?.question);
  const query = trimmed(given?.query);
  if (!given || !question || !query) return null;
  return {
    question,
    query,
    reason: trimmed(given.reason),
    sourceType: sourceTypes.includes(given.sourceType as SourceType) ? (given.sourceType as SourceType) : "web",
    bibliographyTitle: trimmed(given.bibliographyTitle) || question,
  };
}

/** Where a request's results and error are held: the same question and query share them. */
export function researchKey(request: Pick<ResearchRequest, "question" | "query">): string {
  return `${request.question}::${request.query}`;
}

/** The results a search answered with, keeping only those that can be opened and named. */
export function researchResultsFrom(list: unknown): ResearchResult[] {
  if (!Array.isArray(list)) return [];
  return list.flatMap((entry): ResearchResult[] => {
    const given = record(entry);
    const url = trimmed(given?.url);
    if (!given || !url) return [];
    return [
      {
        url,
        title: trimmed(given.title) || url,
        ...(typeof given.provider === "string" ? { provider: given.provider } : {}),
        ...(typeof given.snippet === "string" ? { snippet: given.snippet } : {}),
        publishedAt: typeof given.publishedAt === "string" ? given.publishedAt : null,
      },
    ];
  });
}

export const askResearchRefusals = {
  noProvider: "Configure a research provider in AI Settings before searching.",
  noKey: "Add the selected research provider API key in AI Settings before searching.",
};

export interface ResearchSearch {
  activeResearchProvider: string;
  config: AiResearchConfig | null;
  run: (config: AiResearchConfig) => Promise<{ ok: boolean; results?: unknown; error?: { message?: unknown } }>;
}

/**
 * The ask path's search: refused before anything is sent when no provider is chosen or its key
 * is missing; a refusal of the service gives its own words. A failure to reach it rejects.
 */
export async function searchForAsk(search: ResearchSearch): Promise<ResearchOutcome> {
  if (search.activeResearchProvider === "none") return { ok: false, error: askResearchRefusals.noProvider };
  if (!search.config) return { ok: false, error: askResearchRefusals.noKey };
  const outcome = await search.run(search.config);
  if (outcome.ok) return { ok: true, results: researchResultsFrom(outcome.results) };
  const message = typeof outcome.error?.message === "string" ? outcome.error.message.trim() : "";
  if (!message) throw new Error("the research search was refused without a reason");
  return { ok: false, error: message };
}

export type SuggestionKind = "checklist" | "charter" | "research";

export interface ChecklistSuggestion {
  title: string;
  description: string;
  category: string;
}

/** A checklist item an answer suggests; none without a title. */
export function checklistSuggestionFrom(value: unknown): ChecklistSuggestion | null {
  const given = record(value);
  if (!given || !trimmed(given.title)) return null;
  return { title: trimmed(given.title), description: trimmed(given.description), category: trimmed(given.category) || "structure" };
}

/** A Charter note an answer suggests, with the members the service gave; none without any text. */
export function charterSuggestionFrom(value: unknown): Record<string, unknown> | null {
  const given = record(value);
  return given && (trimmed(given.title) || trimmed(given.description)) ? given : null;
}

export type StoredSuggestion = { messageId: string; documentId: string | null } & (
  | { kind: "checklist"; checklist: ChecklistSuggestion }
  | { kind: "charter"; charter: Record<string, unknown> }
  | { kind: "research"; research: ResearchRequest }
);

/**
 * The suggestions still held by the project's reader messages, newest message first; the
 * message whose answer is on screen is left out (its suggestions show with it).
 */
export function storedSuggestions(threads: readonly ReaderThread[], shownMessageId: string | null = null): StoredSuggestion[] {
  const found: StoredSuggestion[] = [];
  for (const thread of threads) {
    for (const message of Array.isArray(thread.messages) ? thread.messages : []) {
      if (!message || typeof message.id !== "string" || message.id === shownMessageId) continue;
      const base = { messageId: message.id, documentId: typeof message.documentId === "string" ? message.documentId : null };
      const checklist = checklistSuggestionFrom(message.checklistSuggestion);
      const charter = charterSuggestionFrom(message.charterSuggestion);
      const research = researchRequestFrom(message.researchRequest);
      const ofMessage: StoredSuggestion[] = [];
      if (checklist) ofMessage.push({ ...base, kind: "checklist", checklist });
      if (charter) ofMessage.push({ ...base, kind: "charter", charter });
      if (research) ofMessage.push({ ...base, kind: "research", research });
      found.unshift(...ofMessage);
    }
  }
  return found;
}

/** The stored message that holds an answer: the last assistant message of its thread with that text. */
export function answerMessageId(threads: readonly ReaderThread[], threadId: string | null, answer: string): string | null {
  const thread = threads.find((candidate) => candidate.id === threadId);
  const messages = Array.isArray(thread?.messages) ? thread.messages : [];
  for (let i = messages.length - 1; i >= 0; i--) {
    const message = messages[i];
    if (message?.role === "assistant" && message.content === answer && typeof message.id === "string") return message.id;
  }
  return null;
}
