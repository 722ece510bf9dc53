// The client in a plain browser page: the page's own fetch, the empty origin.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiClient, ApiError, apiClient, selectFetch, setApiTokenGetter, setTokenRenewal } from "./client";
import { recordingFetch } from "./test_fetch";

let net: ReturnType<typeof recordingFetch>;

beforeEach(() => {
  net = recordingFetch();
  vi.stubGlobal("fetch", net.fetch);
  setApiTokenGetter(() => "tok-1");
});

afterEach(() => {
  vi.unstubAllGlobals();
  setApiTokenGetter(() => null);
});

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => undefined,
    (reason: unknown) => reason,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe("ApiClient requests", () => {
  it("stays on the page's origin in a browser", () => {
    expect(selectFetch().origin).toBe("");
  });

  it("sends JSON bodies with the bearer token and the JSON content type", async () => {
    net.answer({ body: { ok: 1 } });
    const answer = await ApiClient(() => "abc").post("/api/v1/x", { a: [1, "b"], n: null });
    expect(answer).toEqual({ ok: 1 });
    expect(net.requests[0]).toEqual({
      method: "POST",
      url: "/api/v1/x",
      headers: { authorization: "Bearer abc", "content-type": "application/json" },
      body: { a: [1, "b"], n: null },
    });
  });

  it.each(["get", "del"] as const)("%s sends no body and no content type", async (verb) => {
    await ApiClient(() => "abc")[verb]("/api/v1/y");
    expect(net.requests[0].body).toBeUndefined();
    expect(net.requests[0].headers).toEqual({ authorization: "Bearer abc" });
    expect(net.requests[0].method).toBe(verb === "get" ? "GET" : "DELETE");
  });

  it("refuses without a session and sends nothing", async () => {
    setApiTokenGetter(() => null);
    const error = await failure(apiClient().get("/api/v1/workspace"));
    expect([error.status, error.message]).toEqual([401, "No session"]);
    expect(net.fetch).not.toHaveBeenCalled();
  });

  it("asks the installed getter for the token on every request", async () => {
    let n = 0;
    setApiTokenGetter(async () => `tok-${++n}`);
    const client = apiClient();
    await client.get("/api/v1/a");
    await client.get("/api/v1/b");
    expect(net.requests.map((r) => r.headers.authorization)).toEqual(["Bearer tok-1", "Bearer tok-2"]);
  });

  it("passes a failed token refresh on as the request's failure", async () => {
    setApiTokenGetter(() => Promise.reject(new Error("the sign-in service refused the refresh")));
    await expect(apiClient().get("/api/v1/a")).rejects.toThrow("the sign-in service refused the refresh");
    expect(net.fetch).not.toHaveBeenCalled();
  });

  it.each([
    ["204 without a body", { status: 204 }],
    ["200 with an empty body", { status: 200, raw: "" }],
  ])("answers null for a %s", async (_name, answer) => {
    net.answer(answer);
    await expect(apiClient().put("/api/v1/focus", { documentId: null })).resolves.toBeNull();
  });

  it("rejects a success whose body is not JSON with the parse error", async () => {
    net.answer({ raw: "<p>ok</p>" });
    await expect(apiClient().get("/api/v1/a")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("rejects with the network's own failure, not an ApiError", async () => {
    net.fetch.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    const error = await apiClient()
      .get("/api/v1/a")
      .catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(TypeError);
    expect(error).not.toBeInstanceOf(ApiError);
  });
});

describe("ApiClient error shaping", () => {
  const pageMessage =
    "/api/v1/new-thing is not on this server (it answered with a page, not JSON). The API is the dev proxy target; an endpoint that only exists on a branch will 404 here until it is deployed.";
  const long = JSON.stringify({ error: "conflict", writtenBy: "Claude", detail: "x".repeat(400) });

  it.each([
    ["an HTML 404 page", 404, "Not Found", "<!DOCTYPE html><html><body>Nope</body></html>", pageMessage],
    ["a bare html element", 404, "Not Found", "<html lang=en>gone</html>", pageMessage],
    ["html after a preamble", 502, "Bad Gateway", "\n  <?xml?><html>proxy</html>", pageMessage],
    ["a JSON refusal", 400, "Bad Request", '{"error":"bad title"}', '{"error":"bad title"}'],
    ["a long body, cut at 300 characters", 409, "Conflict", long, long.slice(0, 300)],
    ["an empty body, told by the status text", 500, "Internal Server Error", "", "Internal Server Error"],
  ])("%s", async (_name, status, statusText, raw, message) => {
    net.answer({ status, statusText, raw });
    const error = await failure(apiClient().get("/api/v1/new-thing"));
    expect(error.status).toBe(status);
    expect(error.message).toBe(message);
    expect(error.body).toBe(raw);
  });
});

describe("a token the service refuses", () => {
  afterEach(() => setTokenRenewal(null));

  it.each([
    {
      name: "is renewed once and the request sent again",
      renewed: "tok-2",
      statuses: [401, 200],
      sent: ["tok-1", "tok-2"],
      ended: false,
      fails: false,
    },
    {
      name: "refused again after its renewal ends the session",
      renewed: "tok-2",
      statuses: [401, 401],
      sent: ["tok-1", "tok-2"],
      ended: true,
      fails: true,
    },
    {
      name: "without a renewal to be had fails as it came, nothing resent",
      renewed: null,
      statuses: [401],
      sent: ["tok-1"],
      ended: false,
      fails: true,
    },
  ])("$name", async ({ renewed, statuses, sent, ended, fails }) => {
    const renewal = { renew: vi.fn(async () => renewed), end: vi.fn(async () => {}) };
    setTokenRenewal(renewal);
    net.answer(...statuses.map((status) => ({ status, body: status === 200 ? { ok: 1 } : { error: "invalid_token" } })));
    const request = apiClient().get("/api/v1/documents/d1");
    if (fails) expect((await failure(request)).status).toBe(401);
    else expect(await request).toEqual({ ok: 1 });
    expect(net.requests.map((r) => r.headers.authorization)).toEqual(sent.map((token) => `Bearer ${token}`));
    expect(renewal.renew).toHaveBeenCalledTimes(1);
    expect(renewal.end).toHaveBeenCalledTimes(ended ? 1 : 0);
  });

  it("other refusals are not renewed", async () => {
    const renewal = { renew: vi.fn(async () => "tok-2"), end: vi.fn(async () => {}) };
    setTokenRenewal(renewal);
    net.answer({ status: 403, body: { error: "forbidden" } });
    expect((await failure(apiClient().get("/api/v1/projects/p1"))).status).toBe(403);
    expect(renewal.renew).not.toHaveBeenCalled();
  });
});

describe("documents made on the device", () => {
  it.each([
    ["in the path", () => apiClient().put("/api/v1/documents/local%3A1b4e28ba-2fa1-11d2-883f-0016d3cca427/content", { contentText: "x" })],
    [
      "as an id in the body",
      () => apiClient().post("/api/v1/documents/reorder", { documentIds: ["d1", "local:1b4e28ba-2fa1-11d2-883f-0016d3cca427"] }),
    ],
  ])("a request naming a local id %s never leaves the page", async (_where, send) => {
    await expect(send()).rejects.toThrow("still waiting on this device");
    expect(net.requests).toEqual([]);
  });

  it("the words of a text may name one", async () => {
    net.answer({ body: { ok: true } });
    await apiClient().put("/api/v1/documents/d1/content", { contentText: "local:1b4e28ba-2fa1-11d2-883f-0016d3cca427", contentJson: {} });
    expect(net.requests).toHaveLength(1);
  });
});
