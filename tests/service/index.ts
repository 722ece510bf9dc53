// The stand-in of the hosted service, all halves on one router and one port.
import { addOAuthRoutes, type OAuthControls, type OAuthOptions } from "./oauth";
import { Router, serve } from "./server";

export interface StandInOptions {
  /** 0 (the default) picks a free port. */
  port?: number;
  oauth?: OAuthOptions;
}

export interface StandIn {
  origin: string;
  port: number;
  oauth: OAuthControls;
  close(): Promise<void>;
}

export async function startStandIn(options: StandInOptions = {}): Promise<StandIn> {
  const router = new Router();
  let origin = "";
  const oauth = addOAuthRoutes(router, () => origin, options.oauth);
  const running = await serve(router, options.port ?? 0);
  origin = running.origin;
  return { origin, port: running.port, oauth, close: running.close };
}
