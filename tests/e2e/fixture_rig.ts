// What page tests share: a fixture page built and served on its own port and Debian's Chromium,
// and for tests against the stand-in service, a stand-in that takes the bridge stand-in's token
// "page-token".
import type { Browser } from "playwright-core";
import { startStandIn, type StandIn } from "../service/index";
import { buildFixture, launchChromium, serveStatic, type StaticSite } from "./harness";

export interface FixtureSite {
  site: StaticSite;
  browser: Browser;
  close(): Promise<void>;
}

export interface FixtureRig extends FixtureSite {
  standIn: StandIn;
}

function withBrowser(site: StaticSite, browser: Browser, removeAfter?: () => Promise<void>): FixtureSite {
  return {
    site,
    browser,
    async close() {
      await browser.close();
      await site.close();
      await removeAfter?.();
    },
  };
}

/** The built page (build/web-dist), as the host serves it, and Debian's Chromium. */
export async function startAppSite(): Promise<FixtureSite> {
  const [site, browser] = await Promise.all([serveStatic(), launchChromium()]);
  return withBrowser(site, browser);
}

export async function startFixtureSite(entry: string, build: { production?: boolean } = {}): Promise<FixtureSite> {
  const [fixture, browser] = await Promise.all([buildFixture(entry, build), launchChromium()]);
  return withBrowser(await serveStatic(fixture.dir), browser, fixture.remove);
}

export async function startFixtureRig(entry: string, build: { production?: boolean } = {}): Promise<FixtureRig> {
  const [fixtureSite, standIn] = await Promise.all([
    startFixtureSite(entry, build),
    startStandIn({ rest: { authorize: (token) => token === "page-token" } }),
  ]);
  return {
    ...fixtureSite,
    standIn,
    async close() {
      await fixtureSite.close();
      await standIn.close();
    },
  };
}
