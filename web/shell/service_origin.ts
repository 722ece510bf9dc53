import { hostBridge } from "./bridge";

/**
 * The hosted web application's origin. In the desktop app the host says which one this run
 * talks to; in a browser the build's setting (config/.env) applies.
 */
export const hostedAppOrigin: string =
  hostBridge()?.serviceOrigin ?? import.meta.env.VITE_QUORVEL_SERVICE_ORIGIN ?? "http://127.0.0.1:5290";

/** The product's public web site: its terms, privacy and change-log pages. */
export const productSiteOrigin = "https://quorvel.com";
