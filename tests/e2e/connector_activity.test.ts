// The top bar's pill in Chromium against the stand-in service: an outside assistant that reads
// the open document through the connector shows up within a pulse, goes after five minutes or a
// click, and comes back for a later read.
import { fileURLToPath } from "node:url";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import type { StandIn } from "../service/index";
import { openPage, type StaticSite, type TestPage } from "./harness";
import { startFixtureRig, type FixtureRig } from "./fixture_rig";

let rig: FixtureRig;
let site: StaticSite;
let browser: Browser;
let standIn: StandIn;

beforeAll(async () => {
  rig = await startFixtureRig(fileURLToPath(new URL("./fixtures/workspace.tsx", import.meta.url)));
  ({ site, browser, standIn } = rig);
});

afterAll(async () => {
  await rig?.close();
});

const pill = (page: Page) => page.getByTestId("connector-activity-pill");
const pageNow = (page: Page) => page.evaluate(() => new Date().toISOString());

test("a connector read shows the pill until five minutes pass, a click hides it, and a later read shows it again", async () => {
  standIn.rest.reset();
  const ids = standIn.rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] });
  const tab: TestPage = await openPage(browser, site.url("/"), {
    bridge: { serviceOrigin: standIn.origin },
    clock: true,
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  try {
    const { page } = tab;
    await page.getByTestId(`project-row-${ids["Novel"]}`).click();
    await page.getByTestId(`document-row-${ids["Prologue"]}`).click();
    await page.getByText("It began at sea.").first().waitFor();
    expect(await pill(page).count()).toBe(0);

    standIn.rest.readAsConnector(ids["Prologue"], "Claude", await pageNow(page));
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("Claude is working here");
    expect(await pill(page).getAttribute("title")).toContain("Nothing is locked");

    // Past the five minutes, the next tick of the pill's clock hides it.
    await page.mouse.move(5, 5);
    await page.clock.runFor(5 * 60_000 + 30_000);
    await expect.poll(() => pill(page).count()).toBe(0);

    standIn.rest.readAsConnector(ids["Prologue"], null, await pageNow(page));
    await page.keyboard.press("Shift");
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("An assistant is working here");
    await pill(page).click();
    await expect.poll(() => pill(page).count()).toBe(0);

    standIn.rest.readAsConnector(ids["Prologue"], "Claude", await pageNow(page));
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("Claude is working here");
  } finally {
    await tab.close();
  }
});
