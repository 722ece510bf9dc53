// A test file's pages: the built page or the file's own fixture (and the stand-in service) up
// for all its tests, and tabs that never outlive the test that opened them. The hooks are
// registered here; fixture_rig's start functions stay free of them for the benchmarks, which
// hold their pages for lifetimes of their own.
//
//   const rig = fixtureRigForSuite("workspace.tsx", (rest) => rest.seed({ projects: [...] }));
//   const tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin } });
//   rig.ids["Prologue"]                                 // what this test's seed made
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, beforeEach } from "vitest";
import type { StandIn } from "../service/index";
import type { RestControls } from "../service/rest";
import { startAppSite, startFixtureRig, startFixtureSite, type FixtureSite } from "./fixture_rig";
import { openPage, type OpenPageOptions, type StaticSite, type TestPage } from "./harness";

export interface SuitePages {
  readonly site: StaticSite;
  readonly browser: Browser;
  /** Opens the page at path; the tab is closed before the next test starts and at the end. */
  open(path: string, options?: OpenPageOptions): Promise<TestPage>;
}

export interface SuiteRig extends SuitePages {
  readonly standIn: StandIn;
  /** The ids this test's seed made, by title. */
  readonly ids: Record<string, string>;
  /** Starts this test over from another seed: the stand-in reset, and ids those of the new seed. */
  reseed(seed: SuiteSeed): void;
}

/** What each test starts from; the stand-in has been reset just before. */
export type SuiteSeed = (rest: RestControls) => Record<string, string> | void;

// A fixture build under the load of files running in parallel can take more than a minute.
const buildTimeout = 120_000;

const fixtureEntry = (name: string) => fileURLToPath(new URL(`./fixtures/${name}`, import.meta.url));

function suitePages<Started extends FixtureSite>(start: () => Promise<Started>) {
  let started: Started | undefined;
  const tabs = new Set<TestPage>();
  const closeTabs = async () => {
    const open = [...tabs];
    tabs.clear();
    await Promise.all(open.map((tab) => tab.close()));
  };
  const up = () => {
    if (!started) throw new Error("the test pages are not up: their beforeAll failed or has not run yet");
    return started;
  };

  beforeAll(async () => {
    started = await start();
  }, buildTimeout);
  afterAll(async () => {
    await closeTabs();
    await started?.close();
  });
  // Registered before any hook of the file, so none of them sees the last test's tab.
  beforeEach(closeTabs);

  const pages: SuitePages = {
    get site() {
      return up().site;
    },
    get browser() {
      return up().browser;
    },
    async open(path, options) {
      const tab = await openPage(up().browser, up().site.url(path), options);
      tabs.add(tab);
      return tab;
    },
  };
  return { pages, up };
}

/** The built page (build/web-dist), as the host serves it, for every test of the file that calls this. */
export function appPagesForSuite(): SuitePages {
  return suitePages(startAppSite).pages;
}

/** The fixture tests/e2e/fixtures/{name} for every test of the file that calls this. */
export function fixtureSiteForSuite(name: string): SuitePages {
  return suitePages(() => startFixtureSite(fixtureEntry(name))).pages;
}

/**
 * The fixture tests/e2e/fixtures/{name} beside the stand-in service, which before each test is
 * listening again (a test may have stopped it), reset (no data, calls or faults) and seeded.
 */
export function fixtureRigForSuite(name: string, seed?: SuiteSeed): SuiteRig {
  const { pages, up } = suitePages(() => startFixtureRig(fixtureEntry(name)));
  let ids: Record<string, string> = {};
  const reseed = (next?: SuiteSeed) => {
    const { rest } = up().standIn;
    rest.reset();
    ids = next?.(rest) ?? {};
  };
  beforeEach(async () => {
    await up().standIn.start();
    reseed(seed);
  });
  return Object.defineProperties(pages, {
    standIn: { get: () => up().standIn },
    ids: { get: () => ids },
    reseed: { value: reseed },
  }) as SuiteRig;
}
