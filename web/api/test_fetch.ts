// A recording stand-in for fetch in unit tests: it keeps every request as sent and answers from
// a queue of canned responses.
import { vi } from "vitest";

export interface RecordedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  /** The body parsed as JSON, or undefined when none was sent. */
  body: unknown;
}

export type CannedAnswer = { status?: number; statusText?: string; body?: unknown; raw?: string };

export function recordingFetch() {
  const requests: RecordedRequest[] = [];
  const answers: CannedAnswer[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    new Headers(init?.headers).forEach((value, name) => (headers[name] = value));
    const text = typeof init?.body === "string" ? init.body : undefined;
    requests.push({
      method: init?.method ?? "GET",
      url: String(input),
      headers,
      body: text === undefined ? undefined : JSON.parse(text),
    });
    const answer = answers.shift() ?? { body: {} };
    const status = answer.status ?? 200;
    const payload = answer.raw ?? (answer.body === undefined ? null : JSON.stringify(answer.body));
    return new Response(status === 204 ? null : payload, { status, statusText: answer.statusText ?? "" });
  });
  return {
    fetch,
    requests,
    /** Queues the next answers, in order. */
    answer(...next: CannedAnswer[]) {
      answers.push(...next);
    },
  };
}
