// The story cards in Chromium against the stand-in service: the five card tabs through the
// sidebar's list and the centre panel, an edit racing another device, evidence checks, merging,
// and writes the service refuses.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { character, charterItem, location, period, source } from "../support/story_cards";
import { waitFor, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    // A user with settings on the service: a first settings document would report "Saved settings"
    // over the save status that these tests read.
    settings: { version: 1 },
    projects: [
      {
        id: "novel",
        name: "Novel",
        documents: [
          { title: "Project Brief", contentText: "A lighthouse story." },
          {
            id: "ch1",
            title: "Chapter 1",
            contentText: "Ada climbed the stairs of the lighthouse at dusk.",
            updatedAt: "2026-01-01T00:00:00Z",
          },
          ...systemFolders,
        ],
        characters: [
          {
            id: "ada",
            ...character({
              name: "Ada",
              aliases: ["the keeper"],
              role: "protagonist",
              evidence: [
                { id: "found", excerpt: "climbed the stairs", documentId: "ch1", source: "scan", createdAt: "2026-01-01T00:00:00Z" },
                { id: "gone", excerpt: "sailed to the mainland", documentId: "ch1", source: "scan", createdAt: "2026-01-01T00:00:00Z" },
                "She kept the lamp / or so? they say",
              ],
            }),
          },
          { id: "brom", ...character({ name: "Brom" }) },
        ],
        locations: [
          { id: "tower", ...location({ name: "Tower" }) },
          { id: "harbour", ...location({ name: "Harbour" }) },
        ],
        periods: [
          { id: "winter", ...period({ name: "Winter" }) },
          { id: "spring", ...period({ name: "Spring" }) },
        ],
        charterItems: [
          { id: "tense", ...charterItem({ title: "Past tense" }) },
          { id: "voice", ...charterItem({ title: "Close third" }) },
        ],
        bibliographyItems: [
          { id: "lamps", ...source({ title: "Lamps" }) },
          { id: "tides", ...source({ title: "Tides" }) },
        ],
      },
    ],
  }),
);

const systemFolders = [
  { title: "Characters", nodeKind: "folder" as const, systemRole: "characters" },
  { title: "Locations", nodeKind: "folder" as const, systemRole: "locations" },
  { title: "Periods", nodeKind: "folder" as const, systemRole: "periods" },
  { title: "Charter", nodeKind: "folder" as const, systemRole: "charter" },
  { title: "Sources", nodeKind: "folder" as const, systemRole: "sources" },
];

async function open(folder: string): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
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

type Stored = { id: string } & Record<string, unknown>;
const storedList = (key: string): Stored[] =>
  (rig.standIn.rest.state.projects.find((project) => project.id === "novel") as unknown as Record<string, Stored[]>)[key];

const sidebarRows = (page: Page) =>
  page.locator("[data-testid^='card-row-']").evaluateAll((rows) => rows.map((row) => row.querySelector(".font-medium")?.textContent ?? ""));
const panel = (page: Page) => page.getByTestId("card-panel-slot");
const shownCard = (page: Page) => panel(page).locator("article").getAttribute("aria-label");
const saveStatus = (page: Page, text: string) => page.getByText(text, { exact: true }).first();

async function confirmDialog(page: Page, button: string) {
  await page.getByRole("alertdialog").getByRole("button", { name: button, exact: true }).click();
}

const kinds = [
  {
    folder: "Characters",
    key: "characters",
    create: "Create character",
    field: "Name",
    stored: "name",
    search: "Search characters",
    names: ["Ada", "Brom"],
  },
  {
    folder: "Locations",
    key: "locations",
    create: "Create location",
    field: "Name",
    stored: "name",
    search: "Search locations",
    names: ["Tower", "Harbour"],
  },
  {
    folder: "Periods",
    key: "periods",
    create: "Create period",
    field: "Name",
    stored: "name",
    search: "Search periods",
    names: ["Winter", "Spring"],
  },
  {
    folder: "Charter",
    key: "charterItems",
    create: "Create rule",
    field: "Title",
    stored: "title",
    search: "Search Charter",
    names: ["Past tense", "Close third"],
  },
  {
    folder: "Sources",
    key: "bibliographyItems",
    create: "Create source",
    field: "Title",
    stored: "title",
    search: "Search sources",
    names: ["Lamps", "Tides"],
  },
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
    await waitFor(
      async () => (await page.getByTestId(`card-row-${created}`).getAttribute("aria-selected")) === "true",
      "the new card selected",
    );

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
    await page
      .getByTestId(`card-row-${created}`)
      .dragTo(page.getByTestId(`card-row-${storedList(kind.key)[0].id}`), { targetPosition: { x: 10, y: 2 } });
    await waitFor(() => names()[0] === "Zephyr", "the new order on the service");
    expect(await sidebarRows(page)).toEqual(["Zephyr", ...kind.names]);

    // Delete from the panel after the confirmation: gone from both lists and from the service.
    await page.getByTestId(`card-row-${created}`).click();
    await panel(page)
      .getByRole("button", { name: /^Delete/ })
      .click();
    await confirmDialog(page, "Delete");
    await waitFor(() => !names().includes("Zephyr"), "the card deleted on the service");
    await waitFor(async () => !(await sidebarRows(page)).includes("Zephyr"), "the card gone from the sidebar");
    expect(await sidebarRows(page)).toEqual(kind.names);
    await waitFor(async () => (await shownCard(page)) === kind.names[0], "the first card shown again");
  });
});

const callsTo = (method: string, prefix: string) => rig.standIn.rest.callsTo(method, prefix);

async function patchAsAnotherDevice(path: string, body: Record<string, unknown>) {
  const answer = await fetch(`${rig.standIn.origin}${path}`, {
    method: "PATCH",
    headers: { Authorization: "Bearer page-token", "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  expect(answer.ok).toBe(true);
}

test("edits made while this card's save is in flight, here and on another device, all survive", async () => {
  const page = await open("Characters");
  const ada = () => storedList("characters").find((card) => card.id === "ada")!;
  rig.standIn.rest.fault({ method: "PATCH", path: "/api/v1/characters/:id", delayMs: 1_500 });
  const name = panel(page).getByRole("textbox", { name: "Name", exact: true });
  await name.fill("Ada Keeper");
  await name.press("Tab");
  await waitFor(() => callsTo("PATCH", "/api/v1/characters/ada").length === 1, "the name's save sent");
  // While the name's save waits on the service: another device writes the function, and this
  // card saves its characteristics.
  await patchAsAnotherDevice("/api/v1/characters/ada", { summary: "Keeps the lamp." });
  const traits = panel(page).getByRole("textbox", { name: "Characteristics" });
  await traits.fill("Tall, patient.");
  await traits.press("Tab");
  await waitFor(() => ada().name === "Ada Keeper" && ada().characteristics === "Tall, patient.", "both of this card's edits");
  expect(ada().summary).toBe("Keeps the lamp.");
  expect(ada().role).toBe("protagonist");
  expect(JSON.parse(String(ada().aliasesJson))).toEqual(["the keeper"]);
  await waitFor(
    async () => (await panel(page).getByRole("textbox", { name: "Function" }).inputValue()) === "Keeps the lamp.",
    "the other device's edit shown",
  );
});

describe("evidence", () => {
  const evidenceOf = () =>
    JSON.parse(String(storedList("characters").find((card) => card.id === "ada")!.evidenceJson)) as (
      { id: string; status?: string } | string
    )[];
  const statusOf = (id: string) =>
    evidenceOf().find((item) => typeof item !== "string" && item.id === id) as { status?: string } | undefined;

  test("a passage the document holds is verified in the editor; one it lost is marked missing", async () => {
    const page = await open("Characters");
    await panel(page).getByRole("button", { name: "Evidence (3)" }).click();
    await panel(page)
      .getByRole("button", { name: /climbed the stairs/ })
      .click();
    await waitFor(
      async () => (await page.getByTestId("editor-slot").getAttribute("data-document-id")) === "ch1",
      "the chapter open in the editor",
    );
    await waitFor(() => statusOf("found")?.status === "verified", "the found passage verified");
    await waitFor(
      async () => (await page.evaluate(() => window.getSelection()?.toString() ?? "")).includes("climbed the stairs"),
      "the passage selected",
    );

    await page.getByRole("button", { name: /^Characters\b/ }).click();
    await panel(page)
      .getByRole("button", { name: /sailed to the mainland/ })
      .click();
    await waitFor(() => statusOf("gone")?.status === "missing", "the lost passage marked missing");
    // Back on the card, whose list stays open for the missing passage.
    const missing = panel(page).getByRole("button", { name: /sailed to the mainland/ });
    await missing.getByText("Missing", { exact: true }).waitFor();
    await saveStatus(page, "Evidence marked missing").waitFor();
  });

  test("a legacy passage is removed by its id, sent as one path segment", async () => {
    const page = await open("Characters");
    await panel(page).getByRole("button", { name: "Evidence (3)" }).click();
    const legacy = panel(page).locator("li").filter({ hasText: "She kept the lamp" });
    expect(await legacy.getByRole("button", { name: /She kept the lamp/ }).isDisabled()).toBe(true);
    await legacy.getByText("Legacy evidence").waitFor();
    await legacy.getByText("Needs check").waitFor();
    await legacy.getByRole("button", { name: "Remove evidence" }).click();
    await waitFor(() => evidenceOf().length === 2, "the legacy passage removed");
    expect(callsTo("DELETE", "/api/v1/characters/ada/evidence/").map((call) => call.path)).toEqual([
      `/api/v1/characters/ada/evidence/${encodeURIComponent("legacy:She kept the lamp / or so? they say")}`,
    ]);
    await panel(page).getByRole("button", { name: "Evidence (2)" }).waitFor();
  });

  test("a duplicate merged into the card on screen is gone and the card stays", async () => {
    const page = await open("Characters");
    const merge = panel(page).getByRole("combobox", { name: "Merge duplicate" });
    await merge.focus();
    await merge.selectOption({ label: "Brom" });
    await panel(page).getByRole("button", { name: "Merge", exact: true }).click();
    await page.getByRole("alertdialog").getByText('Merge "Brom" into "Ada"?').waitFor();
    await confirmDialog(page, "Merge");
    await waitFor(() => storedList("characters").length === 1, "the duplicate deleted");
    expect(JSON.parse(String(storedList("characters")[0].aliasesJson))).toEqual(["the keeper", "Brom"]);
    await waitFor(async () => (await sidebarRows(page)).join() === "Ada", "the sidebar without the duplicate");
    expect(await shownCard(page)).toBe("Ada");
    // With no other character left there is nothing to merge.
    await waitFor(async () => (await merge.count()) === 0, "the merge block gone");
  });
});

describe("refused writes", () => {
  const refusals = [
    { folder: "Sources", route: "/api/v1/bibliography/:id", field: "Title", loaded: "Lamps", error: "Could not save source" },
    { folder: "Characters", route: "/api/v1/characters/:id", field: "Name", loaded: "Ada", error: "Could not save character" },
    { folder: "Charter", route: "/api/v1/charter/:id", field: "Title", loaded: "Past tense", error: "Could not save Charter item" },
    { folder: "Locations", route: "/api/v1/locations/:id", field: "Name", loaded: "Tower", error: "Could not save location" },
  ];
  test.each(refusals)(
    "a refused $folder save reports its error and shows the card as loaded",
    async ({ folder, route, field, loaded, error }) => {
      const page = await open(folder);
      rig.standIn.rest.fault({ method: "PATCH", path: route, status: 500 });
      const input = panel(page).getByRole("textbox", { name: field, exact: true });
      await input.fill("Broken");
      await input.press("Tab");
      await saveStatus(page, error).waitFor();
      await waitFor(
        async () => (await panel(page).getByRole("textbox", { name: field, exact: true }).inputValue()) === loaded,
        "the loaded value back",
      );
    },
  );

  test("a refused choice puts the select back", async () => {
    const page = await open("Charter");
    rig.standIn.rest.fault({ method: "PATCH", path: "/api/v1/charter/:id", status: 500 });
    const state = panel(page).getByRole("combobox", { name: "State" });
    await state.selectOption("accepted");
    await saveStatus(page, "Could not save Charter item").waitFor();
    await waitFor(async () => (await state.inputValue()) === "open", "the loaded state back");
    expect(storedList("charterItems")[0].state).toBe("open");
  });

  test("a refused delete brings the card back", async () => {
    const page = await open("Sources");
    rig.standIn.rest.fault({ method: "DELETE", path: "/api/v1/bibliography/:id", status: 500 });
    await panel(page).getByRole("button", { name: "Delete Lamps" }).click();
    await confirmDialog(page, "Delete");
    await saveStatus(page, "Could not delete source").waitFor();
    await waitFor(async () => (await sidebarRows(page)).join() === "Lamps,Tides", "the card listed again");
    expect(await shownCard(page)).toBe("Lamps");
  });
});

test("a long cast scrolled to its end shows and opens its last card", async () => {
  rig.standIn.rest.seed({
    projects: [
      {
        id: "crowd",
        name: "Crowd",
        documents: [{ title: "Characters", nodeKind: "folder", systemRole: "characters" }],
        characters: Array.from({ length: 300 }, (_, i) => ({ id: `c${i}`, ...character({ name: `Sailor ${i}` }) })),
      },
    ],
  });
  tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin } });
  const page = tab.page;
  await page.getByTestId("project-row-crowd").click();
  await page.getByRole("button", { name: /^Characters\b/ }).click();
  const list = page.getByRole("listbox", { name: "Characters" });
  await list.evaluate((element) => {
    let pane = element.parentElement;
    while (pane && getComputedStyle(pane).overflowY !== "auto") pane = pane.parentElement;
    pane!.scrollTop = pane!.scrollHeight;
  });
  const last = page.getByTestId("card-row-c299");
  await last.waitFor();
  expect(await last.getAttribute("aria-posinset")).toBe("300");
  await last.click();
  await waitFor(async () => (await shownCard(page)) === "Sailor 299", "the last card in the panel");
});
