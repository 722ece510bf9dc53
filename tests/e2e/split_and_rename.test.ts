// Splitting a document at the caret on the hybrid surface and renaming it through its title
// field, in Chromium as the desktop page runs them, against the stand-in service.
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import type { StandIn } from "../service/index";
import { doc, p } from "../support/content_trees";
import { openPage, type StaticSite, type TestPage } from "./harness";
import { startFixtureRig, type FixtureRig } from "./fixture_rig";

let rig: FixtureRig;
let site: StaticSite;
let browser: Browser;
let standIn: StandIn;
let tab: TestPage;
let chapter: string;

beforeAll(async () => {
  rig = await startFixtureRig(fileURLToPath(new URL("./fixtures/autosave.tsx", import.meta.url)));
  ({ site, browser, standIn } = rig);
}, 120_000);

afterAll(async () => {
  await tab?.close();
  await rig?.close();
});

beforeEach(async () => {
  await standIn.start();
  standIn.rest.reset();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [{ title: "Chapter", contentJson: doc(p("One."), p("Two."), p("Three.")), contentText: "One.\n\nTwo.\n\nThree." }],
      },
    ],
  }));
  await tab?.close();
  tab = await openPage(browser, site.url("/"), {
    bridge: { serviceOrigin: standIn.origin },
    beforeLoad: (page) =>
      page.addInitScript(() =>
        localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({ state: { editorViewMode: "hybrid" }, version: 0 })),
      ),
  });
  await tab.page.locator(".cm-content").waitFor();
});

const patient = { timeout: 15_000 };
const stored = (title: string) => standIn.rest.state.projects[0].documents.find((d) => d.title === title);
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
    expect(standIn.rest.callsTo("POST", `/api/v1/documents/${chapter}/split`)).toEqual([]);
    expect(standIn.rest.state.projects[0].documents.filter((d) => d.nodeKind === "document")).toHaveLength(1);
  });
});

describe("renaming through the title field", () => {
  const title = () => tab.page.getByRole("textbox", { name: "Document title" });

  test("Enter sends the new title; the service and the field show it", async () => {
    await title().fill("Chapter Two");
    await title().press("Enter");
    await expect.poll(() => stored("Chapter Two")?.id, patient).toBe(chapter);
    expect(standIn.rest.callsTo("PATCH", `/api/v1/documents/${chapter}`).map((c) => c.body)).toEqual([{ title: "Chapter Two" }]);
    await expect.poll(statusText, patient).toBe("Saved document");
    expect(await title().inputValue()).toBe("Chapter Two");
  });

  test("with the service unreachable the rename is an error and the field shows the old title again", async () => {
    await standIn.stop();
    await title().fill("Chapter Two");
    await title().press("Enter");
    await expect.poll(statusText, patient).toBe("Could not save document");
    expect(await title().inputValue()).toBe("Chapter");
    await standIn.start();
    expect(stored("Chapter")?.id).toBe(chapter);
  });
});
