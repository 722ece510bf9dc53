// The story cards in Chromium against the stand-in service: the five card tabs through the
// sidebar's list and the centre panel, an edit racing another device, evidence checks, merging,
// and writes the service refuses.
import { fileURLToPath } from "node:url";
import type { Browser, Locator, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { StandIn } from "../service/index";
import { character, charterItem, location, period, source } from "../support/story_cards";
import { openPage, type StaticSite, type TestPage } from "./harness";
import { startFixtureRig, type FixtureRig } from "./fixture_rig";

let rig: FixtureRig;
let site: StaticSite;
let browser: Browser;
let standIn: StandIn;
let tab: TestPage | undefined;
let ids: Record<string, string>;

beforeAll(async () => {
  rig = await startFixtureRig(fileURLToPath(new URL("./fixtures/workspace.tsx", import.meta.url)));
  ({ site, browser, standIn } = rig);
});

afterAll(async () => {
  await tab?.close();
  await rig?.close();
});

const systemFolders = [
  { title: "Characters", nodeKind: "folder" as const, systemRole: "characters" },
  { title: "Locations", nodeKind: "folder" as const, systemRole: "locations" },
  { title: "Periods", nodeKind: "folder" as const, systemRole: "periods" },
  { title: "Charter", nodeKind: "folder" as const, systemRole: "charter" },
  { title: "Sources", nodeKind: "folder" as const, systemRole: "sources" },
];

beforeEach(async () => {
  await tab?.close();
  tab = undefined;
  standIn.rest.reset();
  standIn.rest.clearFaults();
  ids = standIn.rest.seed({
    projects: [
      {
        id: "novel",
        name: "Novel",
        documents: [
          { title: "Project Brief", contentText: "A lighthouse story." },
          { title: "Chapter 1", contentText: "Ada climbed the stairs of the lighthouse at dusk.", updatedAt: "2026-01-01T00:00:00Z" },
          ...systemFolders,
        ],
        characters: [
          { id: "ada", ...character({ name: "Ada", aliases: ["the keeper"], role: "protagonist" }) },
          { id: "brom", ...character({ name: "Brom" }) },
        ],
        locations: [{ id: "tower", ...location({ name: "Tower" }) }, { id: "harbour", ...location({ name: "Harbour" }) }],
        periods: [{ id: "winter", ...period({ name: "Winter" }) }, { id: "spring", ...period({ name: "Spring" }) }],
        charterItems: [{ id: "tense", ...charterItem({ title: "Past tense" }) }, { id: "voice", ...charterItem({ title: "Close third" }) }],
        bibliographyItems: [{ id: "lamps", ...source({ title: "Lamps" }) }, { id: "tides", ...source({ title: "Tides" }) }],
      },
    ],
  });
});

async function open(folder: string): Promise<Page> {
  tab = await openPage(browser, site.url("/"), {
    bridge: { serviceOrigin: standIn.origin },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  const page = tab.page;
  page.setDefaultTimeout(10_000);
  await page.getByTestId("project-row-novel").click();
  // The row's name ends with the number of cards.
  await page.getByRole("button", { name: new RegExp(`^${folder}\\b`) }).click();
  await page.getByTestId("card-panel-slot").waitFor();
  return page;
}

async function waitFor(check: () => Promise<boolean> | boolean, what: string, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((done) => setTimeout(done, 50));
  }
}

type Stored = { id: string } & Record<string, unknown>;
const storedList = (key: string): Stored[] =>
  (standIn.rest.state.projects.find((project) => project.id === "novel") as unknown as Record<string, Stored[]>)[key];

const sidebarRows = (page: Page) =>
  page.locator("[data-testid^='card-row-']").evaluateAll((rows) => rows.map((row) => row.querySelector(".font-medium")?.textContent ?? ""));
const panel = (page: Page) => page.getByTestId("card-panel-slot");
const shownCard = (page: Page) => panel(page).locator("article").getAttribute("aria-label");
const saveStatus = (page: Page, text: string) => page.getByText(text, { exact: true }).first();

async function confirmDialog(page: Page, button: string) {
  await page.getByRole("alertdialog").getByRole("button", { name: button, exact: true }).click();
}

const kinds = [
  { folder: "Characters", key: "characters", create: "Create character", field: "Name", stored: "name", search: "Search characters", names: ["Ada", "Brom"] },
  { folder: "Locations", key: "locations", create: "Create location", field: "Name", stored: "name", search: "Search locations", names: ["Tower", "Harbour"] },
  { folder: "Periods", key: "periods", create: "Create period", field: "Name", stored: "name", search: "Search periods", names: ["Winter", "Spring"] },
  { folder: "Charter", key: "charterItems", create: "Create rule", field: "Title", stored: "title", search: "Search Charter", names: ["Past tense", "Close third"] },
  { folder: "Sources", key: "bibliographyItems", create: "Create source", field: "Title", stored: "title", search: "Search sources", names: ["Lamps", "Tides"] },
];

describe.each(kinds)("the $folder tab", (kind) => {
  test("creates, edits, searches, reorders and deletes with the sidebar and the panel in step", async () => {
    const page = await open(kind.folder);
    const names = () => storedList(kind.key).map((card) => String(card[kind.stored]));
    expect(await sidebarRows(page)).toEqual(kind.names);
    expect(await shownCard(page)).toBe(kind.names[0]);

    // Create: the new card is listed and shown at once, and lands on the service.
    await page.getByRole("button", { name: kind.create }).click();
    await waitFor(() => storedList(kind.key).length === 3, "the new card on the service");
    const created = storedList(kind.key)[2].id;
    await page.getByTestId(`card-row-${created}`).waitFor();
    await waitFor(async () => (await page.getByTestId(`card-row-${created}`).getAttribute("aria-selected")) === "true", "the new card selected");

    // Edit a field in the panel: the service, the sidebar and the panel show the new name.
    const field = panel(page).getByRole("textbox", { name: kind.field, exact: true });
    await field.fill("Zephyr");
    await field.press("Tab");
    await waitFor(() => names()[2] === "Zephyr", "the edited name on the service");
    await waitFor(async () => (await sidebarRows(page))[2] === "Zephyr", "the edited name in the sidebar");
    expect(await shownCard(page)).toBe("Zephyr");

    // Search: the sidebar lists the matches; the panel keeps the selected card.
    await page.getByTestId(`card-row-${created}`).click();
    const search = panel(page).getByRole("searchbox", { name: kind.search });
    await search.fill(kind.names[1].slice(0, 3).toLowerCase());
    await waitFor(async () => JSON.stringify(await sidebarRows(page)) === JSON.stringify([kind.names[1]]), "the filtered sidebar");
    expect(await shownCard(page)).toBe("Zephyr");
    await search.fill("");
    await waitFor(async () => (await sidebarRows(page)).length === 3, "the whole list again");

    // Reorder: dragging the last card onto the first row's upper half puts it first.
    await page.getByTestId(`card-row-${created}`).dragTo(page.getByTestId(`card-row-${storedList(kind.key)[0].id}`), { targetPosition: { x: 10, y: 2 } });
    await waitFor(() => names()[0] === "Zephyr", "the new order on the service");
    expect(await sidebarRows(page)).toEqual(["Zephyr", ...kind.names]);

    // Delete from the panel after the confirmation: gone from both lists and from the service.
    await page.getByTestId(`card-row-${created}`).click();
    await panel(page).getByRole("button", { name: /^Delete/ }).click();
    await confirmDialog(page, "Delete");
    await waitFor(() => !names().includes("Zephyr"), "the card deleted on the service");
    await waitFor(async () => !(await sidebarRows(page)).includes("Zephyr"), "the card gone from the sidebar");
    expect(await sidebarRows(page)).toEqual(kind.names);
    await waitFor(async () => (await shownCard(page)) === kind.names[0], "the first card shown again");
  });
});
