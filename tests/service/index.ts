// The stand-in of the hosted service, all halves on one router and one port.
import { addOAuthRoutes, type OAuthControls, type OAuthOptions } from "./oauth";
import { addRestRoutes, type RestControls, type RestOptions } from "./rest";
import { Router, serve, type RunningService } from "./server";

export interface StandInOptions {
  /** 0 (the default) picks a free port. */
  port?: number;
  oauth?: OAuthOptions;
  rest?: RestOptions;
}

export interface StandIn {
  origin: string;
  port: number;
  oauth: OAuthControls;
  rest: RestControls;
  /** Stops answering; the data stays. */
  stop(): Promise<void>;
  /** Listens again on the same port. */
  start(): Promise<void>;
  /** Stops, waits downMs, and listens again on the same port with the same data. */
  restart(downMs?: number): Promise<void>;
  close(): Promise<void>;
}

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const router = new Router();
  let origin = "";
  const oauth = addOAuthRoutes(router, () => origin, options.oauth);
  const rest = addRestRoutes(router, { authorize: (token) => oauth.userForAccessToken(token) !== null, ...options.rest });

  let running: RunningService | null = await serve(router, options.port ?? 0);
  origin = running.origin;
  const port = running.port;
  const stop = async () => {
    const current = running;
    running = null;
    if (!current) return;
    current.server.closeAllConnections();
    await current.close();
  };
  const start = async () => {
    if (!running) running = await serve(router, port);
  };
  const restart = async (downMs = 0) => {
    await stop();
    if (downMs > 0) await new Promise((done) => setTimeout(done, downMs));
    await start();
  };
  // Answered before the server goes away, so a test can ask for an outage over HTTP.
  router.add("POST", "/__standin/restart", (request) => {
    const downMs = Number(JSON.parse(request.body.toString("utf8") || "{}").downMs ?? 0);
    setTimeout(() => void restart(downMs), 10);
    return { status: 202, headers: { "content-type": "application/json" }, body: JSON.stringify({ downMs }) };
  });

  return { origin, port, oauth, rest, stop, start, restart, close: stop };
}
