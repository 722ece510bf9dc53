// The top bar's pill in Chromium against the stand-in service: an outside assistant that reads
// the open document through the connector shows up within a pulse, goes after five minutes or a
// click, and comes back for a later read.
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] }),
);

const pill = (page: Page) => page.getByTestId("connector-activity-pill");
const pageNow = (page: Page) => page.evaluate(() => new Date().toISOString());

test("a connector read shows the pill until five minutes pass, a click hides it, and a later read shows it again", async () => {
  const tab: TestPage = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    clock: true,
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  try {
    const { page } = tab;
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).click();
    await page.getByText("It began at sea.").first().waitFor();
    expect(await pill(page).count()).toBe(0);

    rig.standIn.rest.readAsConnector(rig.ids["Prologue"], "Claude", await pageNow(page));
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("Claude is working here");
    expect(await pill(page).getAttribute("title")).toContain("Nothing is locked");

    // Past the five minutes, the next tick of the pill's clock hides it.
    await page.mouse.move(5, 5);
    await page.clock.runFor(5 * 60_000 + 30_000);
    await expect.poll(() => pill(page).count()).toBe(0);

    rig.standIn.rest.readAsConnector(rig.ids["Prologue"], null, await pageNow(page));
    await page.keyboard.press("Shift");
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("An assistant is working here");
    await pill(page).click();
    await expect.poll(() => pill(page).count()).toBe(0);

    rig.standIn.rest.readAsConnector(rig.ids["Prologue"], "Claude", await pageNow(page));
    await page.clock.runFor(15_000);
    await expect.poll(() => pill(page).textContent()).toBe("Claude is working here");
  } finally {
    await tab.close();
  }
});
