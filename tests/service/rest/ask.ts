// The ask path: one question answered as an event stream of phases, partial answers and a final
// result, the exchange kept in the project's reader thread the request names (or a new one).
// No model is called; words in the question pick how the stream goes, so a test chooses:
//
//   "crlf"      CRLF line ends, and the result as a last event with no blank line after it
//   "cut off"   the stream stops in the middle of an event, before any result
//   "garbled"   an event whose data is not JSON
//   "refuse"    a result that refuses, with the service's own error
//   "slow"      partial answers every 100 ms for a minute, for stopping
//   "suggest"   a result that suggests a checklist item and a Charter note
//   "research"  a result that asks for a source check
//   anything else  phases, three partial answers and a result
import { text, v1 } from "./request";
import { reply, type Route } from "./route";
import type { Card } from "./state";
import type { RestStore } from "./store";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

const streamHeaders = { "content-type": "text/event-stream", "cache-control": "no-cache", connection: "keep-alive" };

type Input = { projectId?: unknown; documentId?: unknown; threadId?: unknown; question?: unknown; displayQuestion?: unknown };

export function addAskRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/quorvel/ask`, (_request, body) => {
    const input = (body.input ?? {}) as Input;
    const p = store.project(text(input.projectId));
    const question = text(input.question);
    const words = question.toLowerCase();
    const lineEnd = words.includes("crlf") ? "\r\n" : "\n";
    const event = (value: unknown) => `data: ${JSON.stringify(value)}${lineEnd}${lineEnd}`;
    const answer = `You asked: ${text(input.displayQuestion, question)}`;

    async function* stream(): AsyncGenerator<string> {
      yield `: ask stream${lineEnd}${lineEnd}`;
      yield event({ type: "phase", phase: "loading-context" });
      await sleep(80);
      yield event({ type: "phase", phase: "asking-model" });
      if (words.includes("cut off")) {
        yield event({ type: "partial", answer: "You asked" });
        yield 'data: {"type":"result","response":{"ok":true,"ans';
        return;
      }
      if (words.includes("garbled")) {
        yield "data: {this is not json}\n\n";
        return;
      }
      if (words.includes("refuse")) {
        const error = {
          provider: "gemini",
          model: "gemini-2.5-flash",
          type: "rate_limit",
          message: "Too many requests.",
          detail: "Try again in a minute.",
        };
        yield event({ type: "result", response: { ok: false, error } });
        return;
      }
      const pieces = words.includes("slow") ? 600 : 3;
      for (let i = 1; i <= pieces; i++) {
        await sleep(words.includes("slow") ? 100 : 60);
        yield event({ type: "partial", answer: answer.slice(0, Math.ceil((answer.length * i) / Math.max(pieces, 3))) });
      }
      yield event({ type: "phase", phase: "saving-answer" });
      const suggestions = {
        checklistSuggestion: words.includes("suggest")
          ? { title: "Name the keeper", description: "He has no name until chapter three.", category: "character" }
          : null,
        researchRequest: words.includes("research")
          ? {
              question: "When was the lighthouse lit?",
              query: "lighthouse first lit year",
              reason: "The prologue gives a year for the first light.",
              sourceType: "article",
              bibliographyTitle: "Lighthouse history",
            }
          : null,
        charterSuggestion: words.includes("suggest") ? { title: "The lamp never fails twice", description: "A rule of the island." } : null,
      };
      // The service keeps what the answer suggests on the stored answer, where it waits until
      // it is taken or dismissed.
      const thread = keepExchange(store, p.readerThreads, input, question, answer, suggestions);
      store.touch(p);
      store.save();
      const response = {
        ok: true,
        threadId: thread.id,
        answer,
        basis: ["The open document"],
        limits: ["Only the first chapter was read"],
        confidence: "medium",
        ...suggestions,
        usage: { totalTokens: 420 },
        provider: "gemini",
        model: "gemini-2.5-flash",
      };
      const last = `data: ${JSON.stringify({ type: "result", response })}`;
      // The CRLF script also leaves out the blank line after the last event.
      yield lineEnd === "\r\n" ? last : `${last}\n\n`;
    }
    return reply({ status: 200, headers: streamHeaders, stream: stream() });
  });
}

type Suggestions = Record<"checklistSuggestion" | "researchRequest" | "charterSuggestion", unknown>;

function keepExchange(store: RestStore, threads: Card[], input: Input, question: string, answer: string, suggestions: Suggestions): Card {
  let thread = threads.find((t) => t.id === input.threadId);
  if (!thread) threads.push((thread = { id: store.newId("rth"), messages: [] }));
  const documentId = typeof input.documentId === "string" ? input.documentId : null;
  const message = (role: string, content: string, suggested: Partial<Suggestions> = {}) => ({
    id: store.newId("rmsg"),
    role,
    content,
    documentId,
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
    ...suggested,
  });
  (thread.messages as unknown[]).push(message("user", question), message("assistant", answer, suggestions));
  return thread;
}
