// The update notifier in Chromium over the bridge stand-in's updater, with the page's clock in
// the test's hand: the check 4 s after start and its wait for notice cards, the menu's check
// (an update, none, a failed check and Try again), the toast's texts and place, and installing.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, test } from "vitest";
import type { CommandHandler, TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

let tab: TestPage | undefined;

/** What the host's updater answers next: a release, none, or a failure. */
let check: CommandHandler;
let install: CommandHandler;
const release = {
  rid: 7,
  currentVersion: "0.1.14",
  version: "0.2.0",
  body: "  Footnotes survive a paste.  \nAnd faster saves.\n\nMore below.",
};

const rig = fixtureSiteForSuite("update_notifier.tsx");

beforeEach(async () => {
  check = () => release;
  install = () => null;
});

async function open(options: { card?: boolean } = {}): Promise<Page> {
  tab = await rig.open(options.card ? "/?card" : "/", {
    clock: true,
    bridge: {
      handlers: {
        "plugin:updater|check": (args, call) => check(args, call),
        "plugin:updater|download_and_install": (args, call) => install(args, call),
        "plugin:process|restart": () => null,
      },
    },
    beforeLoad: (page) => page.clock.pauseAt(Date.now() + 60_000),
  });
  await tab.page.getByRole("button", { name: "Toggle notice" }).waitFor();
  return tab.page;
}

const toast = (page: Page) => page.getByTestId("update-toast");
const notice = (page: Page) => page.getByTestId("update-notice");
const checks = () => tab!.calls("plugin:updater|check").length;
const patient = { timeout: 10_000 };
const settle = (ms = 300) => new Promise((done) => setTimeout(done, ms));
const askFromMenu = (page: Page) => page.evaluate(() => window.dispatchEvent(new CustomEvent("quorvel:check-updates")));

describe("the check at start", () => {
  test("runs 4 s after start and shows the update beside the writing area", async () => {
    const page = await open();
    await page.clock.runFor(3_999);
    await settle();
    expect(checks()).toBe(0);
    await page.clock.runFor(1);
    await expect.poll(() => toast(page).count(), patient).toBe(1);
    expect(checks()).toBe(1);
    expect(await toast(page).innerText()).toContain("Quorvel 0.2.0 is ready");
    // The summary is the first line of the first paragraph, trimmed.
    expect(await toast(page).innerText()).toContain("Footnotes survive a paste.\n");
    expect(await toast(page).innerText()).not.toContain("And faster saves.");
    expect(await toast(page).innerText()).toContain("Installing takes a moment and restarts Quorvel. Save what you are writing first.");
    const box = await toast(page).evaluate((element) => ({ left: element.style.left, bottom: element.style.bottom }));
    expect(box).toEqual({ left: "216px", bottom: "66px" });
  });

  test("waits while a notice card is shown and offers the update within 6 s after it goes", async () => {
    const page = await open({ card: true });
    await page.clock.runFor(4_000);
    await expect.poll(checks, patient).toBe(1);
    await page.clock.runFor(12_000);
    await settle();
    expect(await toast(page).count()).toBe(0);

    await page.getByRole("button", { name: "Toggle notice" }).click();
    await page.clock.runFor(6_000);
    await expect.poll(() => toast(page).count(), patient).toBe(1);
  });

  test.each([
    { case: "no update", answer: () => null },
    {
      case: "a failed check",
      answer: () => {
        throw "could not reach the release manifest: connection refused";
      },
    },
  ])("shows nothing after $case", async ({ answer }) => {
    check = answer;
    const page = await open();
    await page.clock.runFor(4_000);
    await expect.poll(checks, patient).toBe(1);
    await page.clock.runFor(20_000);
    await settle();
    expect(await toast(page).count()).toBe(0);
    expect(await notice(page).count()).toBe(0);
  });
});

describe("the menu's check", () => {
  test("shows an update at once, even over a notice card", async () => {
    const page = await open({ card: true });
    await askFromMenu(page);
    await expect.poll(() => toast(page).count(), patient).toBe(1);
    expect(await page.getByText("Moved to Trash").count()).toBe(1);
  });

  test("says the application is up to date when there is no update", async () => {
    check = () => null;
    const page = await open();
    await askFromMenu(page);
    await expect.poll(() => notice(page).innerText(), patient).toContain("Quorvel is up to date");
    await notice(page).getByRole("button", { name: "Close" }).click();
    expect(await notice(page).count()).toBe(0);
  });

  test("says a failed check failed, and Try again checks once more", async () => {
    check = () => {
      throw "could not reach the release manifest: connection refused";
    };
    const page = await open();
    await askFromMenu(page);
    await expect.poll(() => notice(page).innerText(), patient).toContain("Could not check for updates.");
    expect(await notice(page).innerText()).not.toContain("up to date");

    check = () => release;
    await notice(page).getByRole("button", { name: "Try again" }).click();
    await expect.poll(() => toast(page).count(), patient).toBe(1);
    expect(checks()).toBe(2);
    expect(await notice(page).count()).toBe(0);
  });

  test("Not now hides the offer until the next check", async () => {
    const page = await open();
    await askFromMenu(page);
    await toast(page).getByRole("button", { name: "Not now" }).click();
    expect(await toast(page).count()).toBe(0);
    await askFromMenu(page);
    await expect.poll(() => toast(page).count(), patient).toBe(1);
  });
});

describe("installing", () => {
  test("installs the update the check named, then restarts", async () => {
    const page = await open();
    await askFromMenu(page);
    await toast(page).getByRole("button", { name: "Install and restart" }).click();
    await expect.poll(() => tab!.calls("plugin:process|restart").length, patient).toBe(1);
    const commands = tab!.calls().map((call) => call.command);
    expect(commands.filter((command) => /updater|process/.test(command))).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(tab!.calls("plugin:updater|download_and_install")[0].args).toMatchObject({ rid: 7 });
  });

  test("a failed install says the old version still runs, restarts nothing, and can be tried again", async () => {
    let refuse: () => void = () => {};
    install = () =>
      new Promise((_, reject) => {
        refuse = () => reject("the signature does not match the configured key");
      });
    const page = await open();
    await askFromMenu(page);
    const button = toast(page).getByRole("button", { name: /Install and restart|Installing…/ });
    await button.click();
    await expect.poll(() => button.innerText(), patient).toBe("Installing…");
    expect(await button.isDisabled()).toBe(true);
    refuse();
    await expect
      .poll(() => toast(page).innerText(), patient)
      .toContain("The update could not be installed. Quorvel is still running the version you had.");
    expect(tab!.calls("plugin:process|restart")).toHaveLength(0);
    install = () => null;
    await toast(page).getByRole("button", { name: "Install and restart" }).click();
    await expect.poll(() => tab!.calls("plugin:process|restart").length, patient).toBe(1);
  });
});
