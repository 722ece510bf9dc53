// The editorial desk in Chromium against the stand-in service: status and kind, the project's
// checklist, notes with their passage, the synopsis and the scan summary, and writing goals;
// with the writes the service refuses.
import type { Locator, Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import { character, location } from "../support/story_cards";
import { keepStatusTexts, waitFor, waitForStatusText, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const chapterText = "The lamp had not failed in forty years. That night it did.";
const scan = (overrides: Record<string, unknown> = {}) => ({
  contentKind: "mixed",
  synopsis: "A keeper loses the light.",
  fictionJson: JSON.stringify({ characters: ["Ada"], period: null, locations: [] }),
  nonfictionJson: JSON.stringify({ thematicArea: "Solitude", coreTheme: null }),
  evidenceJson: JSON.stringify(["one", "two", "three", "four", "five", "six", "seven"]),
  createdAt: "2026-01-02T00:00:00.000Z",
  ...overrides,
});

const rig = fixtureRigForSuite("workspace.tsx", (rest) => {
  rest.seed({
    projects: [
      {
        id: "novel",
        name: "Novel",
        documents: [
          { id: "brief", title: "Project Brief", contentText: "A lighthouse story." },
          {
            id: "part",
            title: "Part One",
            nodeKind: "folder",
            children: [
              { id: "ch1", title: "Chapter 1", contentText: chapterText, scanState: "outdated", intakes: [scan()] },
              { id: "ch2", title: "Chapter 2", contentText: "Ada waited." },
              { id: "ch3", title: "Chapter 3", contentText: "Morning came.", status: "canon" },
            ],
          },
        ],
        characters: [
          { id: "ada", ...character({ name: "Ada", summary: "The keeper." }), sourceDocumentsJson: JSON.stringify(["ch1"]) },
          { id: "brom", ...character({ name: "Brom" }), sourceDocumentsJson: JSON.stringify(["ch2"]) },
        ],
        // A card the document names but the project no longer has is simply not listed.
        locations: [{ id: "tower", ...location({ name: "Tower" }), sourceDocumentsJson: "not json" }],
        checklistItems: [
          { id: "k-open", documentId: "ch2", title: "Check the tide tables", description: "", category: "source", state: "open" },
          { id: "k-sketch", documentId: "sketch", title: "Name the keeper", description: "", category: "decision", state: "open" },
          { id: "k-done", documentId: null, title: "Pick a title", description: "", category: "style", state: "resolved" },
        ],
        annotations: [
          { id: "n1", documentId: "ch1", rangeFrom: 1, rangeTo: 9, quote: "That night it did.", body: "Too abrupt?", state: "open" },
          { id: "n2", documentId: "ch1", rangeFrom: 1, rangeTo: 9, quote: "", body: "Fixed already", state: "resolved" },
        ],
      },
    ],
  });
  // A checklist item linked to a document titled "Story Sketch" (a brief of older projects).
  const novel = rest.state.projects[0];
  novel.documents.push({ ...novel.documents[0], id: "sketch", title: "Story Sketch", parentId: null, sortOrder: 99 });
});

async function openDesk(documentId = "ch1"): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  const page = tab.page;
  page.setDefaultTimeout(10_000);
  await page.getByTestId("project-row-novel").click();
  await page.getByTestId(`document-row-${documentId}`).click();
  await desk(page).getByText("Editorial Desk", { exact: true }).waitFor();
  await keepStatusTexts(page);
  return page;
}

const desk = (page: Page) => page.getByTestId("editorial-desk");
const row = (page: Page, name: string) => desk(page).getByTestId(`desk-row-${name}`);
const back = (page: Page) => desk(page).getByRole("button", { name: /^(Editorial Desk|Project Brief|Checklist)$/ });

const stored = () => rig.standIn.rest.state.projects[0];
const checklist = (id: string) => stored().checklistItems.find((item) => item.id === id);
const saveStatus = (page: Page) => page.getByRole("status").first();
const text = (locator: Locator) => locator.innerText();

describe("status and kind", () => {
  test("a document's status is written, shown at once and kept after the reload", async () => {
    const page = await openDesk();
    expect(await text(row(page, "status"))).toContain("Draft");
    expect(await text(row(page, "status"))).toContain("Scan out of date");
    await row(page, "status").click();
    await desk(page).getByRole("combobox", { name: "Status" }).selectOption("material");
    await desk(page)
      .getByText(/Material stays out of the manuscript export/)
      .waitFor();
    await waitFor(() => stored().documents.find((d) => d.id === "ch1")?.status === "material", "the status on the service");
    await back(page).click();
    await waitFor(async () => (await text(row(page, "status"))).includes("Material"), "the new status in the index");
  });

  test("three documents of mixed status take one status together and show it at once", async () => {
    const page = await openDesk();
    await page.getByTestId("document-row-ch2").click({ modifiers: ["Control"] });
    await page.getByTestId("document-row-ch3").click({ modifiers: ["Control"] });
    await waitFor(async () => (await text(row(page, "status"))).includes("Mixed"), "the mixed selection");
    for (const [name, asks] of [
      ["notes", "Select one document to view notes"],
      ["summary", "Select one document to see its summary"],
      ["goal", "Select one document to edit its goal"],
    ]) {
      expect(await text(row(page, name))).toContain(asks);
      expect(await row(page, name).getAttribute("aria-disabled")).toBe("true");
    }
    await row(page, "status").click();
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/documents/status", delayMs: 800 });
    await desk(page).getByRole("combobox", { name: "Status of 3 documents" }).selectOption("canon");
    await back(page).click();
    // Shown before the service answers, and still so once the reload carries it.
    expect(await text(row(page, "status"))).toContain("Canon");
    await waitFor(() => stored().documents.filter((d) => d.status === "canon").length === 3, "all three canon");
    await waitForStatusText(page, "Saved status");
    expect(await text(row(page, "status"))).toContain("Canon");
  });

  test("the project kind and the brief's status are set from the brief's desk", async () => {
    const page = await openDesk();
    await page
      .getByRole("button", { name: /^Brief/ })
      .first()
      .click();
    await row(page, "kind").waitFor();
    expect(await text(row(page, "kind"))).toContain("Fiction");
    // The brief's desk has no stats row.
    expect(await row(page, "stats").count()).toBe(0);
    await row(page, "kind").click();
    await desk(page).getByRole("combobox", { name: "Kind" }).selectOption("nonfiction");
    await waitFor(() => stored().kind === "nonfiction", "the kind on the service");
    await desk(page).getByRole("combobox", { name: "Status" }).selectOption("canon");
    await desk(page)
      .getByText(/^Settled direction/)
      .waitFor();
    await waitFor(() => stored().documents.find((d) => d.id === "brief")?.status === "canon", "the brief final");
    await waitForStatusText(page, "Saved project kind");
  });

  test("a refused kind change goes back to the stored kind and says so", async () => {
    const page = await openDesk();
    await page
      .getByRole("button", { name: /^Brief/ })
      .first()
      .click();
    await row(page, "kind").click();
    rig.standIn.rest.fault({ method: "PATCH", path: "/api/v1/projects/:id", status: 500 });
    const kind = desk(page).getByRole("combobox", { name: "Kind" });
    await kind.selectOption("game");
    await waitForStatusText(page, "Could not change project kind");
    await waitFor(async () => (await kind.inputValue()) === "fiction", "the stored kind shown again");
  });
});

describe("checklist", () => {
  test("lists every document's items, adds one for the open document, ticks and removes it", async () => {
    const page = await openDesk();
    expect(await text(row(page, "checklist"))).toContain("2 open");
    await row(page, "checklist").click();
    expect(await text(desk(page).getByTestId("checklist-heading"))).toBe("2 open items");
    expect(await text(desk(page).getByTestId("checklist-row-k-open"))).toContain("Sources · Chapter 2");
    expect(await text(desk(page).getByTestId("checklist-row-k-sketch"))).toContain("Project Brief");
    // The closed item waits behind its toggle.
    expect(await desk(page).getByTestId("checklist-row-k-done").count()).toBe(0);
    await desk(page).getByRole("button", { name: "1 done · show" }).click();
    expect(await text(desk(page).getByTestId("checklist-row-k-done"))).toContain("Resolved · Style · Project-level");

    await desk(page).getByRole("button", { name: "Add", exact: true }).first().click();
    const title = desk(page).getByRole("textbox", { name: "What to check…" });
    await title.fill("  Does the lamp fail twice?  ");
    await title.press("Enter");
    await waitFor(() => stored().checklistItems.length === 4, "the new item on the service");
    const made = stored().checklistItems[3];
    expect(made).toMatchObject({ documentId: "ch1", title: "Does the lamp fail twice?", category: "risk", state: "open" });
    await desk(page).getByTestId(`checklist-row-${made.id}`).waitFor();
    expect(await text(desk(page).getByTestId("checklist-heading"))).toBe("3 open items");

    // Ticking it moves it among the done ones.
    await desk(page).getByTestId(`checklist-row-${made.id}`).click();
    await desk(page).getByRole("combobox", { name: "State" }).selectOption("resolved");
    await waitFor(() => checklist(made.id)?.state === "resolved", "the item resolved");
    await back(page).click();
    await desk(page).getByRole("button", { name: "2 done · show" }).click();
    expect(await text(desk(page).getByTestId("checklist-heading"))).toBe("2 open items");

    await desk(page).getByTestId(`checklist-row-${made.id}`).click();
    await desk(page).getByRole("button", { name: "Delete checklist item" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete", exact: true }).click();
    await waitFor(() => !checklist(made.id), "the item deleted");
    await waitForStatusText(page, "Deleted checklist item");
  });

  test("an edit sends only the changed field, so another device's edit of another field stays", async () => {
    const page = await openDesk();
    await row(page, "checklist").click();
    await desk(page).getByTestId("checklist-row-k-open").click();
    // Another device changes the note after this desk loaded the item.
    checklist("k-open")!.description = "From the almanac";
    await desk(page).getByRole("combobox", { name: "Category" }).selectOption("continuity");
    await waitFor(() => checklist("k-open")?.category === "continuity", "the category on the service");
    const patches = rig.standIn.rest.callsTo("PATCH", "/api/v1/checklist/k-open");
    expect(patches.map((call) => call.body)).toEqual([{ category: "continuity" }]);
    expect(checklist("k-open")?.description).toBe("From the almanac");

    // A title of blanks keeps the stored title and sends nothing.
    const title = desk(page).getByRole("textbox", { name: "Title" });
    await title.fill("   ");
    await title.blur();
    expect(await title.inputValue()).toBe("Check the tide tables");
    expect(rig.standIn.rest.callsTo("PATCH", "/api/v1/checklist/k-open")).toHaveLength(1);
  });

  test("a refused item edit reports the error and shows the item as loaded", async () => {
    const page = await openDesk();
    await row(page, "checklist").click();
    await desk(page).getByTestId("checklist-row-k-open").click();
    rig.standIn.rest.fault({ method: "PATCH", path: "/api/v1/checklist/:id", status: 500, times: 0 });
    const title = desk(page).getByRole("textbox", { name: "Title" });
    await title.fill("A title the service refuses");
    await title.blur();
    await waitForStatusText(page, "Could not save checklist item");
    await waitFor(async () => (await title.inputValue()) === "Check the tide tables", "the stored title back");
    const state = desk(page).getByRole("combobox", { name: "State" });
    await state.selectOption("accepted");
    await waitFor(async () => (await state.inputValue()) === "open", "the stored state back");
    expect(checklist("k-open")).toMatchObject({ title: "Check the tide tables", state: "open" });
  });
});

describe("notes", () => {
  test("counts the open notes, opens a note's passage in the editor and changes its state", async () => {
    const page = await openDesk();
    expect(await text(row(page, "notes"))).toContain("1 open");
    await row(page, "notes").click();
    expect(await text(desk(page).getByTestId("notes-heading"))).toBe("1 open note");
    await desk(page).getByRole("button", { name: "\u201cThat night it did.\u201d" }).click();
    // The editor reveals the passage: the quoted words end up selected.
    await waitFor(
      async () => (await page.evaluate(() => window.getSelection()?.toString() ?? "")) === "That night it did.",
      "the passage selected",
    );
    await desk(page).getByTestId("note-n1").getByRole("combobox", { name: "State" }).selectOption("resolved");
    await waitFor(() => stored().annotations.find((note) => note.id === "n1")?.state === "resolved", "the note resolved");
    await waitFor(async () => (await text(desk(page).getByTestId("notes-heading"))) === "0 open notes", "no open note left");
    await desk(page).getByTestId("note-n2").getByRole("button", { name: "Delete note" }).click();
    await waitFor(() => stored().annotations.length === 1, "the note deleted");
  });
});

describe("summary", () => {
  test("shows the scan's synopsis and findings, takes a correction and goes back to the scan's when cleared", async () => {
    const page = await openDesk();
    expect(await text(row(page, "summary"))).toContain("Outdated");
    await row(page, "summary").click();
    const summary = desk(page).getByTestId("scan-summary");
    await summary.getByText(/earlier version of the document/).waitFor();
    expect(await summary.getByRole("listitem").allInnerTexts()).toEqual(["one", "two", "three", "four", "five"]);
    // Only the card that names this document; the unreadable source list names nothing.
    expect(await text(summary)).toContain("Ada");
    expect(await text(summary)).not.toContain("Brom");
    expect(await text(summary)).toContain("Solitude");
    expect(await text(summary)).toContain("Unknown");

    await desk(page).getByTestId("synopsis").click();
    await desk(page).getByRole("textbox", { name: "Synopsis" }).fill("The light fails once.");
    await desk(page).getByRole("button", { name: "Save", exact: true }).click();
    await waitFor(async () => (await text(desk(page).getByTestId("synopsis"))) === "The light fails once.", "the own synopsis shown");
    expect(stored().documents.find((d) => d.id === "ch1")?.synopsis).toBe("The light fails once.");
    await desk(page).getByRole("button", { name: "The last scan wrote a different one. Read it." }).waitFor();

    await desk(page).getByTestId("synopsis").click();
    await desk(page).getByRole("textbox", { name: "Synopsis" }).fill("");
    await desk(page).getByRole("button", { name: "Save", exact: true }).click();
    await waitFor(
      async () => (await text(desk(page).getByTestId("synopsis"))) === "A keeper loses the light.",
      "the scan's synopsis again",
    );
  });

  test("a very long synopsis is saved whole and shown cut", async () => {
    const page = await openDesk();
    await row(page, "summary").click();
    await desk(page).getByTestId("synopsis").click();
    const long = "word ".repeat(20_000).trim();
    await desk(page).getByRole("textbox", { name: "Synopsis" }).fill(long);
    await desk(page).getByRole("button", { name: "Save", exact: true }).click();
    await waitFor(() => stored().documents.find((d) => d.id === "ch1")?.synopsis === long, "the whole synopsis stored");
    const box = await desk(page).getByTestId("synopsis").boundingBox();
    expect(box!.height).toBeLessThan(400);
  });

  test("a refused synopsis keeps the draft and asks to try again", async () => {
    const page = await openDesk();
    await row(page, "summary").click();
    await desk(page).getByTestId("synopsis").click();
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/documents/:id/synopsis", status: 503 });
    await desk(page).getByRole("textbox", { name: "Synopsis" }).fill("Keep me");
    await desk(page).getByRole("button", { name: "Save", exact: true }).click();
    await desk(page)
      .getByText(/That did not reach the server/)
      .waitFor();
    expect(await desk(page).getByRole("textbox", { name: "Synopsis" }).inputValue()).toBe("Keep me");
  });
});

describe("goals", () => {
  test("a folder's word goal counts its documents, shows progress as the user types, restarts and clears", async () => {
    const page = await openDesk();
    // The folder's goal button in the tree opens the desk on the folder's goal.
    await page.getByRole("button", { name: "Open writing goal for Part One" }).click();
    const editor = desk(page).getByTestId("goal-editor");
    await editor.getByText("Folder target").waitFor();
    await editor.locator("input[name=targetValue]").fill("0");
    await editor.getByRole("button", { name: "Set goal" }).click();
    await editor.getByText("The target must be a whole number of 1 or more.").waitFor();
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/novel/goals")).toHaveLength(0);

    await editor.locator("input[name=targetValue]").fill("5");
    await editor.getByRole("button", { name: "Set goal" }).click();
    await waitFor(() => stored().writingGoals.length === 1, "the goal on the service");
    expect(stored().writingGoals[0]).toMatchObject({ scope: "document", documentId: "part", metric: "words", targetValue: 5 });
    const progress = desk(page).getByTestId("goal-progress");
    await progress.waitFor();
    expect(await text(progress)).toContain("0 / 5");

    // Type five words into Chapter 2, inside the folder: the goal is met.
    await page.getByTestId("document-row-ch2").click();
    const writingArea = page.locator("[data-writing-area]").first();
    await waitFor(async () => (await writingArea.innerText().catch(() => "")).includes("Ada waited."), "Chapter 2 open");
    // The editor may still be settling on its content when first clicked: type again until the
    // words show, never more than once into a ready editor.
    const typed = async () => (await writingArea.innerText()).includes("She lit it once more.");
    for (let attempt = 0; attempt < 3 && !(await typed()); attempt++) {
      await writingArea.click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" She lit it once more.");
      await waitFor(typed, "the words typed", 5_000).catch(() => undefined);
    }
    expect(await typed()).toBe(true);
    await waitFor(
      () =>
        stored()
          .documents.find((d) => d.id === "ch2")
          ?.contentText.includes("She lit it once more.") ?? false,
      "the typed words saved",
      45_000,
    );
    await page.getByRole("button", { name: /since this goal started$/ }).click();
    await waitFor(async () => (await text(desk(page).getByTestId("goal-progress"))).includes("100% complete"), "the goal met");

    await desk(page).getByRole("button", { name: "Reset start to now" }).click();
    await waitFor(() => rig.standIn.rest.callsTo("POST", "/api/v1/projects/novel/goals").length === 2, "the restart sent");
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/novel/goals")[1].body).toMatchObject({ resetBaseline: true, targetValue: 5 });
    await waitFor(async () => (await text(desk(page).getByTestId("goal-progress"))).includes("0% complete"), "a fresh start");

    await desk(page).getByRole("button", { name: "Clear", exact: true }).click();
    await waitFor(() => stored().writingGoals.length === 0, "the goal cleared");
    await desk(page).getByText("Set a target for the current document.").waitFor();
    // Autosave under a loaded machine takes its time.
  }, 120_000);

  test("a refused goal save reports the error and shows the goal as loaded", async () => {
    const page = await openDesk();
    await row(page, "goal").click();
    const editor = desk(page).getByTestId("goal-editor");
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/projects/:id/goals", status: 500 });
    await editor.locator("input[name=targetValue]").fill("300");
    await editor.getByRole("button", { name: "Set goal" }).click();
    await waitForStatusText(page, "Could not save the goal");
    await waitFor(async () => (await editor.locator("input[name=targetValue]").inputValue()) === "1000", "the form as loaded");
    expect(stored().writingGoals).toHaveLength(0);
  });
});
