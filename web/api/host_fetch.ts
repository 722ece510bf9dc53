// The page side of the host's HTTP client: a fetch that leaves through the host, so requests
// reach the hosted service and the sign-in service without the page's own origin rules, and
// share the host's one cookie jar.
//
// Wire protocol (host commands of the "http" plugin):
//   "plugin:http|fetch"           {method, url, headers: [name, value][], body: base64 text or null}
//                                 -> request id (number); the host checks the URL's scope here.
//   "plugin:http|fetch_send"      {rid} -> {status, statusText, url, headers: [name, value][]}
//                                 once the response head has arrived.
//   "plugin:http|fetch_read_body" {rid} -> ArrayBuffer: the next bytes of the body followed by one
//                                 flag byte, 1 when the body has ended, else 0. Bodies are pulled,
//                                 so a slow reader holds the transfer back instead of filling memory.
//   "plugin:http|fetch_cancel"    {rid} -> null; ends the transfer and frees the request.
// The host hands redirects over as they are; hostFetch follows them hop by hop (unless the
// request says redirect "manual"), so the host checks every address against its scope.
//
// Failures, as the page sees them:
//   - the host could not reach the server (refused connection, DNS failure, time-out, a
//     connection lost mid-body): a TypeError whose message is the host's text, which begins
//     with "network error: ". A TypeError is what a browser's fetch rejects with on a network
//     failure, so callers that queue work while offline recognise it the same way.
//   - the caller aborted: an Error "Request cancelled" named "AbortError".
//   - anything else the host refused (an address outside the allowed scope, a bad header):
//     an Error with the host's text.
import { invoke } from "@/shell/bridge";

export const REQUEST_CANCELLED = "Request cancelled";
export const NETWORK_ERROR_PREFIX = "network error: ";

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

function cancelledError(): Error {
  const error = new Error(REQUEST_CANCELLED);
  error.name = "AbortError";
  return error;
}

/** Turns a host rejection (a text) into the error a fetch caller expects. */
export function hostFetchError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  const text = typeof reason === "string" ? reason : String(reason);
  if (text === REQUEST_CANCELLED) return cancelledError();
  if (text.startsWith(NETWORK_ERROR_PREFIX)) return new TypeError(text);
  return new Error(text);
}

type WithBase64 = Uint8Array & { toBase64?: () => string };

function toBase64(bytes: Uint8Array): string {
  // The engine's own encoder, where it has one, is many times faster on a long manuscript's save.
  const native = (bytes as WithBase64).toBase64;
  if (typeof native === "function") return native.call(bytes);
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

// Statuses whose responses carry no body by definition; a Response refuses one for them.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

// A body nobody reads would stay in the host until the page closes; once its stream is
// collected (no reader holds it), the host lets the request go.
const unreadBodies =
  typeof FinalizationRegistry === "undefined"
    ? null
    : new FinalizationRegistry<number>((rid) => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined));

// A body waiting for its next bytes is held here: a reader parked on the host's answer is not
// always enough to keep the stream from being collected, and collecting it cancels the transfer.
const awaitingBytes = new Set<ReadableStream<Uint8Array>>();

function bodyStream(rid: number, signal: AbortSignal | null): ReadableStream<Uint8Array> {
  let done = false;
  const stream: ReadableStream<Uint8Array> = new ReadableStream<Uint8Array>({
    async pull(controller) {
      if (signal?.aborted) {
        done = true;
        controller.error(cancelledError());
        return;
      }
      let answer: ArrayBuffer;
      awaitingBytes.add(stream);
      try {
        answer = await invoke<ArrayBuffer>("plugin:http|fetch_read_body", { rid });
      } catch (reason) {
        done = true;
        controller.error(signal?.aborted ? cancelledError() : hostFetchError(reason));
        return;
      } finally {
        awaitingBytes.delete(stream);
      }
      const bytes = new Uint8Array(answer);
      const ended = bytes.length === 0 || bytes[bytes.length - 1] === 1;
      const chunk = bytes.subarray(0, Math.max(0, bytes.length - 1));
      if (chunk.length > 0) controller.enqueue(chunk.slice());
      if (ended) {
        done = true;
        controller.close();
      }
    },
    cancel() {
      if (done) return;
      done = true;
      void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
    },
  });
  unreadBodies?.register(stream, rid);
  return stream;
}

function headersOf(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // A header the platform will not hold (invalid characters) is left out rather than
      // losing the whole response.
    }
  }
  return headers;
}

interface Sent {
  rid: number;
  head: ResponseHead;
  /** Stops caring about the request: an abort no longer cancels it. */
  release(): void;
}

async function sendOnce(
  method: string,
  url: string,
  headers: [string, string][],
  body: Uint8Array | null,
  signal: AbortSignal | null,
): Promise<Sent> {
  let rid: number;
  try {
    rid = await invoke<number>("plugin:http|fetch", { method, url, headers, body: body ? toBase64(body) : null });
  } catch (reason) {
    throw hostFetchError(reason);
  }
  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  const release = () => signal?.removeEventListener("abort", onAbort);
  signal?.addEventListener("abort", onAbort, { once: true });
  if (signal?.aborted) onAbort();
  try {
    const head = await new Promise<ResponseHead>((resolve, reject) => {
      signal?.addEventListener("abort", () => reject(cancelledError()), { once: true });
      invoke<ResponseHead>("plugin:http|fetch_send", { rid }).then(resolve, (reason) =>
        reject(signal?.aborted ? cancelledError() : hostFetchError(reason)),
      );
    });
    return { rid, head, release };
  } catch (error) {
    release();
    throw error;
  }
}

const REDIRECT_STATUSES = new Set([301, 302, 303, 307, 308]);
const MAX_REDIRECTS = 20;

function headerOf(head: ResponseHead, name: string): string | null {
  return head.headers.find(([key]) => key.toLowerCase() === name)?.[1] ?? null;
}

/**
 * Sends a request through the host's HTTP client and answers a real Response whose body is a
 * stream of the bytes as they arrive. Redirects are followed here, as a browser's fetch does,
 * so that the host checks every address of the way against its scope.
 */
export async function hostFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = new Request(input, init);
  const signal = init?.signal ?? request.signal ?? null;
  if (signal?.aborted) throw cancelledError();

  let method = request.method;
  let url = request.url;
  const hasBody = method !== "GET" && method !== "HEAD" && request.body !== null;
  let body = hasBody ? new Uint8Array(await request.arrayBuffer()) : null;
  let headers: [string, string][] = [];
  request.headers.forEach((value, name) => headers.push([name, value]));

  for (let hops = 0; ; hops++) {
    const sent = await sendOnce(method, url, headers, body, signal);
    const { rid, head } = sent;
    const location = headerOf(head, "location");
    if (request.redirect !== "manual" && REDIRECT_STATUSES.has(head.status) && location !== null) {
      sent.release();
      void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
      if (request.redirect === "error") throw new TypeError(`${NETWORK_ERROR_PREFIX}${url} redirected, which this request does not allow`);
      if (hops >= MAX_REDIRECTS) throw new TypeError(`${NETWORK_ERROR_PREFIX}too many redirects from ${request.url}`);
      const next = new URL(location, url);
      // As browsers do: a 303 (and a 301 or 302 of a POST) goes on as a GET without the body.
      if (head.status === 303 ? method !== "HEAD" : (head.status === 301 || head.status === 302) && method === "POST") {
        method = "GET";
        body = null;
        headers = headers.filter(([name]) => !name.startsWith("content-"));
      }
      // The credentials meant for one origin are not handed to another.
      if (next.origin !== new URL(url).origin) headers = headers.filter(([name]) => name !== "authorization");
      url = next.href;
      continue;
    }

    const nullBody = NULL_BODY_STATUSES.has(head.status) || method === "HEAD";
    if (nullBody) {
      sent.release();
      void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
    }
    const response = new Response(nullBody ? null : bodyStream(rid, signal), {
      status: head.status,
      statusText: head.statusText,
      headers: headersOf(head.headers),
    });
    Object.defineProperty(response, "url", { value: head.url });
    return response;
  }
}
