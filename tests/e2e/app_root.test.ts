// The main page's top level in the desktop app: the sign-in screen, signing in through the
// (stand-in) system browser, the loaded workspace and signing out.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { standInClientIds } from "../service/oauth";
import type { CommandHandler } from "./harness";
import { appPagesForSuite } from "./suite_pages";

const app = appPagesForSuite();
let service: StandIn;

beforeAll(async () => {
  service = await startStandIn();
});

afterAll(async () => {
  await service?.close();
});

/**
 * The host's half of a browser sign-in: the page opens the authorize address in the "system
 * browser", which here follows it at once, as a user who is signed in at the service would.
 */
function browserSignIn(): Record<string, CommandHandler> {
  let opened: string | null = null;
  return {
    begin_sign_in: () => 5280,
    "plugin:opener|open_url": ({ url }) => void (opened = String(url)),
    await_sign_in: async () => {
      if (!opened) throw "the sign-in page was never opened";
      const answer = await fetch(opened, { redirect: "manual" });
      const redirect = new URL(answer.headers.get("location") ?? "");
      return redirect.search.slice(1);
    },
  };
}

/**
 * The host's listener as it behaves: it waits for a redirect that may never come (the service
 * kept its error on its own page, `pages` records those statuses), and a new begin_sign_in
 * ends the wait of the one before.
 */
function waitingListener(pages: number[]): Record<string, CommandHandler> {
  let current: { resolve(query: string): void; reject(reason: unknown): void; done: Promise<string> } | null = null;
  return {
    begin_sign_in: () => {
      current?.reject("the sign-in was not completed");
      let resolve!: (query: string) => void;
      let reject!: (reason: unknown) => void;
      const done = new Promise<string>((yes, no) => ((resolve = yes), (reject = no)));
      current = { resolve, reject, done };
      return 5280;
    },
    "plugin:opener|open_url": async ({ url }) => {
      const waiting = current!;
      const answer = await fetch(String(url), { redirect: "manual" });
      const location = answer.headers.get("location");
      if (location) waiting.resolve(new URL(location).search.slice(1));
      else pages.push(answer.status);
    },
    await_sign_in: () => current!.done,
  };
}

const desktopPage = (keychain: Record<string, string> = {}) =>
  app.open("/", {
    bridge: { serviceOrigin: service.origin, keychain, handlers: browserSignIn() },
  });

describe("signed out", () => {
  test("an empty keychain leads to the sign-in screen without a splash", async () => {
    const tab = await desktopPage();
    await tab.page.getByRole("heading", { name: "Enter your writing room." }).waitFor();
    expect(await tab.page.getByRole("button", { name: "Sign in" }).isEnabled()).toBe(true);
    expect(await tab.page.getByLabel("Opening Quorvel").count()).toBe(0);
    expect(await tab.page.getByRole("link", { name: "Terms" }).getAttribute("href")).toMatch(/\/terms$/);
    await tab.close();
  });

  test("signing in stores the refresh token and plays the splash", async () => {
    const tab = await desktopPage();
    await tab.page.getByRole("button", { name: "Sign in" }).click();
    await tab.page.getByLabel("Opening Quorvel").waitFor();
    expect(tab.keychain.get("production")).toBeTruthy();
    expect(await tab.page.getByRole("heading", { name: "Enter your writing room." }).count()).toBe(0);
    await tab.close();
  });

  test("a refused sign-in is shown under the button, which stays usable", async () => {
    service.oauth.refuseAuthorize("access_denied", "The user said no.");
    const tab = await desktopPage();
    try {
      await tab.page.getByRole("button", { name: "Sign in" }).click();
      const alert = tab.page.getByRole("alert");
      await alert.waitFor();
      expect(await alert.textContent()).not.toBe("");
      expect(await tab.page.getByRole("button", { name: "Sign in" }).isEnabled()).toBe(true);
    } finally {
      service.oauth.refuseAuthorize(null);
      await tab.close();
    }
  });
});

describe("a service that keeps its error on its own page", () => {
  test("the screen says what to do meanwhile, and Sign in again starts afresh", async () => {
    const known: string[] = [];
    const provider = await startStandIn({ oauth: { clientIds: known } });
    const pages: number[] = [];
    const tab = await app.open("/", {
      bridge: { serviceOrigin: provider.origin, keychain: {}, handlers: waitingListener(pages) },
    });
    try {
      await tab.page.getByRole("button", { name: "Sign in" }).click();
      const hint = tab.page.getByRole("status").filter({ hasText: "Finish signing in in your browser." });
      await hint.waitFor();
      // The unknown client id got the service's own page, not a redirect.
      await expect.poll(() => pages).toEqual([400]);
      const waiting = tab.page.getByRole("button", { name: "Waiting…" });
      expect(await waiting.isEnabled()).toBe(true);

      known.push(...standInClientIds); // the client is registered now
      await waiting.click();
      await tab.page.getByLabel("Opening Quorvel").waitFor();
      expect(tab.keychain.get("production")).toBeTruthy();
      // The abandoned attempt ended without a word.
      expect(await tab.page.getByRole("alert").count()).toBe(0);
    } finally {
      await tab.close();
      await provider.close();
    }
  });
});

describe("signed in", () => {
  const projects = ["Harbour Novel", "Field Notes"];

  /** Signs in once in a page of its own and answers the refresh token the keychain then holds. */
  async function storedSession(): Promise<string> {
    const tab = await desktopPage();
    await tab.page.getByRole("button", { name: "Sign in" }).click();
    await tab.page.getByRole("tree", { name: "Library" }).waitFor();
    const stored = tab.keychain.get("production")!;
    await tab.close();
    return stored;
  }

  beforeAll(() => {
    service.rest.reset();
    service.rest.seed({ projects: projects.map((name) => ({ name })) });
  });

  test("signing in shows the loaded workspace; Sign out returns to the sign-in screen", async () => {
    const tab = await desktopPage();
    await tab.page.getByRole("button", { name: "Sign in" }).click();
    const workspace = tab.page.getByRole("tree", { name: "Library" });
    await workspace.waitFor();
    for (const name of projects) expect(await workspace.textContent()).toContain(name);
    // The splash stays its minimum time after the sign-in, then leaves.
    await tab.page.getByLabel("Opening Quorvel").waitFor({ state: "detached", timeout: 10_000 });
    expect(tab.keychain.get("production")).toBeTruthy();

    await tab.page.getByRole("button", { name: "Local Writer" }).click();
    const menu = tab.page.getByRole("menu");
    expect(await menu.textContent()).toContain("writer@quorvel.local");
    await tab.page.getByRole("menuitem", { name: "Sign out" }).click();
    await tab.page.getByRole("heading", { name: "Enter your writing room." }).waitFor();
    expect(tab.keychain.has("production")).toBe(false);
    await tab.close();
  });

  test("with the sidebar collapsed the rail still offers help, the language and the account menu, and signs out", async () => {
    const tab = await desktopPage({ production: await storedSession() });
    await tab.page.getByRole("tree", { name: "Library" }).waitFor();
    await tab.page.getByRole("button", { name: "Collapse navigation" }).click();
    await tab.page.getByRole("tree", { name: "Library" }).waitFor({ state: "detached" });
    expect(await tab.page.getByRole("link", { name: "Help and docs" }).getAttribute("href")).toBe("/docs");
    expect(await tab.page.getByRole("button", { name: "Language" }).count()).toBe(1);
    await tab.page.getByRole("button", { name: "Local Writer" }).click();
    await tab.page.getByRole("menuitem", { name: "Sign out" }).click();
    await tab.page.getByRole("heading", { name: "Enter your writing room." }).waitFor();
    expect(tab.keychain.has("production")).toBe(false);
    await tab.close();
  });

  test("a stored session goes straight to the workspace, never to the sign-in screen", async () => {
    const again = await desktopPage({ production: await storedSession() });
    await again.page.getByRole("tree", { name: "Library" }).waitFor();
    expect(await again.page.getByRole("heading", { name: "Enter your writing room." }).count()).toBe(0);
    await again.close();
  });

  test("a workspace load without a session shows 401 — No session with Try again", async () => {
    const stored = await storedSession();
    // The refusal comes late, and the refused token's renewal finds the service busy: the
    // refusal is what the load shows.
    service.rest.fault({ method: "GET", path: "/api/v1/workspace", status: 401, body: "No session", delayMs: 1_500 });
    const restored = service.oauth.grants("refresh_token").length + 1;
    const again = await desktopPage({ production: stored });
    await expect.poll(() => service.oauth.grants("refresh_token").length, { interval: 20 }).toBe(restored);
    service.oauth.failNextRefresh(503);
    const alert = again.page.getByRole("alert");
    await alert.waitFor();
    expect(await alert.textContent()).toBe("401 — No session");
    // The splash leaves on a failed load too.
    await again.page.getByLabel("Opening Quorvel").waitFor({ state: "detached", timeout: 10_000 });
    await again.page.getByRole("button", { name: "Try again" }).click();
    await again.page.getByRole("tree", { name: "Library" }).waitFor();
    await again.close();
  });

  test("a token the service stops accepting is renewed once and the request sent again", async () => {
    service.rest.clearFaults();
    const stored = await storedSession();
    const before = service.oauth.grants("refresh_token").length;
    service.rest.fault({ method: "GET", path: "/api/v1/workspace", status: 401, body: { error: "invalid_token" } });
    const again = await desktopPage({ production: stored });
    await again.page.getByRole("tree", { name: "Library" }).waitFor();
    // One grant for the restore, one for the renewal.
    expect(service.oauth.grants("refresh_token").length - before).toBe(2);
    expect(again.keychain.has("production")).toBe(true);
    await again.close();
  });

  test("a renewed token refused again ends the session: keychain cleared, sign-in screen says why", async () => {
    service.rest.clearFaults();
    const stored = await storedSession();
    service.rest.fault({ method: "GET", path: "/api/v1/workspace", status: 401, body: { error: "invalid_token" }, times: 2 });
    const again = await desktopPage({ production: stored });
    await again.page.getByRole("heading", { name: "Enter your writing room." }).waitFor();
    expect(await again.page.getByRole("alert").textContent()).toBe("Your session has ended. Sign in again.");
    expect(again.keychain.has("production")).toBe(false);
    await again.close();
  });

  test("a start with the service down shows why and keeps the session, then opens the workspace once it is back", async () => {
    const stored = await storedSession();
    const outage = service.restart(7_000);
    const again = await desktopPage({ production: stored });
    const alert = again.page.getByRole("alert");
    await alert.waitFor();
    expect(await alert.textContent()).toMatch(/could not be reached/);
    expect(await again.page.getByRole("button", { name: "Try again" }).count()).toBe(1);
    expect(await again.page.getByRole("heading", { name: "Enter your writing room." }).count()).toBe(0);
    expect(again.keychain.get("production")).toBe(stored);
    await outage;
    await again.page.getByRole("tree", { name: "Library" }).waitFor({ timeout: 20_000 });
    await again.close();
  });
});
