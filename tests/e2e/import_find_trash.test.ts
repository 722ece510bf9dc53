// Bringing writing in (a folder of Markdown, old Windows text and Word; a project archive; a ZIP
// too large to open), find and replace across the project while a document has unsaved typing,
// and the Trash giving a folder back with its documents, then emptying for good. In Chromium
// against the stand-in service.
import { mkdtempSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { strToU8, zipSync } from "fflate";
import type { Page } from "playwright-core";
import { expect, test } from "vitest";
import { docxBytes, para, run } from "../support/docx";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;
const patient = { timeout: 20_000 };

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [
          { title: "Project Brief", contentText: "The keeper of the lamp." },
          { title: "Prologue", contentText: "The lamp was lit." },
          {
            title: "Part One",
            nodeKind: "folder",
            children: [
              { title: "Chapter 1", contentText: "The lamp failed at dawn." },
              { title: "Chapter 2", contentText: "No lamp here." },
            ],
          },
        ],
      },
    ],
  }),
);

async function open(): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  await tab.page.getByRole("tree", { name: "Library" }).waitFor();
  await tab.page.getByTestId(`project-row-${rig.ids["Novel"]}`).click();
  return tab.page;
}

const documents = () => rig.standIn.rest.state.projects.flatMap((p) => p.documents);
const stored = (title: string) => documents().find((d) => d.title === title);

function folderOnDisk(): string {
  const root = mkdtempSync(join(tmpdir(), "quorvel-import-"));
  const folder = join(root, "Drafts");
  mkdirSync(folder);
  writeFileSync(join(folder, "notes.md"), "# Harbour notes\n\nThe **tide** came in.");
  // "Café au lait – déjà" as an older Windows editor wrote it.
  writeFileSync(
    join(folder, "old.txt"),
    Buffer.from([...Buffer.from("Caf"), 0xe9, 0x20, 0x96, 0x20, ...Buffer.from("d"), 0xe9, ...Buffer.from("j"), 0xe0]),
  );
  writeFileSync(join(folder, "letter.docx"), docxBytes({ body: para(run("Dear ") + `<w:ins w:id="1">${run("reader")}</w:ins>`) }));
  return folder;
}

function zipOnDisk(name: string, bytes: Uint8Array): string {
  const path = join(mkdtempSync(join(tmpdir(), "quorvel-zip-")), name);
  writeFileSync(path, bytes);
  return path;
}

test("a picked folder becomes a folder of documents with their text, old Windows text read as such", async () => {
  const page = await open();
  await page.getByTestId("import-folder-input").setInputFiles(folderOnDisk());
  await expect.poll(() => stored("Harbour notes")?.contentText, patient).toBe("Harbour notes\n\nThe tide came in.");
  await expect.poll(() => stored("Dear reader")?.contentText, patient).toBe("Dear reader");
  await expect.poll(() => documents().find((d) => d.contentText.startsWith("Caf"))?.contentText, patient).toBe("Café – déjà");
  const folder = stored("Drafts")!;
  expect(folder.nodeKind).toBe("folder");
  expect(["Harbour notes", "Dear reader"].map((title) => stored(title)!.parentId)).toEqual([folder.id, folder.id]);
});

test("a project archive becomes a new project; a ZIP too large to open is refused before it is sent", async () => {
  const page = await open();
  const archive = zipSync({
    "export/project.json": strToU8(
      JSON.stringify({
        format: "quorvel-archive",
        project: { name: "Lighthouse" },
        documents: [{ id: "a", title: "Arrival", nodeKind: "document", contentText: "We came ashore.", contentJson: "" }],
      }),
    ),
  });
  await page.getByTestId("import-files-input").setInputFiles(zipOnDisk("lighthouse.zip", archive));
  await expect.poll(() => rig.standIn.rest.state.projects.map((p) => p.name), patient).toContain("Lighthouse");
  await expect.poll(() => stored("Arrival")?.contentText, patient).toBe("We came ashore.");

  const uploads = rig.standIn.rest.callsTo("POST", "/api/v1/import/archive").length;
  const bomb = zipSync({ "Book/zeros.md": new Uint8Array(8 * 1024 * 1024) }, { level: 9 });
  await page.getByTestId("import-files-input").setInputFiles(zipOnDisk("book.zip", bomb));
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText("Could not import ZIP").waitFor(patient);
  expect(await dialog.innerText()).toContain("grow more than 100 times");
  expect(rig.standIn.rest.callsTo("POST", "/api/v1/import/archive").length).toBe(uploads);
  await dialog.getByRole("button", { name: "Try another file" }).click();
});

test("replace all across the project keeps the typing of the open document and reaches the brief", async () => {
  const page = await open();
  await page.getByTestId(`document-row-${rig.ids["Prologue"]}`).click();
  const writing = page.locator("[data-writing-area]").first();
  await writing.filter({ hasText: "The lamp was lit." }).waitFor(patient);
  // A tip card may take the focus while the keys go in: type again until the words arrive.
  const surface = writing.locator(".cm-content, .ProseMirror").first();
  for (let attempt = 0; attempt < 3; attempt += 1) {
    await surface.click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" Another lamp swung.");
    const arrived = await writing
      .filter({ hasText: "Another lamp" })
      .waitFor({ timeout: 5_000 })
      .then(() => true)
      .catch(() => false);
    if (arrived) break;
  }
  // What the editor holds now, unsaved: the replace must keep it and change only its matches.
  await writing.filter({ hasText: "Another lamp" }).waitFor(patient);
  const typed = ((await writing.locator(".cm-content, .ProseMirror").first().textContent()) ?? "").trim();

  await page.getByRole("button", { name: "Find and replace in project" }).click();
  await page.getByPlaceholder("Word or phrase").fill("lamp");
  await page.getByPlaceholder("Leave empty to remove matches").fill("lantern");
  await expect.poll(() => page.getByTestId("find-summary").innerText(), patient).toMatch(/matches in 4 documents/);
  await page.getByRole("button", { name: "Replace all" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Replace all" }).click();

  await expect.poll(() => stored("Prologue")?.contentText, patient).toBe(typed.replaceAll("lamp", "lantern"));
  expect(stored("Chapter 1")!.contentText).toBe("The lantern failed at dawn.");
  expect(stored("Chapter 2")!.contentText).toBe("No lantern here.");
  expect(stored("Project Brief")!.contentText).toBe("The keeper of the lantern.");
  await writing.filter({ hasText: typed.replaceAll("lamp", "lantern") }).waitFor(patient);
});

test("the Trash puts a folder back with its documents, and empties for good", async () => {
  const page = await open();
  const folder = page.getByTestId(`tree-folder-${rig.ids["Part One"]}`);
  await folder.hover();
  await folder.getByRole("button", { name: "Delete folder Part One" }).click();
  await expect.poll(() => folder.count(), patient).toBe(0);

  await page.getByRole("button", { name: /^Trash/ }).click();
  const trash = page.getByRole("dialog");
  await trash.getByText("1 item deleted").waitFor(patient);
  await trash.getByRole("button", { name: 'Restore "Part One"' }).click();
  await folder.waitFor(patient);
  expect(["Chapter 1", "Chapter 2"].map((title) => [stored(title)!.parentId, stored(title)!.deletedAt ?? null])).toEqual([
    [rig.ids["Part One"], null],
    [rig.ids["Part One"], null],
  ]);
  await trash.getByText("Nothing in the Trash").waitFor(patient);

  await page.keyboard.press("Escape");
  await folder.hover();
  await folder.getByRole("button", { name: "Delete folder Part One" }).click();
  await expect.poll(() => folder.count(), patient).toBe(0);
  await page.getByRole("button", { name: /^Trash/ }).click();
  await trash.getByRole("button", { name: "Empty Trash" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Empty Trash" }).click();
  await trash.getByText("Nothing in the Trash").waitFor(patient);
  expect(stored("Chapter 1")).toBeUndefined();
  expect(stored("Part One")).toBeUndefined();
});

test("an import made with the service stopped shows in the tree and is sent with its text once it is back", async () => {
  const page = await open();
  await rig.standIn.stop();
  try {
    await page.getByTestId("import-folder-input").setInputFiles(folderOnDisk());
    const localRows = () => page.locator("[data-testid^='tree-folder-local:'], [data-testid^='document-row-local:']").count();
    await expect.poll(localRows, patient).toBeGreaterThan(0);
    expect(stored("Harbour notes")).toBeUndefined();
  } finally {
    await rig.standIn.start();
  }
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await expect.poll(() => stored("Harbour notes")?.contentText, patient).toBe("Harbour notes\n\nThe tide came in.");
  await expect.poll(() => stored("Dear reader")?.contentText, patient).toBe("Dear reader");
  expect(stored("Harbour notes")!.parentId).toBe(stored("Drafts")!.id);
}, 90_000);
