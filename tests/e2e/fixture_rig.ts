// What page tests against the stand-in service share: a fixture page built and served on its own
// port, Debian's Chromium, and a stand-in that takes the bridge stand-in's token "page-token".
import type { Browser } from "playwright-core";
import { startStandIn, type StandIn } from "../service/index";
import { buildFixture, launchChromium, serveStatic, type StaticSite } from "./harness";

export interface FixtureRig {
  site: StaticSite;
  browser: Browser;
  standIn: StandIn;
  close(): Promise<void>;
}

export async function startFixtureRig(entry: string): Promise<FixtureRig> {
  const [fixture, browser, standIn] = await Promise.all([
    buildFixture(entry),
    launchChromium(),
    startStandIn({ rest: { authorize: (token) => token === "page-token" } }),
  ]);
  const site = await serveStatic(fixture.dir);
  return {
    site,
    browser,
    standIn,
    async close() {
      await browser.close();
      await site.close();
      await standIn.close();
      await fixture.remove();
    },
  };
}
