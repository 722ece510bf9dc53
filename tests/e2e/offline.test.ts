// Working with the stand-in service stopped, in Chromium as the desktop page runs: the tree
// changes and the typing wait on the device, the badge says so, and one replay after the
// service is back sends everything in order with the service's rig.ids.
import type { Page } from "playwright-core";
import { beforeEach, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [
          { title: "Prologue", contentText: "It began at sea." },
          { title: "Interlude", contentText: "A pause." },
          { title: "Part One", nodeKind: "folder", children: [{ title: "Chapter 1", contentText: "The lamp failed." }] },
        ],
      },
    ],
  }),
);

beforeEach(async () => {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  await tab.page.getByRole("tree", { name: "Library" }).waitFor();
  await tab.page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
});

const patient = { timeout: 20_000, interval: 100 };
const documents = () => rig.standIn.rest.state.projects[0].documents;
const badge = (page: Page) => page.locator("[data-offline-badge]");
const localRows = (page: Page, kind: "tree-folder" | "document-row") =>
  page
    .locator(`[data-testid^='${kind}-local:']`)
    .evaluateAll((rows) => rows.map((row) => row.getAttribute("data-testid")!.replace(/^(tree-folder|document-row)-/, "")));
const journal = (page: Page) =>
  page.evaluate(() => (window as unknown as { quorvelOffline(): { event: string; detail: unknown }[] }).quorvelOffline());

test("changes made with the service stopped are sent in one replay once it is back", async () => {
  const page = tab!.page;
  await rig.standIn.stop();

  await page.getByRole("button", { name: "Create folder" }).click();
  await expect.poll(() => localRows(page, "tree-folder"), patient).toHaveLength(1);
  const [folderId] = await localRows(page, "tree-folder");
  await page.getByTestId(`tree-folder-${folderId}`).click();
  await page.getByRole("button", { name: "Create document" }).click();
  await expect.poll(() => localRows(page, "document-row"), patient).toHaveLength(1);
  const [documentId] = await localRows(page, "document-row");
  await expect.poll(() => page.getByTestId("editor-slot").getAttribute("data-document-id"), patient).toBe(documentId);

  const editable = page.locator("[data-testid=editor-slot] [contenteditable=true]").first();
  await editable.click();
  await editable.evaluate((editor) => document.execCommand("insertText", false, "Written with no connection."));
  // Past the autosave's delay: the typing is parked beside the queued creation.
  await page.waitForTimeout(2_500);
  const title = page.getByRole("textbox", { name: "Document title" });
  await title.fill("Offline chapter");
  await title.press("Enter");

  await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
  await page.getByTestId(`document-row-${rig.ids["Interlude"]}`).dragTo(page.getByTestId(`folder-row-${rig.ids["Part One"]}`));
  const prologue = page.getByTestId(`document-row-${rig.ids["Prologue"]}`);
  await prologue.hover();
  await prologue.getByRole("button", { name: "Delete document" }).click();
  await badge(page).waitFor();
  expect(documents().some((node) => node.title === "Offline chapter")).toBe(false);

  const writesBefore = rig.standIn.rest.calls.filter((call) => call.method !== "GET").length;
  await rig.standIn.start();
  await page.evaluate(() => window.dispatchEvent(new Event("online")));

  await expect
    .poll(() => documents().find((node) => node.title === "Offline chapter")?.contentText ?? "", patient)
    .toContain("Written with no connection.");
  await badge(page).waitFor({ state: "detached", timeout: 20_000 });
  const folder = documents().find((node) => node.nodeKind === "folder" && node.id !== rig.ids["Part One"]);
  const chapter = documents().find((node) => node.title === "Offline chapter")!;
  expect(chapter.parentId).toBe(folder?.id);
  expect(documents().find((node) => node.id === rig.ids["Interlude"])?.parentId).toBe(rig.ids["Part One"]);
  expect(documents().find((node) => node.id === rig.ids["Prologue"])?.deletedAt).toBeTruthy();
  const writes = rig.standIn.rest.calls.filter((call) => call.method !== "GET").slice(writesBefore);
  expect(writes.some((call) => JSON.stringify(call).includes("local:"))).toBe(false);
  expect(await journal(page)).toContainEqual(
    expect.objectContaining({ event: "flush", detail: expect.objectContaining({ interrupted: false, remapped: 2 }) }),
  );
  await expect.poll(() => page.getByTestId("editor-slot").getAttribute("data-document-id"), patient).not.toMatch(/^local:/);
}, 90_000);
