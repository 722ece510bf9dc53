// The workspace in Chromium against the stand-in service: remembering the selection across
// reloads, moving documents by drag and drop while refreshes are under way, a refused move,
// the Trash with Undo, and the pulses that notice changes made on another device.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { keepStatusTexts, waitFor, waitForStatusText, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [
      { name: "Essays", documents: [{ title: "On Walking", contentText: "Feet first." }] },
      {
        name: "Novel",
        documents: [
          { title: "Project Brief", contentText: "A lighthouse story." },
          { title: "Prologue", contentText: "It began at sea." },
          { title: "Interlude", contentText: "A pause." },
          {
            title: "Part One",
            nodeKind: "folder",
            children: [
              { title: "Chapter 1", contentText: "The lamp failed." },
              { title: "Chapter 2", contentText: "Dawn." },
            ],
          },
          { title: "Periods", nodeKind: "folder", systemRole: "periods" },
        ],
      },
    ],
  }),
);

async function open(options: { clock?: boolean } = {}): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    clock: options.clock,
    // Headless pages never hold the focus; the pulses ask for it.
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  await tab.page.getByRole("tree", { name: "Library" }).waitFor();
  return tab.page;
}

const editorDocument = (page: Page) => page.getByTestId("editor-slot").getAttribute("data-document-id");
const documentText = async (page: Page) =>
  (await page
    .locator("[data-writing-area]")
    .first()
    .textContent()
    .catch(() => null)) ?? "";
const listed = (page: Page) =>
  page
    .getByRole("listbox", { name: "Documents" })
    .locator("[data-testid^='document-row-'], [data-testid^='folder-row-']")
    .evaluateAll((rows) => rows.map((row) => row.getAttribute("data-testid")!.replace(/^(document|folder)-row-/, "")));
const pulses = () => rig.standIn.rest.calls.filter((call) => call.method === "GET" && /\/documents\/[^/]+\/pulse$/.test(call.path)).length;

/** The pulse count once no answer is still on its way: unchanged for a second. */
async function settledPulses(): Promise<number> {
  for (let last = -1; ;) {
    const now = pulses();
    if (now === last) return now;
    last = now;
    await new Promise((done) => setTimeout(done, 1_000));
  }
}

describe("the remembered selection", () => {
  test("a reload reopens the project, folder, document and tab", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`tree-folder-${rig.ids["Part One"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Chapter 2"]}`).click();
    await waitFor(async () => (await documentText(page)).includes("Dawn."), "the chapter's text");
    await page.reload();
    await page.getByTestId("editor-slot").waitFor();
    await waitFor(async () => (await editorDocument(page)) === rig.ids["Chapter 2"], "the restored document");
    expect(await page.getByTestId(`project-row-${rig.ids["Novel"]}`).getAttribute("aria-selected")).toBe("true");
    expect(await page.getByRole("textbox", { name: "Folder name" }).inputValue()).toBe("Part One");

    await page.getByRole("button", { name: "Periods" }).click();
    await page.getByTestId("card-panel-slot").waitFor();
    await page.reload();
    await page.getByTestId("card-panel-slot").waitFor();
    expect(await page.getByTestId("card-panel-slot").getAttribute("data-tab")).toBe("periods");
  });

  test("a saved document that was deleted falls back to the first document under the saved folder", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`tree-folder-${rig.ids["Part One"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Chapter 2"]}`).click();
    await waitFor(async () => (await editorDocument(page)) === rig.ids["Chapter 2"], "the chapter");
    const gone = await fetch(`${rig.standIn.origin}/api/v1/documents/${rig.ids["Chapter 2"]}`, {
      method: "DELETE",
      headers: { Authorization: "Bearer page-token" },
    });
    expect(gone.ok).toBe(true);
    await page.reload();
    await page.getByTestId("editor-slot").waitFor();
    await waitFor(async () => (await editorDocument(page)) === rig.ids["Chapter 1"], "the folder's first document");
    expect(await page.getByRole("textbox", { name: "Folder name" }).inputValue()).toBe("Part One");
  });
});

describe("moving documents", () => {
  test("two selected documents dragged into a folder stay there when an older refresh answers late", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Interlude"]}`).click({ modifiers: ["Control"] });
    // A refresh of the project starts, and its answer is held back until after the move.
    const loads = () => rig.standIn.rest.callsTo("GET", "/api/v1/workspace").length;
    const before = loads();
    rig.standIn.rest.fault({ method: "GET", path: "/api/v1/workspace", delayMs: 2_000 });
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await waitFor(() => loads() > before, "the held refresh");
    await page.getByTestId(`document-row-${rig.ids["Interlude"]}`).dragTo(page.getByTestId(`folder-row-${rig.ids["Part One"]}`));
    const moved = [rig.ids["Part One"], rig.ids["Chapter 1"], rig.ids["Chapter 2"], rig.ids["Prologue"], rig.ids["Interlude"]];
    await waitFor(async () => (await listed(page)).join() === moved.join(), "the moved documents in the folder");
    await waitFor(() => loads() >= before + 2, "the refresh after the move");
    // Well after the held answer has arrived, the list still shows the move.
    await new Promise((done) => setTimeout(done, 2_500));
    expect(await listed(page)).toEqual(moved);
    const inFolder = rig.standIn.rest.state.projects.flatMap((p) => p.documents).filter((d) => d.parentId === rig.ids["Part One"]);
    expect(inFolder.map((d) => d.title).sort()).toEqual(["Chapter 1", "Chapter 2", "Interlude", "Prologue"]);
  });

  test("a move the service refuses is undone by a resync and reported", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    const resyncs = () => rig.standIn.rest.callsTo("GET", "/api/v1/workspace?lean=1").length;
    const before = resyncs();
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/documents/:id/move", status: 500 });
    await keepStatusTexts(page);
    await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).dragTo(page.getByTestId(`folder-row-${rig.ids["Part One"]}`));
    await waitForStatusText(page, "Could not move documents");
    await waitFor(async () => (await listed(page))[0] === rig.ids["Prologue"], "the document back at the root");
    expect(resyncs()).toBeGreaterThan(before);
  });
});

test("a folder moved to the Trash comes back with Undo", async () => {
  const page = await open();
  await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
  const folder = page.getByTestId(`tree-folder-${rig.ids["Part One"]}`);
  await folder.hover();
  await folder.getByRole("button", { name: "Delete folder Part One" }).click();
  const notice = page.getByRole("status").filter({ hasText: '"Part One" moved to Trash' });
  await notice.waitFor();
  expect(await folder.count()).toBe(0);
  await notice.getByRole("button", { name: "Undo" }).click();
  await folder.waitFor();
  await waitFor(async () => (await listed(page)).includes(rig.ids["Chapter 1"]), "the folder's documents listed again");
});

describe("changes made elsewhere", () => {
  test("the open document changed on another device is fetched again within 15 s", async () => {
    const page = await open({ clock: true });
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).click();
    await waitFor(async () => (await documentText(page)).includes("It began at sea."), "the prologue");
    const before = rig.standIn.rest.callsTo("POST", "/api/v1/documents/content").length;
    rig.standIn.rest.writeAsAnotherDevice(rig.ids["Prologue"], { contentText: "It began on land." });
    await page.clock.runFor(15_000);
    const contentLoads = () => rig.standIn.rest.callsTo("POST", "/api/v1/documents/content").length;
    await waitFor(() => contentLoads() > before, "the content fetched again");
    await waitFor(async () => (await documentText(page)).includes("It began on land."), "the other device's text");
  });

  test("no pulses after 300 s without input; the next key press asks at once", async () => {
    const page = await open({ clock: true });
    await page.getByTestId(`document-row-${rig.ids["On Walking"]}`).click();
    await waitFor(() => pulses() > 0, "the first pulse");
    await page.clock.runFor(301_000);
    const idle = await settledPulses();
    await page.clock.runFor(120_000);
    expect(await settledPulses()).toBe(idle);
    await page.keyboard.press("Shift");
    await waitFor(() => pulses() === idle + 1, "a pulse after the key press");
  });
});

test("a document whose content does not load says so, offers no page to type on, and loads on Try again", async () => {
  const page = await open();
  await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
  await page.getByTestId(`document-row-${rig.ids["Interlude"]}`).waitFor();
  rig.standIn.rest.fault({
    method: "POST",
    path: "/api/v1/documents/content",
    status: 503,
    body: { error: "Service Unavailable" },
    times: 0,
  });
  await page.getByTestId(`document-row-${rig.ids["Interlude"]}`).click();
  const failure = page.getByTestId("content-load-error");
  await failure.waitFor();
  expect(await failure.textContent()).toContain("Could not load the document.");
  expect(await page.getByTestId("editor-slot").locator("[contenteditable='true'], textarea, .cm-editor").count()).toBe(0);
  rig.standIn.rest.clearFaults();
  await failure.getByRole("button", { name: "Try again" }).click();
  await waitFor(async () => (await documentText(page)).includes("A pause."), "the interlude after Try again");
});

describe("creating and renaming", () => {
  const creations = () =>
    rig.standIn.rest.calls.filter((call) => call.method === "POST" && /\/projects\/[^/]+\/documents$/.test(call.path));

  test("Ctrl+N and the menu's Cmd+N each create a document beside the open one and open it", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`tree-folder-${rig.ids["Part One"]}`).click();
    await page.keyboard.press("Control+n");
    await waitFor(() => creations().length === 1, "the first new document");
    // The application menu synthesises its key press with the Command key.
    await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", metaKey: true, bubbles: true })));
    await waitFor(() => creations().length === 2, "the second new document");
    expect(creations().map((call) => (call.body as { parentId: string }).parentId)).toEqual([rig.ids["Part One"], rig.ids["Part One"]]);
    const made = () =>
      rig.standIn.rest.state.projects
        .flatMap((p) => p.documents)
        .filter((d) => d.parentId === rig.ids["Part One"] && d.title === "Untitled");
    await waitFor(() => made().length === 2, "two new documents in the folder");
    await waitFor(async () => (await editorDocument(page)) === made()[1].id, "the newest document open");
    await page.keyboard.press("Alt+Control+n");
    await new Promise((done) => setTimeout(done, 300));
    expect(creations()).toHaveLength(2);
  });

  test("a project made in the dialog opens on its brief", async () => {
    const page = await open();
    await page.getByRole("button", { name: "Start a project" }).click();
    const dialog = page.getByRole("dialog");
    expect(await dialog.getByRole("button", { name: "Create project" }).isDisabled()).toBe(true);
    await dialog.getByLabel("Project name").fill("  The City Without Echoes ");
    await dialog.getByLabel("Starting brief").fill("Bells that do not ring.");
    await keepStatusTexts(page);
    await dialog.getByRole("button", { name: "Create project" }).click();
    await waitForStatusText(page, "Created project");
    const made = rig.standIn.rest.state.projects.find((p) => p.name === "The City Without Echoes");
    expect(made).toBeDefined();
    await dialog.waitFor({ state: "detached" });
    await waitFor(
      async () => (await page.getByTestId("editor-slot").getAttribute("data-editor-mode")) === "projectBrief",
      "the brief view",
    );
    expect(await page.getByTestId(`project-row-${made!.id}`).getAttribute("aria-selected")).toBe("true");
  });

  test("the folder's name field renames on Enter and restores on Escape", async () => {
    const page = await open();
    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await page.getByTestId(`tree-folder-${rig.ids["Part One"]}`).click();
    const field = page.getByRole("textbox", { name: "Folder name" });
    await field.fill("Part Two");
    await field.press("Escape");
    expect(await field.inputValue()).toBe("Part One");
    await field.fill("Book One");
    await field.press("Enter");
    await waitFor(
      () => rig.standIn.rest.state.projects.flatMap((p) => p.documents).some((d) => d.title === "Book One"),
      "the renamed folder",
    );
    expect(rig.standIn.rest.callsTo("PATCH", "/api/v1/documents/")).toHaveLength(1);
  });
});

test("a project dragged above another moves up in the Library and the service is told the order", async () => {
  const page = await open();
  await page.getByTestId(`project-row-${rig.ids["Novel"]}`).dragTo(page.getByTestId(`project-row-${rig.ids["Essays"]}`), {
    targetPosition: { x: 10, y: 2 },
  });
  await waitFor(() => rig.standIn.rest.callsTo("POST", "/api/v1/projects/reorder").length === 1, "the reorder request");
  expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/reorder")[0].body).toEqual({
    projectIds: [rig.ids["Novel"], rig.ids["Essays"]],
  });
  const rows = await page
    .locator("[data-testid^='project-row-']")
    .evaluateAll((found) => found.map((row) => row.getAttribute("data-testid")));
  expect(rows).toEqual([`project-row-${rig.ids["Novel"]}`, `project-row-${rig.ids["Essays"]}`]);
});

test("on a card tab the sidebar lists the cards, reorders them by drag and drop and deletes one at once", async () => {
  rig.reseed((rest) =>
    rest.seed({
      projects: [
        {
          name: "Chronicle",
          documents: [{ title: "Periods", nodeKind: "folder", systemRole: "periods" }],
          periods: [{ name: "The Long Winter", status: "canon" }, { name: "The Thaw" }, { name: "" }],
        },
      ],
    }),
  );
  const page = await open();
  await page.getByRole("button", { name: "Periods" }).click();
  const list = page.getByRole("listbox", { name: "Periods" });
  await list.waitFor();
  const labels = () => list.getByRole("option").evaluateAll((rows) => rows.map((row) => row.querySelector(".font-medium")!.textContent));
  expect(await labels()).toEqual(["The Long Winter", "The Thaw", "Untitled"]);
  const periodIds = rig.standIn.rest.state.projects[0].periods.map((card) => card.id as string);
  await page
    .getByTestId(`card-row-${periodIds[2]}`)
    .dragTo(page.getByTestId(`card-row-${periodIds[0]}`), { targetPosition: { x: 10, y: 2 } });
  await waitFor(() => rig.standIn.rest.callsTo("POST", "/api/v1/cards/reorder").length === 1, "the reorder request");
  expect(rig.standIn.rest.callsTo("POST", "/api/v1/cards/reorder")[0].body).toEqual({
    kind: "period",
    ids: [periodIds[2], periodIds[0], periodIds[1]],
  });
  expect(await labels()).toEqual(["Untitled", "The Long Winter", "The Thaw"]);

  const row = page.getByTestId(`card-row-${periodIds[1]}`);
  await row.hover();
  await row.getByRole("button", { name: "Delete" }).click();
  await row.waitFor({ state: "detached" });
  await waitFor(() => rig.standIn.rest.state.projects[0].periods.length === 2, "the card deleted on the service");

  await page.getByRole("button", { name: "Create period" }).click();
  await waitFor(async () => (await list.getByRole("option").count()) === 3, "the new card listed");
  expect(rig.standIn.rest.state.projects[0].periods).toHaveLength(3);
});

describe("the narrow layout", () => {
  async function openNarrow(): Promise<Page> {
    tab = await rig.open("/", {
      bridge: { serviceOrigin: rig.standIn.origin },
      beforeLoad: (page) => page.setViewportSize({ width: 390, height: 844 }),
    });
    await tab.page.getByTestId("mobile-header").waitFor();
    return tab.page;
  }
  const projectsSheet = (page: Page) => page.getByRole("dialog", { name: "Projects and documents" });
  const width = async (page: Page, name: string) => Math.round((await page.getByRole("dialog", { name }).boundingBox())!.width);

  test("the projects sheet opens a document and goes away; the desk waits in a sheet of its own", async () => {
    const page = await openNarrow();
    // Nothing of the sidebar stays in the page behind the sheet.
    expect(await page.getByRole("tree", { name: "Library" }).count()).toBe(0);
    await page.getByRole("button", { name: "Projects" }).click();
    await projectsSheet(page).getByRole("tree", { name: "Library" }).waitFor();
    expect(await width(page, "Projects and documents")).toBe(343);

    await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
    await projectsSheet(page).waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Projects" }).click();
    await page.getByTestId(`document-row-${rig.ids["Chapter 2"]}`).click();
    await projectsSheet(page).waitFor({ state: "detached" });
    await waitFor(async () => (await documentText(page)).includes("Dawn."), "the chapter's text");

    // Writing, the header gives its room to the editor's own bar, and comes back after.
    const surface = page.locator(".ProseMirror, .cm-content").locator("visible=true").first();
    await surface.click();
    await page.getByTestId("mobile-header").waitFor({ state: "hidden" });
    await surface.blur();
    await page.getByTestId("mobile-header").waitFor({ state: "visible" });

    // Ctrl-clicking adds to the selection and leaves the sheet where it is.
    await page.getByRole("button", { name: "Projects" }).click();
    await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).click({ modifiers: ["Control"] });
    await new Promise((done) => setTimeout(done, 300));
    expect(await projectsSheet(page).count()).toBe(1);
    await page.keyboard.press("Escape");
    await projectsSheet(page).waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Editorial Desk" }).click();
    const desk = page.getByRole("dialog", { name: "Editorial Desk" });
    await desk.getByTestId("editorial-desk").waitFor();
    expect(await width(page, "Editorial Desk")).toBe(351);
    expect(await page.getByTestId("editorial-desk").count()).toBe(1);
    await page.keyboard.press("Escape");
    await desk.waitFor({ state: "detached" });
  });

  test("Ctrl+N creates one document whether the sidebar's sheet is closed or open", async () => {
    const page = await openNarrow();
    const creations = () =>
      rig.standIn.rest.calls.filter((call) => call.method === "POST" && /\/projects\/[^/]+\/documents$/.test(call.path)).length;
    await waitFor(async () => (await editorDocument(page)) === rig.ids["On Walking"], "the first document");
    await page.keyboard.press("Control+n");
    await waitFor(() => creations() === 1, "the document made with the sheet closed");
    await page.getByRole("button", { name: "Projects" }).click();
    await projectsSheet(page).getByRole("tree", { name: "Library" }).waitFor();
    await page.keyboard.press("Control+n");
    await waitFor(() => creations() === 2, "the document made with the sheet open");
    await new Promise((done) => setTimeout(done, 500));
    expect(creations()).toBe(2);
  });

  test("the header's switcher opens a tab and goes home, and the theme button cycles", async () => {
    const page = await openNarrow();
    const switcher = page.getByTestId("mobile-project-switcher");
    await waitFor(async () => (await editorDocument(page)) === rig.ids["On Walking"], "the first document");
    expect(await switcher.textContent()).toBe("Project");
    await switcher.click();
    const items = () => page.getByRole("menuitem").allTextContents();
    await expect.poll(items).toEqual(["Brief", "0Characters", "0Locations", "0Periods", "0Charter", "0Sources"]);
    await page.getByRole("menuitem", { name: /Periods/ }).click();
    await waitFor(async () => (await page.getByTestId("card-panel-slot").getAttribute("data-tab")) === "periods", "the periods tab");
    expect(await switcher.textContent()).toBe("0Periods");

    await page.getByRole("menu").waitFor({ state: "detached" });
    await switcher.click();
    await expect.poll(items).toEqual(["Project", "Brief", "0Characters", "0Locations", "0Charter", "0Sources"]);
    await page.getByRole("menuitem", { name: "Project" }).click();
    await waitFor(async () => (await editorDocument(page)) === rig.ids["On Walking"], "the document again");
    expect(await switcher.textContent()).toBe("Project");

    const theme = page.getByRole("button", { name: /^Theme: / });
    const dark = () => page.evaluate(() => document.documentElement.classList.contains("dark"));
    expect(await theme.getAttribute("aria-label")).toBe("Theme: Light. Switch to Dark");
    for (const [label, isDark] of [
      ["Theme: Dark. Switch to System", true],
      ["Theme: System. Switch to Light", false],
      ["Theme: Light. Switch to Dark", false],
    ] as const) {
      await theme.click();
      await waitFor(async () => (await theme.getAttribute("aria-label")) === label, label);
      expect(await dark(), label).toBe(isDark);
    }
  });
});
