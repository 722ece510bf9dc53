// The road of every request to the hosted service's REST API: the bearer token on each request,
// the host's HTTP client straight to the service in the desktop app, and one error type.
import { hostFetch } from "@/api/host_fetch";
import type { WrittenDocument } from "@/api/model";
import { invoke, isDesktopApp } from "@/shell/bridge";
import { hostedAppOrigin } from "@/shell/service_origin";

/** The error of every refused REST request; callers test it by type and status. */
export class ApiError extends Error {
  readonly status: number;
  /**
   * The whole answer body as text. The message carries only its first 300 characters, which
   * can cut a JSON refusal in half; readers of refusal details parse this instead.
   */
  readonly body: string;

  constructor(status: number, message: string, body = "") {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.body = body;
  }
}

export type TokenGetter = () => string | null | Promise<string | null>;

let apiTokenGetter: TokenGetter = () => null;

/** Installs the function that yields the bearer token; the session module installs its reader. */
export function setApiTokenGetter(getter: TokenGetter): void {
  apiTokenGetter = getter;
}

/** The installed token getter's answer, asked afresh each time. */
export async function readApiToken(): Promise<string | null> {
  return (await apiTokenGetter()) || null;
}

export type SessionRefresher = () => Promise<void>;

let apiSessionRefresher: SessionRefresher = async () => undefined;

/**
 * Installs what callers await before their polls and resends to freshen the session; the
 * session module installs its own, as it does its token reader.
 */
export function setSessionRefresher(refresh: SessionRefresher): void {
  apiSessionRefresher = refresh;
}

/** The installed session refresh; until one is installed there is no session to freshen. */
export function refreshSessionToken(): Promise<void> {
  return apiSessionRefresher();
}

/**
 * What the REST client does when the service refuses a token the page believed good: `renew`
 * answers a fresh token (null when there is no session to renew), `end` closes the session after
 * the fresh token was refused as well. The session module installs it beside its token reader.
 */
export interface TokenRenewal {
  renew(): Promise<string | null>;
  end(): Promise<void>;
}

let tokenRenewal: TokenRenewal | null = null;

export function setTokenRenewal(renewal: TokenRenewal | null): void {
  tokenRenewal = renewal;
}

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/**
 * In the desktop app the host's HTTP client and the service's origin; in a browser the page's
 * own fetch and the empty origin, so requests stay on the page's origin (a dev proxy serves them).
 */
export function selectFetch(): { fetch: FetchFunction; origin: string } {
  if (isDesktopApp) return { fetch: hostFetch, origin: hostedAppOrigin };
  return { fetch: (input, init) => globalThis.fetch(input, init), origin: "" };
}

export interface ApiClient {
  get<T = unknown>(path: string): Promise<T>;
  post<T = unknown>(path: string, body?: unknown): Promise<T>;
  put<T = unknown>(path: string, body?: unknown): Promise<T>;
  patch<T = unknown>(path: string, body?: unknown): Promise<T>;
  del<T = unknown>(path: string): Promise<T>;
}

interface RequestOptions {
  method: string;
  body?: unknown;
  headers?: Record<string, string>;
}

const errorTextLimit = 300;

function looksLikeHtml(text: string): boolean {
  return text.startsWith("<!DOCTYPE") || text.startsWith("<html") || text.includes("<html");
}

// A document made on the device has a "local:" id until its creation reaches the service; the
// service cannot know it, and a request naming it would fail there as something else.
const localIdPattern = /local(?::|%3A)[0-9a-f]{8}-/i;

function namesLocalId(value: unknown, key = ""): boolean {
  if (typeof value === "string") return /Ids?$/.test(key) && localIdPattern.test(value);
  if (Array.isArray(value)) return value.some((item) => namesLocalId(item, key));
  if (typeof value !== "object" || value === null) return false;
  // Content is the writer's text, where such a word may stand for itself.
  return Object.entries(value).some(([name, item]) => !name.startsWith("content") && namesLocalId(item, name));
}

/** A request that names a document still waiting on the device to be created on the service. */
export class LocalIdRequestError extends Error {
  constructor(path: string) {
    super(`${path}: this document is still waiting on this device to be created on the service`);
    this.name = "LocalIdRequestError";
  }
}

/** A client whose token comes from getToken, asked once per request. */
export function ApiClient(getToken: TokenGetter): ApiClient {
  async function request<T>(path: string, options: RequestOptions): Promise<T> {
    if (localIdPattern.test(path) || namesLocalId(options.body)) throw new LocalIdRequestError(path.replace(/\?.*$/, ""));
    const token = await getToken();
    if (!token) throw new ApiError(401, "No session");
    const { fetch, origin } = selectFetch();

    const hasBody = options.body !== undefined;
    const send = (bearer: string) => {
      const headers: Record<string, string> = { ...options.headers, Authorization: `Bearer ${bearer}` };
      if (hasBody) headers["Content-Type"] = "application/json";
      return fetch(`${origin}${path}`, {
        method: options.method,
        headers,
        body: hasBody ? JSON.stringify(options.body) : undefined,
      });
    };
    let response = await send(token);
    // A token can be revoked before its expiry: one renewal and one resend, and a second
    // refusal ends the session rather than leaving the page working on without one.
    const renewal = tokenRenewal;
    if (response.status === 401 && renewal) {
      const renewed = await renewal.renew().catch(() => null);
      if (renewed) {
        response = await send(renewed);
        if (response.status === 401) await renewal.end().catch(() => undefined);
      }
    }

    if (response.ok) {
      // A success without a body (204, or an empty 200) answers nothing rather than failing
      // on a parse of the empty text.
      const text = await response.text();
      return (text === "" ? null : JSON.parse(text)) as T;
    }

    const text = await response.text().catch(() => "");
    if (response.status === 401 || response.status === 403 || response.status === 404) {
      await logApiAuthFailure(origin, path, response.status, token).catch(() => undefined);
    }
    if (looksLikeHtml(text)) {
      throw new ApiError(
        response.status,
        `${path} is not on this server (it answered with a page, not JSON). The API is ${origin || "the dev proxy target"}; an endpoint that only exists on a branch will 404 here until it is deployed.`,
        text,
      );
    }
    throw new ApiError(response.status, text === "" ? response.statusText : text.slice(0, errorTextLimit), text);
  }

  return {
    get: (path) => request(path, { method: "GET" }),
    post: (path, body) => request(path, { method: "POST", body }),
    put: (path, body) => request(path, { method: "PUT", body }),
    patch: (path, body) => request(path, { method: "PATCH", body }),
    del: (path) => request(path, { method: "DELETE" }),
  };
}

/** A fresh client that asks the installed token getter at each request. */
export function apiClient(): ApiClient {
  return ApiClient(readApiToken);
}

export interface JwtClaims {
  iss: string;
  azp: string;
  /** Whole seconds until "exp", or null without one. */
  expiresIn: number | null;
}

/** The few claims a refusal's log line shows; null when the token is not a readable JWT. */
export function decodeJwtClaims(token: string): JwtClaims | null {
  try {
    const part = token.split(".")[1];
    if (!part) return null;
    const base64 = part.replace(/-/g, "+").replace(/_/g, "/");
    const padded = base64 + "=".repeat((4 - (base64.length % 4)) % 4);
    const binary = atob(padded);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const claims = JSON.parse(new TextDecoder().decode(bytes)) as Record<string, unknown>;
    if (!claims || typeof claims !== "object") return null;
    return {
      iss: typeof claims.iss === "string" ? claims.iss : "none",
      azp: typeof claims.azp === "string" ? claims.azp : "none",
      expiresIn: typeof claims.exp === "number" ? Math.floor(claims.exp - Date.now() / 1000) : null,
    };
  } catch {
    return null;
  }
}

/** Writes why the service refused a token into the host's log; the token itself never is. */
export async function logApiAuthFailure(origin: string, path: string, status: number, token: string): Promise<void> {
  if (!isDesktopApp) return;
  const claims = decodeJwtClaims(token);
  const line =
    `api ${status} ${path} → server=${origin || "dev proxy"} ` +
    `issuer=${claims?.iss ?? "unreadable"} azp=${claims?.azp ?? "unreadable"} ` +
    `expiresIn=${claims?.expiresIn ?? "?"}s`;
  await invoke("plugin:log|log", { level: 4, message: line, location: "web/api/client.ts" });
}

let proxyInstalled = false;

/**
 * Replaces the page's fetch once so that same-origin "/api/v1/" requests made anywhere in the
 * page (feedback, chat streams, uploads) reach the service through the host's HTTP client with
 * the bearer token. Everything else goes to the fetch the page had.
 */
export function installApiProxy(): void {
  if (proxyInstalled) return;
  proxyInstalled = true;
  const kept: FetchFunction = window.fetch.bind(window);

  window.fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    // The address is read without building a Request first: building one from a Request takes
    // its body, and a call that is passed on must reach the kept fetch untouched.
    const url = new URL(input instanceof Request ? input.url : String(input), window.location.href);
    if (url.origin !== window.location.origin || !url.pathname.startsWith("/api/v1/")) return kept(input, init);
    const request = new Request(input instanceof Request ? input : url, init);

    const token = await readApiToken();
    if (!token) throw new Error(`Not signed in: ${url.pathname} needs a Quorvel session.`);

    const body = request.method === "GET" || request.method === "HEAD" ? undefined : await request.arrayBuffer();
    const headers = new Headers(request.headers);
    headers.set("Authorization", `Bearer ${token}`);
    return hostFetch(`${hostedAppOrigin}${url.pathname}${url.search}`, {
      method: request.method,
      headers,
      body,
      signal: init?.signal ?? request.signal,
    });
  };
}

export const documentWrittenEvent = "quorvel:document-written";

/** Announces a document the service just wrote; nothing happens for null. */
export function publishDocumentWritten(document: WrittenDocument | null): void {
  if (!document || typeof window === "undefined") return;
  window.dispatchEvent(new CustomEvent<WrittenDocument>(documentWrittenEvent, { detail: document }));
}

/** Listens for written documents; answers the function that stops listening. */
export function onDocumentWritten(callback: (document: WrittenDocument) => void): () => void {
  const listener = (event: Event) => callback((event as CustomEvent<WrittenDocument>).detail);
  window.addEventListener(documentWrittenEvent, listener);
  return () => window.removeEventListener(documentWrittenEvent, listener);
}
