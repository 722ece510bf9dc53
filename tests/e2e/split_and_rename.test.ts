// Splitting a document at the caret on the hybrid surface and renaming it through its title
// field, in Chromium as the desktop page runs them, against the stand-in service.
import { beforeEach, describe, expect, test } from "vitest";
import { doc, p } from "../support/content_trees";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage;

const rig = fixtureRigForSuite("autosave.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [{ title: "Chapter", contentJson: doc(p("One."), p("Two."), p("Three.")), contentText: "One.\n\nTwo.\n\nThree." }],
      },
    ],
  }),
);

beforeEach(async () => {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    beforeLoad: (page) =>
      page.addInitScript(() =>
        localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({ state: { editorViewMode: "hybrid" }, version: 0 })),
      ),
  });
  await tab.page.locator(".cm-content").waitFor();
});

const patient = { timeout: 15_000 };
const stored = (title: string) => rig.standIn.rest.state.projects[0].documents.find((d) => d.title === title);
const statusText = () => tab.page.getByRole("status").innerText();
const splits = () => tab.page.evaluate(() => window.autosaveFixture.splits);

async function caretAtStartOf(line: string) {
  await tab.page.locator(".cm-line", { hasText: line }).click();
  await tab.page.keyboard.press("Home");
}

describe("split here on the hybrid surface", () => {
  test("the lines above the caret stay, the rest becomes a new document, and the editor shows the first part", async () => {
    await caretAtStartOf("Two.");
    await tab.page.getByRole("button", { name: "Split here" }).click();
    await expect.poll(statusText, patient).toBe("Split");
    expect(stored("Chapter")?.contentText).toBe("One.");
    const second = stored("Chapter (2)");
    expect(second?.contentText).toBe("Two.\n\nThree.");
    expect(await splits()).toEqual([second?.id]);
    expect(await tab.page.locator(".cm-content").innerText()).toBe("One.");
  });

  test("with the caret in the first block nothing is split", async () => {
    await caretAtStartOf("One.");
    await tab.page.getByRole("button", { name: "Split here" }).click();
    await expect.poll(statusText, patient).toBe("Put the cursor where the next chapter starts");
    expect(rig.standIn.rest.callsTo("POST", `/api/v1/documents/${rig.ids.Chapter}/split`)).toEqual([]);
    expect(rig.standIn.rest.state.projects[0].documents.filter((d) => d.nodeKind === "document")).toHaveLength(1);
  });
});

describe("renaming through the title field", () => {
  const title = () => tab.page.getByRole("textbox", { name: "Document title" });

  test("Enter sends the new title; the service and the field show it", async () => {
    await title().fill("Chapter Two");
    await title().press("Enter");
    await expect.poll(() => stored("Chapter Two")?.id, patient).toBe(rig.ids.Chapter);
    expect(rig.standIn.rest.callsTo("PATCH", `/api/v1/documents/${rig.ids.Chapter}`).map((c) => c.body)).toEqual([
      { title: "Chapter Two" },
    ]);
    await expect.poll(statusText, patient).toBe("Saved document");
    expect(await title().inputValue()).toBe("Chapter Two");
  });

  test("with the service unreachable the rename is an error and the field shows the old title again", async () => {
    await rig.standIn.stop();
    await title().fill("Chapter Two");
    await title().press("Enter");
    await expect.poll(statusText, patient).toBe("Could not save document");
    expect(await title().inputValue()).toBe("Chapter");
    await rig.standIn.start();
    expect(stored("Chapter")?.id).toBe(rig.ids.Chapter);
  });
});
