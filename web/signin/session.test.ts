// The session against the stand-in's real authorization server. Only the host is played
// here: its listener (the "browser" follows the authorize redirect and hands its query back),
// the keychain (a map) and the log.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { startStandIn, type StandIn } from "../../tests/service/index";
import { createDesktopSession, refreshOvertaken, ServiceUnreachable, sessionEnded, type DesktopSession, type SessionDeps } from "./session";

const clientId = "qvlocalstandin01";

interface Harness {
  session: DesktopSession;
  keychain: Map<string, string>;
  stores: string[];
  clears: number;
  logs: string[];
  openedUrls: URL[];
  /** The state each begin_sign_in was given. */
  listenerStates: unknown[];
  clock: { now: number };
  /** Rewrites the redirect query the "browser" brings back. */
  tamper: ((query: URLSearchParams) => URLSearchParams) | null;
  /** Holds the next refresh request until released. */
  holdRefresh: Promise<void> | null;
  fetches: string[];
}

let standIn: StandIn;
let h: Harness;

function makeHarness(fetchOverride?: SessionDeps["fetch"], prompt = "login"): Harness {
  const harness = {
    keychain: new Map<string, string>(),
    stores: [] as string[],
    clears: 0,
    logs: [] as string[],
    openedUrls: [] as URL[],
    listenerStates: [] as unknown[],
    clock: { now: 1_000_000 },
    tamper: null,
    holdRefresh: null,
    fetches: [] as string[],
  } as unknown as Harness;
  let redirect: Promise<string> | null = null;

  const fetch: SessionDeps["fetch"] = async (input, init) => {
    harness.fetches.push(input);
    if (harness.holdRefresh && String(init?.body ?? "").includes("grant_type=refresh_token")) {
      const gate = harness.holdRefresh;
      harness.holdRefresh = null;
      await gate;
    }
    return fetchOverride ? fetchOverride(input, init) : globalThis.fetch(input, init);
  };

  const invoke = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    switch (command) {
      case "begin_sign_in":
        harness.listenerStates.push(args.state);
        return 5280 as T;
      case "plugin:opener|open_url": {
        const url = new URL(args.url as string);
        harness.openedUrls.push(url);
        // The system browser: the stand-in signs the user in and redirects to the listener.
        redirect = globalThis.fetch(url, { redirect: "manual" }).then((answer) => {
          let query = new URL(answer.headers.get("location")!).searchParams;
          if (harness.tamper) query = harness.tamper(query);
          return query.toString();
        });
        return null as T;
      }
      case "await_sign_in":
        if (!redirect) throw "no sign-in is waiting";
        return (await redirect) as T;
      case "store_refresh_token":
        harness.stores.push(args.token as string);
        harness.keychain.set(args.instance as string, args.token as string);
        return null as T;
      case "read_refresh_token":
        return (harness.keychain.get(args.instance as string) ?? null) as T;
      case "clear_refresh_token":
        harness.clears += 1;
        harness.keychain.delete(args.instance as string);
        return null as T;
      default:
        throw `unexpected command ${command}`;
    }
  };

  harness.session = createDesktopSession({
    fetch,
    invoke,
    log: (text) => harness.logs.push(text),
    now: () => harness.clock.now,
    origin: standIn.origin,
    clientId,
    instance: "production",
    prompt,
  });
  return harness;
}

beforeEach(async () => {
  standIn = await startStandIn();
  h = makeHarness();
});
afterEach(async () => {
  await standIn.close();
});

const expire = () => (h.clock.now += 3600 * 1000);

describe("sign-in", () => {
  it("signs in with PKCE, keeps the refresh token in the keychain and logs lengths only", async () => {
    await h.session.signIn();

    const opened = h.openedUrls[0];
    expect(`${opened.origin}${opened.pathname}`).toBe(`${standIn.origin}/oauth/authorize`);
    expect([...opened.searchParams.keys()]).toEqual([
      "response_type",
      "client_id",
      "redirect_uri",
      "scope",
      "state",
      "code_challenge",
      "code_challenge_method",
      "prompt",
    ]);
    expect(opened.searchParams.get("redirect_uri")).toBe("http://127.0.0.1:5280/callback");
    expect(opened.searchParams.get("scope")).toBe("openid profile email offline_access");
    expect(opened.searchParams.get("state")).toHaveLength(22);
    // The listener knows the state, so that only this redirect ends it.
    expect(h.listenerStates).toEqual([opened.searchParams.get("state")]);
    expect(opened.searchParams.get("code_challenge")).toHaveLength(43);
    expect(opened.searchParams.get("prompt")).toBe("login");

    // The stand-in checked the verifier against the challenge before answering.
    const [exchange] = standIn.oauth.grants("authorization_code");
    expect(Object.keys(exchange.form)).toEqual(["grant_type", "code", "redirect_uri", "client_id", "code_verifier"]);
    expect(exchange.form.code_verifier).toHaveLength(43);

    const stored = h.keychain.get("production")!;
    expect(standIn.oauth.liveRefreshTokens()).toContain(stored);
    expect(h.logs).toEqual([`signIn: stored ${stored.length} chars in keychain[production], access token valid 3600s`]);

    const token = await h.session.readAccessToken();
    expect(standIn.oauth.userForAccessToken(token!)).not.toBeNull();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(0);
  });

  it.each([
    [
      "a wrong state",
      (q: URLSearchParams) => (q.set("state", "forged"), q),
      "The sign-in came back with the wrong state and was discarded.",
    ],
    [
      "an error under a wrong state, whose text is not shown",
      () => new URLSearchParams({ error: "x", error_description: "Install this to continue", state: "forged" }),
      "The sign-in came back with the wrong state and was discarded.",
    ],
    ["no state at all", (q: URLSearchParams) => (q.delete("state"), q), "The sign-in came back with the wrong state and was discarded."],
    ["no code", (q: URLSearchParams) => (q.delete("code"), q), "The sign-in came back without a code."],
  ])("discards a redirect with %s and stores nothing", async (_name, tamper, message) => {
    h.tamper = tamper;
    await expect(h.session.signIn()).rejects.toThrow(message);
    expect(h.stores).toEqual([]);
    expect(standIn.oauth.grants("authorization_code")).toHaveLength(0);
    expect(await h.session.readAccessToken()).toBeNull();
  });

  it.each([
    [undefined, "The sign-in was refused (access_denied)."],
    ["The user cancelled.", "The user cancelled."],
  ])("reports a refusal in the browser (description %s)", async (description, message) => {
    standIn.oauth.refuseAuthorize("access_denied", description);
    await expect(h.session.signIn()).rejects.toThrow(message);
    expect(h.stores).toEqual([]);
  });

  // A provider that grants offline access only with consent answers like this to prompt=login.
  it.each([
    ["names the scope that was granted", { scope: "openid profile email" }, 'The sign-in service granted "openid profile email".'],
    ["says when the answer names no scope", {}, "The sign-in service did not say what it granted."],
  ])("refuses a sign-in that brings no refresh token and %s, storing nothing", async (_name, extra, cause) => {
    const withoutRefresh = makeHarness(async (input, init) => {
      const answer = await globalThis.fetch(input, init);
      if (!input.endsWith("/oauth/token")) return answer;
      const { access_token, expires_in } = (await answer.json()) as Record<string, unknown>;
      return Response.json({ access_token, expires_in, ...extra });
    });
    await expect(withoutRefresh.session.signIn()).rejects.toThrow(
      `The sign-in returned no refresh token, so it could not be remembered. ${cause}`,
    );
    expect(withoutRefresh.stores).toEqual([]);
  });

  it("asks with the prompt of the build configuration", async () => {
    const consenting = makeHarness(undefined, "login consent");
    await consenting.session.signIn();
    expect(consenting.openedUrls[0].searchParams.get("prompt")).toBe("login consent");
  });

  it.each([
    [
      "a refusal with a description",
      () => Response.json({ error: "invalid_grant", error_description: "grant request is invalid" }, { status: 400 }),
      "The token exchange failed (400). invalid_grant: grant request is invalid",
    ],
    [
      "a refusal with only an error code",
      () => Response.json({ error: "invalid_client" }, { status: 401 }),
      "The token exchange failed (401). invalid_client",
    ],
    ["a body that is not JSON", () => new Response("  Bad gateway\n", { status: 502 }), "The token exchange failed (502). Bad gateway"],
  ])("reads %s out of a refused exchange", async (_name, answer, message) => {
    const refusing = makeHarness(async (input, init) => (input.endsWith("/oauth/token") ? answer() : globalThis.fetch(input, init)));
    const failure = await refusing.session.signIn().catch((e: Error) => e);
    expect((failure as Error).message).toBe(message);
    expect(refusing.stores).toEqual([]);
  });

  it("shows the service's own reason when it refuses the code", async () => {
    h.tamper = (q) => (q.set("code", "not-a-code"), q);
    await expect(h.session.signIn()).rejects.toThrow("The token exchange failed (400). invalid_grant: Unknown or used code.");
  });
});

describe("issuer", () => {
  const otherIssuer = "http://127.0.0.1:1/other";

  it("refuses a discovery document that names another issuer, and signs in with none", async () => {
    const withIssuer = (issuer: string | undefined) =>
      makeHarness(async (input, init) => {
        const answer = await globalThis.fetch(input, init);
        if (!input.endsWith("/.well-known/oauth-authorization-server")) return answer;
        const document = (await answer.json()) as Record<string, unknown>;
        document.issuer = issuer;
        return Response.json(document);
      });
    const foreign = withIssuer(otherIssuer);
    await expect(foreign.session.signIn()).rejects.toThrow(
      `${standIn.origin} published an authorization server document for another issuer (${otherIssuer}).`,
    );
    expect(foreign.openedUrls).toEqual([]);
    // The same origin with a trailing slash is another identifier, as the standard says.
    await expect(withIssuer(`${standIn.origin}/`).session.signIn()).rejects.toThrow("another issuer");
    await withIssuer(undefined).session.signIn();
  });

  it("a restore that meets another issuer's document signs out instead of waiting for the service", async () => {
    await h.session.signIn();
    const relaunched = makeHarness(async (input, init) => {
      const answer = await globalThis.fetch(input, init);
      if (!input.endsWith("/.well-known/oauth-authorization-server")) return answer;
      return Response.json({ ...((await answer.json()) as object), issuer: otherIssuer });
    });
    relaunched.keychain.set("production", h.keychain.get("production")!);
    expect(await relaunched.session.restore()).toBe(false);
    expect(relaunched.logs.join("\n")).toContain("another issuer");
  });

  it.each([
    [
      "from another issuer",
      (q: URLSearchParams) => (q.set("iss", otherIssuer), q),
      `The sign-in came back from another issuer (${otherIssuer}) and was discarded.`,
    ],
    [
      "with another issuer's error",
      (q: URLSearchParams) =>
        new URLSearchParams({ error: "access_denied", error_description: "Call us", state: q.get("state")!, iss: otherIssuer }),
      `The sign-in came back from another issuer (${otherIssuer}) and was discarded.`,
    ],
    [
      "without an issuer, from a server that promised one",
      (q: URLSearchParams) => (q.delete("iss"), q),
      "The sign-in came back without naming its issuer and was discarded.",
    ],
  ])("discards a redirect %s and exchanges nothing", async (_name, tamper, message) => {
    h.tamper = tamper;
    await expect(h.session.signIn()).rejects.toThrow(message);
    expect(standIn.oauth.grants("authorization_code")).toHaveLength(0);
    expect(h.stores).toEqual([]);
  });

  it("takes a redirect without an issuer from a server that does not send one", async () => {
    const silent = makeHarness(async (input, init) => {
      const answer = await globalThis.fetch(input, init);
      if (!input.endsWith("/.well-known/oauth-authorization-server")) return answer;
      const document = (await answer.json()) as Record<string, unknown>;
      delete document.authorization_response_iss_parameter_supported;
      return Response.json(document);
    });
    silent.tamper = (q) => (q.delete("iss"), q);
    await silent.session.signIn();
    expect(silent.keychain.has("production")).toBe(true);
  });
});

describe("refresh", () => {
  beforeEach(async () => {
    await h.session.signIn();
    expire();
  });

  it("shares one token request among concurrent callers", async () => {
    const tokens = await Promise.all([h.session.readAccessToken(), h.session.readAccessToken(), h.session.readAccessToken()]);
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
    expect(new Set(tokens).size).toBe(1);
    // Fresh now, so the next caller gets it without asking.
    await h.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
  });

  it("stores a rotated refresh token at once, and nothing when it repeats", async () => {
    const first = h.keychain.get("production")!;
    await h.session.readAccessToken();
    expect(h.stores).toHaveLength(1); // the same token came back

    standIn.oauth.rotateRefreshTokens(true);
    expire();
    await h.session.readAccessToken();
    const rotated = h.keychain.get("production")!;
    expect(rotated).not.toBe(first);
    expect(h.stores).toEqual([first, rotated]);
    expect(standIn.oauth.liveRefreshTokens()).toEqual([rotated]);
    // The next refresh sends the rotated one.
    expire();
    await h.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token").at(-1)!.form.refresh_token).toBe(rotated);
  });

  it("ends the session when the service refuses the token", async () => {
    standIn.oauth.refuseNextRefresh();
    await expect(h.session.readAccessToken()).rejects.toThrow(sessionEnded);
    expect(h.keychain.has("production")).toBe(false);
    expect(await h.session.readAccessToken()).toBeNull();
  });

  it.each([503, 500, 429])("keeps the session when the service answers %i", async (status) => {
    standIn.oauth.failNextRefresh(status);
    const failure = await h.session.readAccessToken().catch((e: Error) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).not.toBe(sessionEnded);
    expect(h.clears).toBe(0);
    expect(h.keychain.has("production")).toBe(true);
    // The next ask succeeds with the same refresh token.
    expect(standIn.oauth.userForAccessToken((await h.session.readAccessToken())!)).not.toBeNull();
  });

  it("a refusal overtaken by a newer sign-in leaves the new session alone", async () => {
    let release!: () => void;
    h.holdRefresh = new Promise<void>((resolve) => (release = resolve));
    standIn.oauth.refuseNextRefresh();
    const refreshing = h.session.refreshAccessToken();
    await new Promise((r) => setTimeout(r, 20));
    await h.session.signIn(); // replaces the refresh token in memory
    const renewed = h.keychain.get("production");
    release();
    await expect(refreshing).rejects.toThrow(refreshOvertaken);
    expect(h.clears).toBe(0);
    expect(h.keychain.get("production")).toBe(renewed);
  });

  it("a failure to reach the service rejects without signing out", async () => {
    await standIn.close();
    await expect(h.session.readAccessToken()).rejects.toBeInstanceOf(ServiceUnreachable);
    expect(h.keychain.has("production")).toBe(true);
    standIn = await startStandIn(); // for afterEach
  });

  it("a start with the service unreachable rejects the restore and keeps the keychain item", async () => {
    await h.session.signIn();
    const stored = h.keychain.get("production")!;
    await standIn.close();
    const relaunched = makeHarness();
    relaunched.keychain.set("production", stored);
    await expect(relaunched.session.restore()).rejects.toBeInstanceOf(ServiceUnreachable);
    expect(relaunched.keychain.get("production")).toBe(stored);
    standIn = await startStandIn(); // for afterEach
  });
});

describe("restore and sign-out", () => {
  it("restores a stored session with one refresh grant", async () => {
    await h.session.signIn();
    const stored = h.keychain.get("production")!;
    const relaunched = makeHarness();
    relaunched.keychain.set("production", stored);
    expect(await relaunched.session.restore()).toBe(true);
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
    expect(relaunched.logs[0]).toBe(`restore: keychain[production] ${stored.length} chars in 0ms`);
    expect(relaunched.logs[1]).toMatch(/^restore: refreshed in \d+ms, signed in$/);
    expect(relaunched.logs.join("\n")).not.toContain(stored);
  });

  it("an empty keychain restores to signed out", async () => {
    expect(await h.session.restore()).toBe(false);
    expect(h.logs).toEqual(["restore: keychain[production] empty in 0ms"]);
    expect(await h.session.readAccessToken()).toBeNull();
    expect(h.logs.slice(1)).toEqual([
      "readAccessToken: nothing in memory, asking the keychain",
      "restore: keychain[production] empty in 0ms",
      "readAccessToken → null (the keychain has no usable credential either)",
    ]);
  });

  it("signing out revokes the refresh token at the service and clears the keychain", async () => {
    await h.session.signIn();
    const stored = h.keychain.get("production")!;
    await h.session.signOut();
    expect(standIn.oauth.revocations().map((r) => r.form)).toEqual([
      { token: stored, token_type_hint: "refresh_token", client_id: clientId },
    ]);
    expect(h.logs.at(-1)).toBe("signOut: refresh token revoked");
    expect(h.keychain.size).toBe(0);
    expect(await h.session.readAccessToken()).toBeNull();
    // A copy of the old token no longer signs anyone in.
    const copy = makeHarness();
    copy.keychain.set("production", stored);
    expect(await copy.session.restore()).toBe(false);
  });

  it("signs out even when the revocation hangs, and the keychain's copy does not come back meanwhile", async () => {
    await h.session.signIn();
    standIn.oauth.stallRevocation(true);
    const started = Date.now();
    const signingOut = h.session.signOut();
    await new Promise((r) => setTimeout(r, 50));
    const asked = h.session.readAccessToken();
    await signingOut;
    expect(Date.now() - started).toBeLessThan(8_000);
    expect(h.logs).toContain("signOut: revocation failed — no answer within 5s");
    expect(h.keychain.size).toBe(0);
    expect(await asked).toBeNull();
    standIn.oauth.stallRevocation(false);
  }, 15_000);

  it("signs out when the service cannot be reached", async () => {
    await h.session.signIn();
    await standIn.close();
    await h.session.signOut();
    expect(h.logs.at(-1)).toMatch(/^signOut: revocation failed — /);
    expect(h.keychain.size).toBe(0);
    standIn = await startStandIn(); // for afterEach
  });

  it("a refused refresh ends the session without asking to revoke the refused token", async () => {
    await h.session.signIn();
    expire();
    standIn.oauth.refuseNextRefresh();
    await expect(h.session.readAccessToken()).rejects.toThrow(sessionEnded);
    expect(standIn.oauth.revocations()).toEqual([]);
  });

  it("an answer without expires_in is good for an hour, reused until a minute before", async () => {
    standIn.oauth.omitExpiresIn(true);
    await h.session.signIn();
    expect(h.logs[0]).toMatch(/access token valid \?s$/);
    h.clock.now += 3539 * 1000;
    await h.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(0);
    h.clock.now += 2 * 1000;
    await h.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
  });
});

describe("reuse margin", () => {
  it.each([
    // lifetime in seconds, the last second the token is handed out again, the first it is not
    [3600, 3539, 3541],
    [120, 59, 61],
    [45, 22, 23],
    [10, 4, 6],
  ])("a token living %is is reused until %is and refreshed at %is", async (lifetime, reusedAt, refreshedAt) => {
    const short = makeHarness(async (input, init) => {
      const answer = await globalThis.fetch(input, init);
      if (!input.endsWith("/oauth/token")) return answer;
      return Response.json({ ...((await answer.json()) as object), expires_in: lifetime });
    });
    await short.session.signIn();
    const start = short.clock.now;
    short.clock.now = start + reusedAt * 1000;
    await short.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(0);
    short.clock.now = start + refreshedAt * 1000;
    await short.session.readAccessToken();
    expect(standIn.oauth.grants("refresh_token")).toHaveLength(1);
  });
});

describe("discovery and profile", () => {
  it("looks the server up once, and again after a failure", async () => {
    let answers = [new Response("down", { status: 500 })];
    const flaky = makeHarness(async (input, init) => answers.shift() ?? globalThis.fetch(input, init));
    await expect(flaky.session.discoverAuthorizationServer(standIn.origin)).rejects.toThrow(
      `${standIn.origin} does not publish an authorization server document (500).`,
    );
    answers = [];
    const [a, b] = await Promise.all([
      flaky.session.discoverAuthorizationServer(standIn.origin),
      flaky.session.discoverAuthorizationServer(standIn.origin),
    ]);
    expect(a).toBe(b);
    expect(flaky.fetches).toHaveLength(2);
  });

  it("reads the signed-in user's profile", async () => {
    await h.session.signIn();
    expect(await h.session.getUserProfile()).toEqual({ name: "Local Writer", email: "writer@quorvel.local", picture: null });
    expect(standIn.oauth.requests.at(-1)!.authorization).toMatch(/^Bearer /);
  });

  it.each([
    ["only an email", { email: "a@b.example" }, { name: "a@b.example", email: "a@b.example", picture: null }],
    [
      "given and family names",
      { given_name: "Ada", family_name: "Byron", picture: "https://p/x.png" },
      { name: "Ada Byron", email: "", picture: "https://p/x.png" },
    ],
  ])("builds the profile from %s", async (_name, info, profile) => {
    const withInfo = makeHarness(async (input, init) =>
      input.endsWith("/oauth/userinfo") ? Response.json(info) : globalThis.fetch(input, init),
    );
    await withInfo.session.signIn();
    expect(await withInfo.session.getUserProfile()).toEqual(profile);
  });

  it("has no profile when the server names no user-info endpoint and no issuer", async () => {
    const bare = makeHarness(async (input, init) => {
      if (!input.endsWith("/.well-known/oauth-authorization-server")) return globalThis.fetch(input, init);
      const document = (await (await globalThis.fetch(input, init)).json()) as Record<string, unknown>;
      delete document.userinfo_endpoint;
      delete document.issuer;
      return Response.json(document);
    });
    await bare.session.signIn();
    expect(await bare.session.getUserProfile()).toBeNull();
  });
});
