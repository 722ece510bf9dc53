// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1:5274/workspace"}
// The client and the fetch proxy inside the desktop app: the host's HTTP client, the service's
// origin, refusals logged into the host's log.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn(async () => undefined) }));
const host = vi.hoisted(() => ({ fetch: vi.fn() }));

vi.mock("@/shell/bridge", () => ({ isDesktopApp: true, invoke: bridge.invoke }));
vi.mock("@/api/host_fetch", () => ({ hostFetch: host.fetch }));
vi.mock("@/shell/service_origin", () => ({ hostedAppOrigin: "https://service.test" }));

const { ApiError, apiClient, decodeJwtClaims, installApiProxy, onDocumentWritten, publishDocumentWritten, selectFetch, setApiTokenGetter } =
  await import("./client");
const { hostFetch } = await import("@/api/host_fetch");

function jwt(claims: Record<string, unknown>): string {
  const part = btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(claims))))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");
  return `eyJhbGciOiJSUzI1NiJ9.${part}.c2ln`;
}

const pageFetch = vi.fn(async () => new Response("page"));

beforeEach(() => {
  host.fetch.mockReset();
  host.fetch.mockImplementation(async () => new Response("{}", { status: 200 }));
  bridge.invoke.mockClear();
  pageFetch.mockClear();
  setApiTokenGetter(() => "tok");
});

afterEach(() => {
  setApiTokenGetter(() => null);
  vi.useRealTimers();
});

describe("the desktop client", () => {
  it("sends through the host's HTTP client to the service's origin", async () => {
    expect(selectFetch()).toEqual({ fetch: hostFetch, origin: "https://service.test" });
    await apiClient().get("/api/v1/trash");
    expect(host.fetch.mock.calls[0][0]).toBe("https://service.test/api/v1/trash");
  });

  it("logs a refused token's claims, never the token, and names the service in the message", async () => {
    // A fixed clock: on a busy machine a second can pass between making the token and logging it.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-06-01T12:00:00Z"));
    const now = Date.now() / 1000;
    const token = jwt({ iss: "https://signin.test", azp: "desk-client", exp: Math.floor(now) + 120 });
    setApiTokenGetter(() => token);
    host.fetch.mockResolvedValueOnce(new Response("<!DOCTYPE html><html></html>", { status: 404 }));
    const error = await apiClient()
      .get("/api/v1/x")
      .catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(ApiError);
    expect((error as Error).message).toContain("The API is https://service.test;");
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    const [command, args] = bridge.invoke.mock.calls[0] as unknown as [string, { level: number; message: string }];
    expect(command).toBe("plugin:log|log");
    expect(args.level).toBe(4);
    expect(args.message).toMatch(
      /^api 404 \/api\/v1\/x → server=https:\/\/service\.test issuer=https:\/\/signin\.test azp=desk-client expiresIn=120s$/,
    );
    expect(args.message).not.toContain(token);
  });

  it.each([
    [401, 1],
    [403, 1],
    [404, 1],
    [409, 0],
    [500, 0],
  ])("status %i is logged %i times", async (status, times) => {
    setApiTokenGetter(() => "opaque-token");
    host.fetch.mockResolvedValueOnce(new Response("", { status }));
    await apiClient()
      .get("/api/v1/x")
      .catch(() => undefined);
    expect(bridge.invoke).toHaveBeenCalledTimes(times);
    if (times) {
      const args = bridge.invoke.mock.calls[0] as unknown as [string, { message: string }];
      expect(args[1].message).toBe(`api ${status} /api/v1/x → server=https://service.test issuer=unreadable azp=unreadable expiresIn=?s`);
    }
  });

  it("still rejects with the ApiError when the log cannot be written", async () => {
    bridge.invoke.mockRejectedValueOnce("log plugin is not available in this build");
    host.fetch.mockResolvedValueOnce(new Response('{"error":"expired"}', { status: 401 }));
    await expect(apiClient().get("/api/v1/x")).rejects.toMatchObject({ status: 401, message: '{"error":"expired"}' });
  });
});

describe("decodeJwtClaims", () => {
  it.each([
    ["all claims", jwt({ iss: "i", azp: "a" }), { iss: "i", azp: "a", expiresIn: null }],
    ["missing claims", jwt({ sub: "u" }), { iss: "none", azp: "none", expiresIn: null }],
    ["a base64url payload", jwt({ iss: "é?>>~~", azp: "x" }), { iss: "é?>>~~", azp: "x", expiresIn: null }],
    ["no second part", "opaque", null],
    ["a payload that is not JSON", "a.bm90IGpzb24.c", null],
  ])("%s", (_name, token, expected) => {
    expect(decodeJwtClaims(token)).toEqual(expected);
  });
});

describe("the fetch proxy", () => {
  // Installed once for the whole page; it keeps the page's fetch as it was then.
  let proxy: typeof fetch;
  beforeAll(() => {
    window.fetch = pageFetch as unknown as typeof fetch;
    installApiProxy();
    proxy = window.fetch;
  });
  const proxied = () => proxy;

  it("sends a relative /api/v1/ fetch to the service with the bearer token", async () => {
    const answer = await proxied()("/api/v1/feedback?x=1%202", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Extra": "kept", Authorization: "Bearer stale" },
      body: JSON.stringify({ type: "idea", message: "héllo" }),
    });
    expect(await answer.text()).toBe("{}");
    expect(pageFetch).not.toHaveBeenCalled();
    const [url, init] = host.fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://service.test/api/v1/feedback?x=1%202");
    expect(init.method).toBe("POST");
    const headers = new Headers(init.headers);
    expect(headers.get("authorization")).toBe("Bearer tok");
    expect(headers.get("content-type")).toBe("application/json");
    expect(headers.get("x-extra")).toBe("kept");
    expect(new TextDecoder().decode(init.body as ArrayBuffer)).toBe('{"type":"idea","message":"héllo"}');
  });

  it("keeps a multipart upload's bytes and its boundary", async () => {
    const form = new FormData();
    form.set("file", new Blob([new Uint8Array([0x50, 0x4b, 0, 255])], { type: "application/zip" }), "a.zip");
    await proxied()("/api/v1/import/archive", { method: "POST", body: form });
    const [, init] = host.fetch.mock.calls[0] as [string, RequestInit];
    const type = new Headers(init.headers).get("content-type") ?? "";
    expect(type).toMatch(/^multipart\/form-data; boundary=/);
    const reparsed = await new Response(init.body as ArrayBuffer, { headers: { "content-type": type } }).formData();
    const file = reparsed.get("file") as File;
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(new Uint8Array([0x50, 0x4b, 0, 255]));
  });

  it("sends no body for a GET and keeps the caller's abort signal", async () => {
    const controller = new AbortController();
    await proxied()(new URL("http://127.0.0.1:5274/api/v1/dropbox/status"), { signal: controller.signal });
    const [, init] = host.fetch.mock.calls[0] as [string, RequestInit];
    expect(init.method).toBe("GET");
    expect(init.body).toBeUndefined();
    controller.abort();
    expect((init.signal as AbortSignal).aborted).toBe(true);
  });

  it.each([
    ["a font on the page's origin", "/fonts/body.woff2"],
    ["another origin", "https://cdn.test/api/v1/x"],
    ["a same-origin path that only starts alike", "/api/v10/x"],
    ["the export routing's paths", "/api/export/pdf"],
  ])("leaves %s to the page's fetch", async (_name, url) => {
    const init = { method: "GET" };
    await proxied()(url, init);
    expect(host.fetch).not.toHaveBeenCalled();
    expect(pageFetch).toHaveBeenCalledWith(url, init);
  });

  it("passes a Request for another origin on with its body unread", async () => {
    const request = new Request("https://cdn.test/upload", { method: "POST", body: "payload" });
    await proxied()(request);
    const [passed] = pageFetch.mock.calls[0] as unknown as [Request];
    expect(passed).toBe(request);
    expect(passed.bodyUsed).toBe(false);
    expect(await passed.text()).toBe("payload");
  });

  it("takes method, headers and body from a Request for the service", async () => {
    const request = new Request("http://127.0.0.1:5274/api/v1/dropbox/backup", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: '{"projectId":"p1"}',
    });
    await proxied()(request);
    const [url, init] = host.fetch.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://service.test/api/v1/dropbox/backup");
    expect(init.method).toBe("POST");
    expect(new TextDecoder().decode(init.body as ArrayBuffer)).toBe('{"projectId":"p1"}');
    expect(new Headers(init.headers).get("authorization")).toBe("Bearer tok");
  });

  it("refuses without a session and sends nothing", async () => {
    setApiTokenGetter(() => null);
    await expect(proxied()("/api/v1/feedback", { method: "POST", body: "{}" })).rejects.toThrow(
      "Not signed in: /api/v1/feedback needs a Quorvel session.",
    );
    expect(host.fetch).not.toHaveBeenCalled();
  });

  it("is installed only once", () => {
    installApiProxy();
    expect(window.fetch).toBe(proxy);
    expect(proxy).not.toBe(pageFetch);
  });
});

describe("quorvel:document-written", () => {
  it("delivers a written document to listeners until they stop listening", () => {
    const seen: unknown[] = [];
    const stop = onDocumentWritten((document) => seen.push(document));
    const document = { id: "d1", updatedAt: "2026-01-01T00:00:00Z", contentJson: "{}", contentText: "" };
    publishDocumentWritten(document);
    publishDocumentWritten(null);
    stop();
    publishDocumentWritten(document);
    expect(seen).toEqual([document]);
  });
});
