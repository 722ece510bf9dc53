// The ask path: one request to the service, answered as an event stream of phases, partial
// answers and a final result. The reader takes LF, CRLF and bare CR line ends alike (proxies
// rewrite them), reads an event that ends with the stream as well as one followed by a blank
// line, and reports a malformed event as a failure instead of passing it on half read.
import type { ReaderThread } from "@/api/model";
import type { AiActiveConfig } from "./settings_store";

export type AskPhase = "reading-document" | "updating-memory" | "loading-context" | "asking-model" | "saving-answer";

export interface AskError {
  provider: string;
  model: string;
  type: string;
  message: string;
  detail: string;
}

export interface AskSuccess {
  ok: true;
  threadId: string | null;
  answer: string;
  basis: string[];
  limits: string[];
  confidence: unknown;
  checklistSuggestion: unknown;
  researchRequest: unknown;
  charterSuggestion: unknown;
  usage: unknown;
  provider: string | null;
  model: string | null;
}

export type AskResult = AskSuccess | { ok: false; error: AskError };

export type AskStreamEvent =
  | { type: "phase"; phase: AskPhase }
  | { type: "partial"; answer: string }
  | { type: "result"; response: AskResult }
  | { type: "error"; error: AskError };

export interface AskRequest {
  input: {
    projectId: string;
    documentId: string | null;
    threadId: string | null;
    question: string;
    displayQuestion: string;
    selectedText: string;
    contextLevel: string;
    researchProvider: { provider: string; configured: boolean };
  };
  config: AiActiveConfig | null;
  reviewWithMemory: boolean;
}

export const askTexts = {
  openFailed: "Quorvel could not open the AI stream.",
  noResponse: "Quorvel closed the stream without a response.",
  unreadable: "Quorvel sent a part of its answer that could not be read.",
};

/** Splits a byte stream into the text of its events; fed chunk by chunk, ended once. */
export class AskEventReader {
  private readonly decoder = new TextDecoder();
  private buffer = "";
  // A CR that ends a chunk may be the first half of a CRLF.
  private pendingCr = false;

  /** The complete events the chunk closes, each as its joined data (blank ones left out). */
  push(chunk: Uint8Array): string[] {
    return this.take(this.decoder.decode(chunk, { stream: true }), false);
  }

  /** The rest: the last event, which no blank line followed. */
  end(): string[] {
    return this.take(this.decoder.decode(), true);
  }

  private take(text: string, final: boolean): string[] {
    let incoming = (this.pendingCr ? "\r" : "") + text;
    this.pendingCr = !final && incoming.endsWith("\r");
    if (this.pendingCr) incoming = incoming.slice(0, -1);
    this.buffer += incoming.replace(/\r\n?/g, "\n");
    const pieces = this.buffer.split("\n\n");
    this.buffer = final ? "" : (pieces.pop() ?? "");
    return pieces.map(eventData).filter((data) => data !== "");
  }
}

/** The data of one event: its "data:" lines, leading blanks removed, joined by line breaks. */
export function eventData(event: string): string {
  return event
    .split("\n")
    .filter((line) => line.startsWith("data:"))
    .map((line) => line.slice("data:".length).replace(/^\s+/, ""))
    .join("\n")
    .trim();
}

const phases = new Set<string>(["reading-document", "updating-memory", "loading-context", "asking-model", "saving-answer"]);

/** One event's data read as an event; null for a kind this page does not know. */
export function parseAskEvent(data: string): AskStreamEvent | null {
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    throw new Error(askTexts.unreadable);
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw new Error(askTexts.unreadable);
  const event = value as Record<string, unknown>;
  switch (event.type) {
    case "phase":
      return typeof event.phase === "string" && phases.has(event.phase) ? { type: "phase", phase: event.phase as AskPhase } : null;
    case "partial":
      return typeof event.answer === "string" ? { type: "partial", answer: event.answer } : null;
    case "result":
      if (typeof event.response !== "object" || event.response === null) throw new Error(askTexts.unreadable);
      return { type: "result", response: event.response as AskResult };
    case "error":
      if (typeof event.error !== "object" || event.error === null) throw new Error(askTexts.unreadable);
      return { type: "error", error: event.error as AskError };
    default:
      return null;
  }
}

export interface AskStreamOptions {
  signal?: AbortSignal;
  onPhase?: (phase: AskPhase) => void;
  onPartialAnswer?: (answer: string) => void;
}

/** Reads an ask answer to its end: the last result or error event, or a failure text. */
export async function readAskStream(body: ReadableStream<Uint8Array>, options: AskStreamOptions = {}): Promise<AskResult> {
  const reader = new AskEventReader();
  let result: AskResult | null = null;
  const handle = (event: AskStreamEvent | null) => {
    if (event?.type === "phase") options.onPhase?.(event.phase);
    else if (event?.type === "partial") options.onPartialAnswer?.(event.answer);
    else if (event?.type === "result") result = event.response;
    else if (event?.type === "error") result = { ok: false, error: event.error };
  };
  const stream = body.getReader();
  try {
    for (;;) {
      const { done, value } = await stream.read();
      if (done) break;
      for (const data of reader.push(value)) handle(parseAskEvent(data));
    }
  } catch (error) {
    // Nothing more of an answer that cannot be read is wanted: stop the transfer.
    await stream.cancel().catch(() => undefined);
    throw error;
  } finally {
    stream.releaseLock();
  }
  const tail = reader.end();
  for (const [index, data] of tail.entries()) {
    let event: AskStreamEvent | null;
    try {
      event = parseAskEvent(data);
    } catch (error) {
      // The last event cut off where the stream stopped: the answer is what came before it.
      if (index === tail.length - 1) break;
      throw error;
    }
    handle(event);
  }
  if (!result) throw new Error(askTexts.noResponse);
  return result;
}

/** POSTs the request to the ask route and reads its stream. */
export async function askStream(request: AskRequest, options: AskStreamOptions = {}): Promise<AskResult> {
  const response = await fetch("/api/v1/quorvel/ask", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(request),
    signal: options.signal,
  });
  if (!response.ok || !response.body) throw new Error(askTexts.openFailed);
  return readAskStream(response.body, options);
}

// ---------------------------------------------------------------------------------------------
// What an ask sends

/** The thread an ask continues: the one the last answer named when the project still has it, else the first. */
export function askThreadId(threads: ReaderThread[], lastThreadId: string | null): string | null {
  if (lastThreadId && threads.some((thread) => thread.id === lastThreadId)) return lastThreadId;
  return threads[0]?.id ?? null;
}

export type AskKind = "scan" | "quick" | "context";

export function askKind(review: boolean, activeProvider: string): AskKind {
  if (review) return "scan";
  return activeProvider === "groq" ? "quick" : "context";
}

export const longRequestTokens = 9_000;

/** A rough count of what a Scan sends: the document's letters and words and the question. */
export function estimateTokens(documentText: string, question: string): number {
  const characters = documentText.replace(/\s/g, "").length;
  const words = documentText.split(/\s+/).filter(Boolean).length;
  return Math.ceil((characters + words + question.length + 4_000) / 4);
}
