// The stand-in's sign-in half: an OAuth 2.0 authorization server with PKCE for the desktop
// app's browser sign-in. The authorize endpoint signs in one fixed local user at once (there
// is no login form) and redirects to the app's loopback listener, naming itself in "iss"; the
// token endpoint checks what a real server checks (single-use code, same redirect URI, S256
// verifier, client id); the revocation endpoint retires refresh tokens. Like a real server, it
// never redirects for a client it does not know or to an address it may not send the browser
// to: it shows its own error page, and the app hears nothing. Tests steer it through the
// controls.
import { createHash, randomBytes } from "node:crypto";
import { json, type Router, type ServiceReply, type ServiceRequest } from "./server";

export interface StandInUser {
  sub: string;
  name: string;
  given_name: string;
  family_name: string;
  email: string;
  picture: string | null;
}

export const localUser: StandInUser = {
  sub: "user_local_writer",
  name: "Local Writer",
  given_name: "Local",
  family_name: "Writer",
  email: "writer@quorvel.local",
  picture: null,
};

/** The client ids the app's default build configuration uses (config/.env). */
export const standInClientIds = ["qvlocalstandin01", "qvlocalstaging01"];

export interface OAuthOptions {
  clientIds?: string[];
  user?: StandInUser;
  /** Seconds an access token lives; 3,600 unless told. */
  accessTokenLifetime?: number;
  /** Issue a new refresh token with every refresh (and retire the old one). Off unless told. */
  rotateRefreshTokens?: boolean;
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  /** Form fields of a token request; values of secrets are kept so tests can compare them. */
  form: Record<string, string>;
  authorization: string | null;
}

export interface OAuthControls {
  /** Every request to the sign-in endpoints, in order. */
  readonly requests: RecordedRequest[];
  /** Token requests of one grant type so far. */
  grants(type: "authorization_code" | "refresh_token"): RecordedRequest[];
  /** The next refresh answers 400 invalid_grant (the refresh token is refused). */
  refuseNextRefresh(): void;
  /** The next refresh answers this status (503 unless told) without looking at the token. */
  failNextRefresh(status?: number): void;
  /** Token answers leave out "expires_in" while on. */
  omitExpiresIn(on: boolean): void;
  rotateRefreshTokens(on: boolean): void;
  /** While set, the authorize endpoint redirects with this "error" (and no code). */
  refuseAuthorize(error: string | null, description?: string): void;
  /** The user an access token belongs to, or null when the token is unknown or expired. */
  userForAccessToken(token: string): StandInUser | null;
  /** Refresh tokens currently valid. */
  liveRefreshTokens(): string[];
  /** Requests to the revocation endpoint so far. */
  revocations(): RecordedRequest[];
  /** While set, the revocation endpoint holds its answer back (a service that hangs). */
  stallRevocation(on: boolean): void;
}

interface PendingCode {
  clientId: string;
  redirectUri: string;
  challenge: string;
  scope: string;
}

const token = (bytes = 24) => randomBytes(bytes).toString("base64url");
const s256 = (verifier: string) => createHash("sha256").update(verifier).digest("base64url");

function parseForm(request: ServiceRequest): Record<string, string> {
  return Object.fromEntries(new URLSearchParams(request.body.toString("utf8")));
}

function isLoopbackCallback(uri: string): boolean {
  try {
    const url = new URL(uri);
    return url.protocol === "http:" && url.hostname === "127.0.0.1" && url.port !== "" && url.pathname === "/callback";
  } catch {
    return false;
  }
}

const escapeHtml = (text: string) => text.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]!);

const errorPage = (error: string, description: string): ServiceReply => ({
  status: 400,
  headers: { "content-type": "text/html; charset=utf-8" },
  body: `<!doctype html><title>Sign-in error</title><h1>${escapeHtml(error)}</h1><p>${escapeHtml(description)}</p>`,
});

const tokenError = (status: number, error: string, description: string) =>
  json(status, { error, error_description: description }, { "cache-control": "no-store" });

/** Adds the sign-in endpoints to the router; `origin` answers the stand-in's own origin. */
export function addOAuthRoutes(router: Router, origin: () => string, options: OAuthOptions = {}): OAuthControls {
  const clientIds = options.clientIds ?? standInClientIds;
  const user = options.user ?? localUser;
  const lifetime = options.accessTokenLifetime ?? 3600;
  let rotate = options.rotateRefreshTokens ?? false;
  let withoutExpiresIn = false;
  let refuseRefresh = false;
  let failRefreshStatus: number | null = null;
  let authorizeError: { error: string; description?: string } | null = null;
  let revocationStalled = false;

  const requests: RecordedRequest[] = [];
  const codes = new Map<string, PendingCode>();
  const refreshTokens = new Map<string, { clientId: string }>();
  const accessTokens = new Map<string, number>(); // token -> expiry in ms

  const record = (request: ServiceRequest, form: Record<string, string> = {}) => {
    requests.push({
      method: request.method,
      path: request.url.pathname,
      query: Object.fromEntries(request.url.searchParams),
      form,
      authorization: (request.headers.authorization as string | undefined) ?? null,
    });
  };

  // Shaped like the sign-in service's JWTs (the app logs their issuer, azp and expiry), but
  // only this stand-in's own table makes one valid.
  const issueAccessToken = (clientId: string) => {
    const exp = Math.floor(Date.now() / 1000) + lifetime;
    const part = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
    const access = `${part({ alg: "none", typ: "JWT" })}.${part({ iss: origin(), azp: clientId, sub: user.sub, exp })}.${token(16)}`;
    accessTokens.set(access, exp * 1000);
    return access;
  };

  const tokenAnswer = (clientId: string, refreshToken: string | null, scope: string): ServiceReply =>
    json(
      200,
      {
        access_token: issueAccessToken(clientId),
        token_type: "Bearer",
        ...(withoutExpiresIn ? {} : { expires_in: lifetime }),
        ...(refreshToken ? { refresh_token: refreshToken } : {}),
        scope,
      },
      { "cache-control": "no-store" },
    );

  router.add("GET", "/.well-known/oauth-authorization-server", (request) => {
    record(request);
    const base = origin();
    return json(200, {
      issuer: base,
      authorization_endpoint: `${base}/oauth/authorize`,
      token_endpoint: `${base}/oauth/token`,
      userinfo_endpoint: `${base}/oauth/userinfo`,
      revocation_endpoint: `${base}/oauth/revoke`,
      authorization_response_iss_parameter_supported: true,
      response_types_supported: ["code"],
      grant_types_supported: ["authorization_code", "refresh_token"],
      code_challenge_methods_supported: ["S256"],
      scopes_supported: ["openid", "profile", "email", "offline_access"],
      token_endpoint_auth_methods_supported: ["none"],
    });
  });

  router.add("GET", "/.well-known/openid-configuration", (request) => {
    record(request);
    return json(200, { issuer: origin(), userinfo_endpoint: `${origin()}/oauth/userinfo` });
  });

  router.add("GET", "/oauth/authorize", (request) => {
    record(request);
    const q = request.url.searchParams;
    const redirectUri = q.get("redirect_uri") ?? "";
    // Without a client we know and an address we may send the browser to, the error stays on
    // our own page: redirecting would hand it to whoever asked.
    if (!clientIds.includes(q.get("client_id") ?? "")) return errorPage("invalid_client", "The client id is not known here.");
    if (!isLoopbackCallback(redirectUri)) {
      return errorPage("invalid_redirect_uri", "The redirect_uri must be http://127.0.0.1:{port}/callback.");
    }
    const back = new URL(redirectUri);
    const state = q.get("state");
    const refuse = (error: string, description?: string): ServiceReply => {
      back.searchParams.set("error", error);
      if (description) back.searchParams.set("error_description", description);
      if (state !== null) back.searchParams.set("state", state);
      back.searchParams.set("iss", origin());
      return { status: 302, headers: { location: back.toString() } };
    };
    if (q.get("response_type") !== "code") return refuse("unsupported_response_type");
    if (q.get("code_challenge_method") !== "S256" || !q.get("code_challenge")) {
      return refuse("invalid_request", "PKCE with S256 is required.");
    }
    if (authorizeError) return refuse(authorizeError.error, authorizeError.description);
    const code = token();
    codes.set(code, {
      clientId: q.get("client_id")!,
      redirectUri,
      challenge: q.get("code_challenge")!,
      scope: q.get("scope") ?? "",
    });
    back.searchParams.set("code", code);
    if (state !== null) back.searchParams.set("state", state);
    back.searchParams.set("iss", origin());
    return { status: 302, headers: { location: back.toString() } };
  });

  router.add("POST", "/oauth/token", (request) => {
    const form = parseForm(request);
    record(request, form);
    if (!clientIds.includes(form.client_id ?? "")) return tokenError(401, "invalid_client", "Unknown client id.");

    if (form.grant_type === "authorization_code") {
      const pending = codes.get(form.code ?? "");
      codes.delete(form.code ?? ""); // single use, whatever happens next
      if (!pending || pending.clientId !== form.client_id) return tokenError(400, "invalid_grant", "Unknown or used code.");
      if (pending.redirectUri !== form.redirect_uri) return tokenError(400, "invalid_grant", "redirect_uri differs.");
      if (!form.code_verifier || s256(form.code_verifier) !== pending.challenge) {
        return tokenError(400, "invalid_grant", "The code verifier does not match the challenge.");
      }
      const offline = pending.scope.split(" ").includes("offline_access");
      const refresh = offline ? token(32) : null;
      if (refresh) refreshTokens.set(refresh, { clientId: pending.clientId });
      return tokenAnswer(pending.clientId, refresh, pending.scope);
    }

    if (form.grant_type === "refresh_token") {
      if (failRefreshStatus !== null) {
        const status = failRefreshStatus;
        failRefreshStatus = null;
        return { status, headers: { "content-type": "text/plain" }, body: "The sign-in service is unavailable." };
      }
      const known = refreshTokens.get(form.refresh_token ?? "");
      if (refuseRefresh || !known || known.clientId !== form.client_id) {
        refuseRefresh = false;
        return tokenError(400, "invalid_grant", "The refresh token is not valid.");
      }
      let refresh = form.refresh_token;
      if (rotate) {
        refreshTokens.delete(refresh);
        refresh = token(32);
        refreshTokens.set(refresh, known);
      }
      return tokenAnswer(known.clientId, refresh, "openid profile email offline_access");
    }

    return tokenError(400, "unsupported_grant_type", `grant_type ${form.grant_type ?? "(none)"}`);
  });

  router.add("POST", "/oauth/revoke", async (request) => {
    const form = parseForm(request);
    record(request, form);
    if (!clientIds.includes(form.client_id ?? "")) return tokenError(401, "invalid_client", "Unknown client id.");
    while (revocationStalled) await new Promise((resolve) => setTimeout(resolve, 50));
    // An unknown token is answered 200 as well, so the answer tells nothing about tokens.
    const known = refreshTokens.get(form.token ?? "");
    if (known && known.clientId === form.client_id) refreshTokens.delete(form.token);
    return { status: 200, headers: { "cache-control": "no-store" }, body: "" };
  });

  const userinfo = (request: ServiceRequest): ServiceReply => {
    record(request);
    const bearer = /^Bearer (.+)$/.exec((request.headers.authorization as string | undefined) ?? "")?.[1];
    if (!bearer || !controls.userForAccessToken(bearer)) return json(401, { error: "invalid_token" });
    const { picture, ...rest } = user;
    return json(200, picture ? { ...rest, picture } : rest);
  };
  router.add("GET", "/oauth/userinfo", userinfo);

  const controls: OAuthControls = {
    requests,
    grants: (type) => requests.filter((r) => r.path === "/oauth/token" && r.form.grant_type === type),
    refuseNextRefresh: () => void (refuseRefresh = true),
    failNextRefresh: (status = 503) => void (failRefreshStatus = status),
    omitExpiresIn: (on) => void (withoutExpiresIn = on),
    rotateRefreshTokens: (on) => void (rotate = on),
    refuseAuthorize: (error, description) => void (authorizeError = error ? { error, description } : null),
    userForAccessToken: (access) => {
      const expiry = accessTokens.get(access);
      return expiry !== undefined && expiry > Date.now() ? user : null;
    },
    liveRefreshTokens: () => [...refreshTokens.keys()],
    revocations: () => requests.filter((r) => r.path === "/oauth/revoke"),
    stallRevocation: (on) => void (revocationStalled = on),
  };
  return controls;
}
