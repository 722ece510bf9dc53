// A certified OpenID Connect provider (oidc-provider) configured the way a deployment of the
// app would register it: one native public client with PKCE, loopback redirects and rotating
// refresh tokens. Its interaction signs one fixed user in and consents at once, so the test's
// "system browser" only follows redirects.
import { createServer, request as send, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import Provider from "oidc-provider";

export interface TestProvider {
  origin: string;
  /** Grant types of the token requests so far, in order, refused ones marked. */
  readonly tokenGrants: string[];
  /** Revocation requests it answered 200. */
  readonly revocations: number;
  /** Access tokens it has issued, for the hosted service to accept. */
  readonly accessTokens: Set<string>;
  close(): Promise<void>;
}

function passOn(request: IncomingMessage, response: ServerResponse, origin: string) {
  const target = new URL(request.url ?? "/", origin);
  const upstream = send(target, { method: request.method, headers: { ...request.headers, host: target.host } }, (answer) => {
    response.writeHead(answer.statusCode ?? 502, answer.headers);
    answer.pipe(response);
  });
  upstream.on("error", () => {
    response.statusCode = 502;
    response.end();
  });
  request.pipe(upstream);
}

export const providerUser = { sub: "writer-1", name: "Local Writer", email: "writer@quorvel.local" };

/**
 * Starts the provider on a free loopback port. Requests under "/api/" (the hosted service's
 * REST routes, which are no business of a provider) are passed on to `restOrigin`.
 */
export async function startProvider(clientId: string, restOrigin: string): Promise<TestProvider> {
  const server: Server = createServer();
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

  const provider = new Provider(origin, {
    clients: [
      {
        client_id: clientId,
        application_type: "native",
        token_endpoint_auth_method: "none",
        grant_types: ["authorization_code", "refresh_token"],
        response_types: ["code"],
        redirect_uris: ["http://127.0.0.1/callback"],
      },
    ],
    findAccount: (_ctx, id) => ({ accountId: id, claims: () => ({ ...providerUser, sub: id }) }),
    claims: { openid: ["sub"], profile: ["name"], email: ["email"] },
    scopes: ["openid", "offline_access", "profile", "email"],
    features: { devInteractions: { enabled: false }, revocation: { enabled: true } },
    interactions: { url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
    // The app sends prompt=login unless its build says "login consent", and a standard
    // provider then drops offline_access; this one issues the refresh token to its native
    // client all the same, so the rest of the flow can be exercised.
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed("refresh_token"),
    rotateRefreshToken: true,
    // Shorter than the app's minute of reuse margin, as some providers issue them.
    ttl: { AccessToken: 45, IdToken: 3600, RefreshToken: 86_400, Session: 86_400, Grant: 86_400, Interaction: 600 },
    cookies: { keys: ["interop-test-only"] },
  });

  const tokenGrants: string[] = [];
  let revocations = 0;
  const accessTokens = new Set<string>();
  provider.on("grant.success", (ctx) => {
    tokenGrants.push(String(ctx.oidc.params?.grant_type));
    const issued = (ctx.body as { access_token?: unknown } | undefined)?.access_token;
    if (typeof issued === "string") accessTokens.add(issued);
  });
  provider.on("grant.error", (ctx) => tokenGrants.push(`${String(ctx.oidc.params?.grant_type)} refused`));

  const interaction = async (request: IncomingMessage, response: ServerResponse) => {
    const details = await provider.interactionDetails(request, response);
    if (details.prompt.name === "login") {
      await provider.interactionFinished(request, response, { login: { accountId: providerUser.sub } }, { mergeWithLastSubmission: false });
      return;
    }
    const grant = details.grantId
      ? await provider.Grant.find(details.grantId)
      : new provider.Grant({ accountId: details.session!.accountId, clientId });
    const missing = details.prompt.details.missingOIDCScope as string[] | undefined;
    if (missing) grant!.addOIDCScope(missing.join(" "));
    const grantId = await grant!.save();
    await provider.interactionFinished(request, response, { consent: { grantId } }, { mergeWithLastSubmission: true });
  };

  const callback = provider.callback();
  server.on("request", (request: IncomingMessage, response: ServerResponse) => {
    const path = (request.url ?? "").split("?")[0];
    if (path === "/.well-known/oauth-authorization-server") request.url = "/.well-known/openid-configuration";
    if (path.startsWith("/api/")) {
      passOn(request, response, restOrigin);
      return;
    }
    if (path.startsWith("/interaction/")) {
      interaction(request, response).catch((error: unknown) => {
        response.statusCode = 500;
        response.end(String(error));
      });
      return;
    }
    if (path === "/token/revocation" && request.method === "POST") {
      response.on("finish", () => void (response.statusCode === 200 && (revocations += 1)));
    }
    callback(request, response);
  });

  return {
    origin,
    tokenGrants,
    accessTokens,
    get revocations() {
      return revocations;
    },
    close: () => new Promise<void>((done) => (server.closeAllConnections(), server.close(() => done()))),
  };
}
