// The desktop app's session: browser sign-in with the OAuth 2.0 authorization-code flow and
// PKCE, redirected to the host's loopback listener; the refresh token in the keychain (and in
// memory), a short-lived access token in memory, refreshed on demand.
//
// Every request here leaves through the host's HTTP client. Tokens never reach the log; only
// their lengths, the instance and timings do.
//
// Other parts of the page get the bearer token through `readAccessToken`, which is handed to
// the REST client as its token getter; nothing below imports the REST client.
import { hostFetch } from "@/api/host_fetch";
import { invoke, isDesktopApp, loadNativeLog } from "@/shell/bridge";
import { hostedAppOrigin } from "@/shell/service_origin";
import { signInClientId, signInInstance, signInPrompt, type SignInInstance } from "./config";
import { pkceChallenge, randomUrlToken } from "./pkce";

export const defaultScope = "openid profile email offline_access";
const defaultLifetimeSeconds = 3600;
const reuseMarginMs = 60_000;
// Sign-out waits this long for the revocation at most; the user is signed out either way.
const revocationTimeoutMs = 5_000;

export const sessionEnded = "Your session has ended. Sign in again.";
export const refreshOvertaken = "This refresh was overtaken by another; the session is still good.";

/**
 * The service could not be reached or was too busy to answer: nothing is known about the
 * session, which stays (with its keychain item) for the next try.
 */
export class ServiceUnreachable extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ServiceUnreachable";
  }
}

/**
 * The service answered discovery, but with a document the sign-in cannot use (another issuer,
 * no endpoints, a refusal): waiting will not mend it, so it is no reason to keep retrying.
 */
class DiscoveryRefused extends Error {}

export interface AuthorizationServerMetadata {
  issuer?: string;
  authorization_endpoint: string;
  token_endpoint: string;
  userinfo_endpoint?: string;
  revocation_endpoint?: string;
  authorization_response_iss_parameter_supported?: boolean;
  [field: string]: unknown;
}

export interface SignInTokens {
  accessToken: string;
  refreshToken: string | null;
  expiresIn: number | null;
  /** The scope the token answer says was granted, when it says. */
  scope: string | null;
}

export interface UserProfile {
  name: string;
  email: string;
  picture: string | null;
}

export interface AccessTokenCache {
  accessToken: string;
  expiresAt: number;
  /** How long before expiresAt the token is no longer handed out. */
  marginMs: number;
}

/** What the session needs from its surroundings; the app's defaults are below. */
export interface SessionDeps {
  fetch(input: string, init?: RequestInit): Promise<Response>;
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** One diagnostic line (without the "session: " prefix); never awaited. */
  log(text: string): void;
  now(): number;
  origin: string;
  clientId: string;
  instance: SignInInstance;
  /** The authorize request's "prompt", e.g. "login" or "login consent". */
  prompt: string;
}

export interface DesktopSession {
  discoverAuthorizationServer(origin: string): Promise<AuthorizationServerMetadata>;
  authorizeWithPkce(origin: string, clientId: string, scope?: string): Promise<SignInTokens>;
  signIn(): Promise<void>;
  restore(): Promise<boolean>;
  readAccessToken(): Promise<string | null>;
  refreshAccessToken(): Promise<string>;
  signOut(): Promise<void>;
  getUserProfile(): Promise<UserProfile | null>;
}

const isText = (value: unknown): value is string => typeof value === "string";
const nonEmpty = (value: unknown): value is string => isText(value) && value !== "";

function formBody(fields: [string, string][]): string {
  return new URLSearchParams(fields).toString();
}

// Statuses that say the service is busy or down, not that the token was refused.
function isTransient(status: number): boolean {
  return status >= 500 || status === 429 || status === 408;
}

/**
 * The reuse margin for a token that lives `lifetimeMs`: a minute, but never more than half
 * the lifetime, or a short-lived token would be refreshed on every ask.
 */
function reuseMargin(lifetimeMs: number): number {
  return Math.min(reuseMarginMs, lifetimeMs / 2);
}

/**
 * What a refusing token endpoint said: its "error" and "error_description" when the body is
 * the usual JSON, else the start of the body as text.
 */
export function refusalDetails(body: string): string {
  try {
    const parsed = JSON.parse(body) as { error?: unknown; error_description?: unknown };
    if (nonEmpty(parsed.error)) {
      return nonEmpty(parsed.error_description) ? `${parsed.error}: ${parsed.error_description}` : parsed.error;
    }
  } catch {
    // Not JSON: show the text itself.
  }
  return body.trim().slice(0, 200);
}

function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

export function createDesktopSession(deps: SessionDeps): DesktopSession {
  let accessCache: AccessTokenCache | null = null;
  let refreshToken: string | null = null;
  let refreshInFlight: Promise<string> | null = null;
  let restoreInFlight: Promise<boolean> | null = null;
  let discovery: Promise<AuthorizationServerMetadata> | null = null;
  let signOutInFlight: Promise<void> | null = null;

  const postForm = (url: string, fields: [string, string][]) =>
    deps.fetch(url, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: formBody(fields),
    });

  const setAccessToken = (token: string, expiresIn: number | null) => {
    const lifetimeMs = (expiresIn ?? defaultLifetimeSeconds) * 1000;
    accessCache = { accessToken: token, expiresAt: deps.now() + lifetimeMs, marginMs: reuseMargin(lifetimeMs) };
  };

  const freshToken = () => (accessCache && accessCache.expiresAt - deps.now() > accessCache.marginMs ? accessCache.accessToken : null);

  async function lookUp(origin: string): Promise<AuthorizationServerMetadata> {
    const answer = await deps.fetch(`${origin}/.well-known/oauth-authorization-server`);
    if (!answer.ok) {
      const text = `${origin} does not publish an authorization server document (${answer.status}).`;
      throw isTransient(answer.status) ? new Error(text) : new DiscoveryRefused(text);
    }
    const document = (await answer.json()) as AuthorizationServerMetadata;
    if (!nonEmpty(document.authorization_endpoint) || !nonEmpty(document.token_endpoint)) {
      throw new DiscoveryRefused(`${origin} published an authorization server document with no endpoints.`);
    }
    // A document naming another issuer may come from a server that is not ours; everything it
    // points at would then receive the user's code and tokens.
    if (document.issuer !== undefined && document.issuer !== origin) {
      throw new DiscoveryRefused(`${origin} published an authorization server document for another issuer (${String(document.issuer)}).`);
    }
    if (document.userinfo_endpoint === undefined && nonEmpty(document.issuer)) {
      try {
        const openid = await deps.fetch(`${document.issuer}/.well-known/openid-configuration`);
        if (openid.ok) {
          const userinfo = ((await openid.json()) as { userinfo_endpoint?: unknown }).userinfo_endpoint;
          if (isText(userinfo)) document.userinfo_endpoint = userinfo;
        }
      } catch {
        // Without user info the profile stays unknown; the sign-in itself does not need it.
      }
    }
    return document;
  }

  function discoverAuthorizationServer(origin: string): Promise<AuthorizationServerMetadata> {
    if (!discovery) {
      const started = lookUp(origin);
      discovery = started;
      started.catch(() => {
        if (discovery === started) discovery = null;
      });
    }
    return discovery;
  }

  async function authorizeWithPkce(origin: string, clientId: string, scope = defaultScope): Promise<SignInTokens> {
    const metadata = await discoverAuthorizationServer(origin);
    const verifier = randomUrlToken(32);
    const challenge = await pkceChallenge(verifier);
    const state = randomUrlToken(16);
    // The listener ends only on a redirect that carries this state, so a forged one sent to
    // the port by another program or page cannot end the sign-in.
    const port = await deps.invoke<number>("begin_sign_in", { state });
    const redirectUri = `http://127.0.0.1:${port}/callback`;

    const address = new URL(metadata.authorization_endpoint);
    const parameters: [string, string][] = [
      ["response_type", "code"],
      ["client_id", clientId],
      ["redirect_uri", redirectUri],
      ["scope", scope],
      ["state", state],
      ["code_challenge", challenge],
      ["code_challenge_method", "S256"],
      ["prompt", deps.prompt],
    ];
    // Delete first so that each of ours follows the endpoint's own parameters in our order.
    for (const [name] of parameters) address.searchParams.delete(name);
    for (const [name, value] of parameters) address.searchParams.append(name, value);
    await deps.invoke("plugin:opener|open_url", { url: address.toString() });

    const redirect = new URLSearchParams(await deps.invoke<string>("await_sign_in"));
    // The state comes first: until it matches, the answer may come from any local process or
    // web page that found the port, and none of it (its error text included) is trusted.
    if (redirect.get("state") !== state) throw new Error("The sign-in came back with the wrong state and was discarded.");
    // The issuer is checked before anything else is read: an answer from another server
    // (its error included) must not be taken for ours.
    const issuer = redirect.get("iss");
    if (issuer !== null && issuer !== (metadata.issuer ?? origin)) {
      throw new Error(`The sign-in came back from another issuer (${issuer}) and was discarded.`);
    }
    if (issuer === null && metadata.authorization_response_iss_parameter_supported === true) {
      throw new Error("The sign-in came back without naming its issuer and was discarded.");
    }
    const error = redirect.get("error");
    if (error !== null) throw new Error(redirect.get("error_description") ?? `The sign-in was refused (${error}).`);
    const code = redirect.get("code");
    if (!code) throw new Error("The sign-in came back without a code.");

    const answer = await postForm(metadata.token_endpoint, [
      ["grant_type", "authorization_code"],
      ["code", code],
      ["redirect_uri", redirectUri],
      ["client_id", clientId],
      ["code_verifier", verifier],
    ]);
    if (!answer.ok) {
      const body = await answer.text().catch(() => "");
      throw new Error(`The token exchange failed (${answer.status}). ${refusalDetails(body)}`.trim());
    }
    const tokens = (await answer.json()) as {
      access_token?: unknown;
      refresh_token?: unknown;
      expires_in?: unknown;
      scope?: unknown;
    };
    if (!nonEmpty(tokens.access_token)) throw new Error("The token exchange returned no access token.");
    return {
      accessToken: tokens.access_token,
      refreshToken: nonEmpty(tokens.refresh_token) ? tokens.refresh_token : null,
      expiresIn: typeof tokens.expires_in === "number" ? tokens.expires_in : null,
      scope: isText(tokens.scope) ? tokens.scope : null,
    };
  }

  async function signIn(): Promise<void> {
    const tokens = await authorizeWithPkce(deps.origin, deps.clientId, defaultScope);
    if (!tokens.refreshToken) {
      // Say what the service granted: the cause may be the client's scopes, or a service that
      // grants offline access only with consent (see the prompt in the build configuration).
      const granted =
        tokens.scope === null ? "The sign-in service did not say what it granted." : `The sign-in service granted "${tokens.scope}".`;
      throw new Error(`The sign-in returned no refresh token, so it could not be remembered. ${granted}`);
    }
    refreshToken = tokens.refreshToken;
    setAccessToken(tokens.accessToken, tokens.expiresIn);
    await deps.invoke("store_refresh_token", { instance: deps.instance, token: tokens.refreshToken });
    deps.log(
      `signIn: stored ${tokens.refreshToken.length} chars in keychain[${deps.instance}], access token valid ${tokens.expiresIn ?? "?"}s`,
    );
  }

  // Forgets the session here, without telling the service (its token is refused already).
  async function endSession(): Promise<void> {
    accessCache = null;
    refreshToken = null;
    await deps.invoke("clear_refresh_token", { instance: deps.instance });
  }

  // Asks the service to retire the refresh token, so that a copy of it (a backup of the
  // keychain, say) no longer signs anyone in. Best effort and bounded: it never throws.
  async function revoke(token: string): Promise<void> {
    try {
      const metadata = await discoverAuthorizationServer(deps.origin);
      if (!nonEmpty(metadata.revocation_endpoint)) return;
      const answer = await withTimeout(
        postForm(metadata.revocation_endpoint, [
          ["token", token],
          ["token_type_hint", "refresh_token"],
          ["client_id", deps.clientId],
        ]),
        revocationTimeoutMs,
        `no answer within ${revocationTimeoutMs / 1000}s`,
      );
      deps.log(answer.ok ? "signOut: refresh token revoked" : `signOut: revocation refused (${answer.status})`);
    } catch (error) {
      deps.log(`signOut: revocation failed — ${error instanceof Error ? error.message : String(error)}`);
    }
  }

  async function signOutOnce(): Promise<void> {
    const current = refreshToken;
    // Forget it first, so that nothing in this page uses it while the service is asked.
    accessCache = null;
    refreshToken = null;
    if (current) await revoke(current);
    await endSession();
  }

  function signOut(): Promise<void> {
    if (!signOutInFlight) {
      signOutInFlight = signOutOnce().finally(() => {
        signOutInFlight = null;
      });
    }
    return signOutInFlight;
  }

  async function refreshOnce(): Promise<string> {
    if (!refreshToken) throw new Error("No session");
    const sent = refreshToken;
    // A failure to reach the service rejects here, and the session stays as it is.
    let answer: Response;
    try {
      const metadata = await discoverAuthorizationServer(deps.origin);
      answer = await postForm(metadata.token_endpoint, [
        ["grant_type", "refresh_token"],
        ["refresh_token", sent],
        ["client_id", deps.clientId],
      ]);
    } catch (error) {
      if (error instanceof DiscoveryRefused) throw error;
      throw new ServiceUnreachable(`The service could not be reached: ${error instanceof Error ? error.message : String(error)}`);
    }
    if (!answer.ok) {
      if (refreshToken !== sent) throw new Error(refreshOvertaken);
      // A busy or failing service says nothing about the token: keep the session (and the
      // keychain item) for the next try.
      if (isTransient(answer.status)) {
        throw new ServiceUnreachable(`The session could not be refreshed just now (${answer.status}); it is kept, try again shortly.`);
      }
      await endSession().catch((reason: unknown) => deps.log(`refresh: clearing the keychain failed — ${String(reason)}`));
      throw new Error(sessionEnded);
    }
    const tokens = (await answer.json()) as { access_token?: unknown; refresh_token?: unknown; expires_in?: unknown };
    if (!nonEmpty(tokens.access_token)) throw new Error("The refresh returned no access token.");
    if (nonEmpty(tokens.refresh_token) && tokens.refresh_token !== sent) {
      refreshToken = tokens.refresh_token;
      await deps.invoke("store_refresh_token", { instance: deps.instance, token: tokens.refresh_token });
    }
    setAccessToken(tokens.access_token, typeof tokens.expires_in === "number" ? tokens.expires_in : null);
    return tokens.access_token;
  }

  function refreshAccessToken(): Promise<string> {
    if (!refreshInFlight) {
      refreshInFlight = refreshOnce().finally(() => {
        refreshInFlight = null;
      });
    }
    return refreshInFlight;
  }

  async function restoreOnce(): Promise<boolean> {
    // The keychain still holds the token while a sign-out revokes it; it must not come back.
    if (signOutInFlight) await signOutInFlight.catch(() => undefined);
    const started = deps.now();
    const stored = await deps.invoke<string | null>("read_refresh_token", { instance: deps.instance });
    const took = deps.now() - started;
    if (!stored) {
      deps.log(`restore: keychain[${deps.instance}] empty in ${took}ms`);
      return false;
    }
    deps.log(`restore: keychain[${deps.instance}] ${stored.length} chars in ${took}ms`);
    refreshToken = stored;
    const refreshStarted = deps.now();
    try {
      await refreshAccessToken();
      deps.log(`restore: refreshed in ${deps.now() - refreshStarted}ms, signed in`);
      return true;
    } catch (error) {
      deps.log(`restore: refresh failed — ${error instanceof Error ? error.message : String(error)}`);
      // Signed out only when the service said so; unreachable, the caller waits and tries again.
      if (error instanceof ServiceUnreachable) throw error;
      return false;
    }
  }

  function restore(): Promise<boolean> {
    if (!restoreInFlight) {
      restoreInFlight = restoreOnce().finally(() => {
        restoreInFlight = null;
      });
    }
    return restoreInFlight;
  }

  async function readAccessToken(): Promise<string | null> {
    const cached = freshToken();
    if (cached) return cached;
    if (!refreshToken) {
      deps.log("readAccessToken: nothing in memory, asking the keychain");
      if (!(await restore())) {
        deps.log("readAccessToken → null (the keychain has no usable credential either)");
        return null;
      }
    }
    const restored = freshToken();
    if (restored) return restored;
    if (refreshToken) return refreshAccessToken();
    return null;
  }

  async function getUserProfile(): Promise<UserProfile | null> {
    const token = await readAccessToken();
    if (!token) return null;
    const metadata = await discoverAuthorizationServer(deps.origin);
    if (!nonEmpty(metadata.userinfo_endpoint)) return null;
    const answer = await deps.fetch(metadata.userinfo_endpoint, { headers: { Authorization: `Bearer ${token}` } });
    if (!answer.ok) return null;
    const info = (await answer.json()) as Record<string, unknown>;
    const joined = [info.given_name, info.family_name].filter(isText).join(" ").trim();
    const name = nonEmpty(info.name) ? info.name : joined;
    const email = isText(info.email) ? info.email : "";
    return { name: name || email, email, picture: nonEmpty(info.picture) ? info.picture : null };
  }

  return {
    discoverAuthorizationServer,
    authorizeWithPkce,
    signIn,
    restore,
    readAccessToken,
    refreshAccessToken,
    signOut,
    getUserProfile,
  };
}

/** Writes "session: {text}" into the host's log, in the desktop app only. */
export function sessionLog(text: string): void {
  if (!isDesktopApp) return;
  void loadNativeLog()
    .then((log) => log.info(`session: ${text}`))
    .catch(() => undefined);
}

let appSession: DesktopSession | null = null;

// The page's one session, made on first use.
function session(): DesktopSession {
  appSession ??= createDesktopSession({
    fetch: hostFetch,
    invoke,
    log: sessionLog,
    now: Date.now,
    origin: hostedAppOrigin,
    clientId: signInClientId,
    instance: signInInstance,
    prompt: signInPrompt,
  });
  return appSession;
}

export const discoverAuthorizationServer = (origin: string) => session().discoverAuthorizationServer(origin);
export const authorizeWithPkce = (origin: string, clientId: string, scope?: string) => session().authorizeWithPkce(origin, clientId, scope);
export const signIn = () => session().signIn();
export const restore = () => session().restore();
export const readAccessToken = () => session().readAccessToken();
export const refreshAccessToken = () => session().refreshAccessToken();
export const signOut = () => session().signOut();
export const getUserProfile = () => session().getUserProfile();

interface SdkSession {
  getToken?(options?: { skipCache?: boolean }): Promise<unknown>;
}

/**
 * Asks the web sign-in SDK's current session, if the SDK holds one, for a fresh token. The
 * desktop session's own tokens are refreshed on demand by readAccessToken and stay untouched.
 * The boot installs it into the REST client, where the workspace and the editor reach it.
 */
export async function refreshSessionToken(): Promise<void> {
  const sdk = (globalThis as { Clerk?: { session?: SdkSession | null } }).Clerk;
  try {
    await sdk?.session?.getToken?.({ skipCache: true });
  } catch {
    // Best effort: the callers poll again soon.
  }
}
