// Paths a writer takes through the workspace that once led nowhere: previewing and restoring a
// version from the footer, creating a document with the sidebar collapsed, and a token the
// service stops accepting while the page still believes in it.
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { waitFor, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [
          { title: "Prologue", contentText: "It began at sea." },
          { title: "Chapter 1", contentText: "The lamp failed." },
        ],
      },
    ],
  }),
);

async function open(): Promise<Page> {
  tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin } });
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

async function openDocument(page: Page, title: string) {
  await page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
  await page.getByTestId(`document-row-${rig.ids[title]}`).click();
  await waitFor(async () => (await editorDocument(page)) === rig.ids[title], `"${title}" open`);
}

test("a version chosen in the footer stays open as a preview and restores its text", async () => {
  const page = await open();
  await openDocument(page, "Prologue");
  // A version of the text as it is, then a change saved after it.
  await page.getByRole("button", { name: /^Versions/ }).click();
  await page.getByRole("menuitem", { name: "Create version" }).click();
  await page.getByRole("alertdialog").getByRole("textbox").fill("First draft");
  await page.getByRole("alertdialog").getByRole("button", { name: "OK" }).click();
  await waitFor(() => rig.standIn.rest.state.versions.length === 1, "the version made");
  const prologue = () => rig.standIn.rest.state.projects[0].documents.find((d) => d.id === rig.ids["Prologue"])!;
  await page.locator("[data-writing-area]").first().click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" Then the storm.");
  await waitFor(() => prologue().contentText.includes("storm"), "the change saved", 30_000);

  await page.getByRole("button", { name: /^Versions/ }).click();
  await page.getByRole("menuitem", { name: /First draft/ }).click();
  const sheet = page.locator("[data-version-preview]");
  await sheet.waitFor();
  await waitFor(async () => (await sheet.locator("textarea").inputValue()).includes("It began at sea."), "the version's text");
  // Still there a moment later: nothing closed it behind the writer's back.
  await new Promise((done) => setTimeout(done, 600));
  expect(await sheet.count()).toBe(1);

  await sheet.getByRole("button", { name: "Restore version" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Restore" }).click();
  await waitFor(() => !prologue().contentText.includes("storm"), "the version restored");
  await waitFor(async () => !(await documentText(page)).includes("storm"), "the restored text shown");
  await sheet.waitFor({ state: "detached" });
});

test("Ctrl+N and the menu's Cmd+N create a document beside the open one with the sidebar collapsed", async () => {
  const page = await open();
  await openDocument(page, "Prologue");
  await page.getByRole("button", { name: "Collapse navigation" }).click();
  await page.getByRole("tree", { name: "Library" }).waitFor({ state: "detached" });
  const created = () => rig.standIn.rest.state.projects[0].documents.filter((d) => d.title === "Untitled");
  await page.keyboard.press("Control+n");
  await waitFor(() => created().length === 1, "a document made by Ctrl+N");
  await waitFor(async () => (await editorDocument(page)) === created()[0].id, "the new document open");
  await page.evaluate(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", metaKey: true, bubbles: true })));
  await waitFor(() => created().length === 2, "a document made by the menu");
  expect(created().map((d) => d.parentId)).toEqual([null, null]);
});

test("focus mode is left by its close button, and its question box hands what is typed to the AI panel", async () => {
  const page = await open();
  await openDocument(page, "Prologue");
  await page.getByRole("button", { name: "Focus mode" }).click();
  const exit = page.getByRole("button", { name: "Exit focus mode" });
  await exit.waitFor();
  await page.getByRole("textbox", { name: "Write to Quorvel", exact: true }).pressSequentially("W");
  const panel = page.getByRole("region", { name: "Quorvel AI" });
  await expect.poll(() => panel.getByTestId("quorvel-chat").getByRole("textbox").inputValue(), { timeout: 10_000 }).toBe("W");
  await panel.getByRole("button", { name: "Collapse Quorvel AI" }).click();
  // A real click: it fails when another element lies over the button.
  await exit.click({ timeout: 5_000 });
  await exit.waitFor({ state: "detached" });
  expect(await page.getByRole("button", { name: "Focus mode" }).count()).toBe(1);
});

test("the new-project dialog keeps its fields clear of its edges", async () => {
  const page = await open();
  await page.getByRole("button", { name: "Start a project" }).click();
  const dialog = page.getByRole("dialog");
  const box = (await dialog.boundingBox())!;
  for (const label of ["Project name", "Project kind", "Starting brief"]) {
    const field = (await dialog.getByLabel(label).boundingBox())!;
    expect(field.x - box.x, label).toBeGreaterThanOrEqual(12);
    expect(box.x + box.width - (field.x + field.width), label).toBeGreaterThanOrEqual(12);
  }
});

test("on a narrow window the editor's chat button opens the AI panel in its narrow form, and a wide one gives the sidebar back", async () => {
  const page = await open();
  await openDocument(page, "Prologue");
  await page.setViewportSize({ width: 390, height: 844 });
  await page.getByRole("button", { name: "Open Quorvel chat" }).click({ timeout: 5_000 });
  const panel = page.getByRole("region", { name: "Quorvel AI" });
  await expect.poll(() => panel.getAttribute("data-variant"), { timeout: 10_000 }).toBe("mobile");
  const box = (await panel.boundingBox())!;
  expect([box.x, box.y, box.width, box.height].map(Math.round)).toEqual([8, 48, 374, 788]);

  await page.setViewportSize({ width: 1280, height: 840 });
  await expect.poll(() => panel.getAttribute("data-variant"), { timeout: 10_000 }).toBe("sidebar");
  await panel.getByRole("button", { name: "Collapse Quorvel AI" }).click();
  await expect.poll(() => panel.count()).toBe(0);
  // Closed and narrow again, the button is still the way back.
  await page.setViewportSize({ width: 390, height: 844 });
  await page.getByRole("button", { name: "Open Quorvel chat" }).click({ timeout: 5_000 });
  await expect.poll(() => panel.getAttribute("data-variant"), { timeout: 10_000 }).toBe("mobile");
});
