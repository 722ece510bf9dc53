// The editor's autosave in Chromium as the desktop page runs it, against the stand-in service,
// with the page's clock in the test's hand: when saves go out and with what, conflicts with
// another device, parking while the service is down, refusals, and leaving with unsent typing.
import { beforeEach, describe, expect, test } from "vitest";
import { doc, fn, p } from "../support/content_trees";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage;

const seededAt = "2026-01-01T00:00:00.000Z";
const seededTree = doc(p("It rained.", fn("fn-a", "A note.")));

const rig = fixtureRigForSuite("autosave.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [
          { title: "Chapter", contentJson: seededTree, contentText: "It rained.\n\nFootnotes:\n\n[1] A note.", updatedAt: seededAt },
        ],
      },
    ],
  }),
);

async function open(existing?: TestPage): Promise<TestPage> {
  const next =
    existing ??
    (await rig.open("/", {
      bridge: { serviceOrigin: rig.standIn.origin },
      clock: true,
      beforeLoad: (page) =>
        page.addInitScript(() =>
          localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({ state: { editorViewMode: "formatted" }, version: 0 })),
        ),
    }));
  await next.page.locator(".ProseMirror").waitFor();
  // From here on the page's timers run only when the test moves its clock.
  await next.page.clock.pauseAt((await next.page.evaluate(() => Date.now())) + 1000);
  return next;
}

beforeEach(async () => {
  tab = await open();
});

const puts = () => rig.standIn.rest.callsTo("PUT", "/api/v1/documents/");
const putBody = (index: number) => puts()[index].body as { contentJson: unknown; contentText: string; updatedAt?: string };
const stored = (title: string) => rig.standIn.rest.state.projects[0].documents.find((d) => d.title === title);
/** Every request crosses the bridge stand-in; on a busy machine a few of them take seconds. */
const patient = { timeout: 15_000 };
/** Real time for requests in flight while the page's clock stands still. */
const settle = (ms = 300) => new Promise((done) => setTimeout(done, ms));

async function typeAtEnd(text: string) {
  await tab.page.locator(".ProseMirror").click();
  await tab.page.keyboard.press("Control+End");
  await tab.page.keyboard.type(text);
}

const statusText = () => tab.page.getByRole("status").innerText();

describe("when saves go out", () => {
  test("typing then a 2 s pause sends one save with the tree, the text with its appendix and the known update time", async () => {
    await typeAtEnd(" More.");
    await tab.page.clock.runFor(1900);
    await settle();
    expect(puts()).toHaveLength(0);
    await tab.page.clock.runFor(100);
    await expect.poll(() => puts().length, patient).toBe(1);
    expect(puts()[0].path).toBe(`/api/v1/documents/${rig.ids.Chapter}/content`);
    expect(putBody(0)).toEqual({
      contentJson: {
        type: "doc",
        content: [
          expect.objectContaining({
            type: "paragraph",
            content: [
              { type: "text", text: "It rained." },
              { type: "footnoteReference", attrs: expect.objectContaining({ body: "A note." }) },
              { type: "text", text: " More." },
            ],
          }),
        ],
      },
      contentText: "It rained. More.\n\nFootnotes:\n\n[1] A note.",
      updatedAt: seededAt,
    });
    await tab.page.clock.runFor(5000);
    await settle();
    expect(puts()).toHaveLength(1);
    // The service kept the text from before this first save as an automatic version.
    expect(await statusText()).toBe("Autosaved version");
  });

  test("typing for 20 s saves once at 15 s and again 2 s after the typing stops", async () => {
    await typeAtEnd("a");
    for (let typed = 1; typed < 40; typed += 1) {
      await tab.page.clock.runFor(500);
      await tab.page.keyboard.type("a");
    }
    await tab.page.clock.runFor(500);
    await expect.poll(() => puts().length, patient).toBe(1);
    // Keys at 0 s, 0.5 s ... 14.5 s made it into the save at 15 s.
    expect(putBody(0).contentText).toContain(`It rained.${"a".repeat(30)}\n`);
    await tab.page.clock.runFor(1400);
    await settle();
    expect(puts()).toHaveLength(1);
    await tab.page.clock.runFor(100);
    await expect.poll(() => puts().length, patient).toBe(2);
    expect(putBody(1).contentText).toContain(`It rained.${"a".repeat(40)}\n`);
    expect(putBody(1).updatedAt).not.toBe(seededAt);
  });
});

describe("another device wrote first", () => {
  async function meetConflict() {
    rig.standIn.rest.writeAsAnotherDevice(rig.ids.Chapter, { contentText: "Their words." });
    await typeAtEnd(" Mine.");
    await tab.page.clock.runFor(2000);
    const dialog = tab.page.getByRole("alertdialog");
    await dialog.waitFor();
    expect(await dialog.innerText()).toContain("Document changed elsewhere");
    return dialog;
  }

  test("Keep editing moves the local text into a conflict copy and leaves the other text in place", async () => {
    const dialog = await meetConflict();
    await dialog.getByRole("button", { name: "Keep editing" }).click();
    await expect.poll(() => rig.standIn.rest.state.projects[0].documents.length, patient).toBe(2);
    const copy = rig.standIn.rest.state.projects[0].documents.find((d) => d.title.startsWith("Conflict ("))!;
    expect(copy.title).toMatch(/^Conflict \(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\) Chapter$/);
    await expect.poll(() => stored(copy.title)?.contentText, patient).toContain("It rained. Mine.");
    expect(stored("Chapter")?.contentText).toBe("Their words.");
  });

  test("Reload latest shows the other text and creates nothing", async () => {
    const dialog = await meetConflict();
    await dialog.getByRole("button", { name: "Reload latest" }).click();
    await expect.poll(() => tab.page.locator(".ProseMirror").innerText(), patient).toBe("Their words.");
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/")).toHaveLength(0);
    expect(rig.standIn.rest.state.projects[0].documents).toHaveLength(1);
    expect(stored("Chapter")?.contentText).toBe("Their words.");
  });
});

describe("when the service cannot be reached or refuses", () => {
  /** The document's parked save, null without one. */
  const parked = () =>
    tab.page.evaluate(async (id) => {
      const read = await window.autosaveFixture.offline.readPendingSave(id);
      return read.ok ? (read.value ?? null) : "unreadable";
    }, rig.ids.Chapter);

  test("a stopped service parks the text as saved; it survives a reload and is sent when the service is back", async () => {
    await rig.standIn.stop();
    await typeAtEnd(" Offline.");
    await tab.page.clock.runFor(2000);
    await expect.poll(parked, patient).toMatchObject({
      documentId: rig.ids.Chapter,
      contentText: expect.stringContaining("It rained. Offline."),
      expectedUpdatedAt: seededAt,
    });
    expect(await statusText()).toBe("Saved document");

    await rig.standIn.start();
    await tab.page.reload();
    await open(tab);
    await expect.poll(() => stored("Chapter")?.contentText, patient).toContain("It rained. Offline.");
    await expect.poll(parked, patient).toBeNull();
    expect(await tab.page.locator(".ProseMirror").innerText()).toContain(" Offline.");
  });

  test("a 404 on save shows an error and keeps the text", async () => {
    rig.standIn.rest.fault({ method: "PUT", path: "/api/v1/documents/:id/content", status: 404, body: { error: "Document not found." } });
    await typeAtEnd(" Kept.");
    await tab.page.clock.runFor(2000);
    await expect.poll(statusText, patient).toBe("Could not save document: Document not found. (404)");
    expect(await tab.page.getByRole("status").getAttribute("data-status")).toBe("error");
    expect(await parked()).toMatchObject({ contentText: expect.stringContaining("Kept.") });
    expect(await tab.page.locator(".ProseMirror").innerText()).toContain(" Kept.");
  });
});

describe("leaving", () => {
  test("closing the page with a pending save asks first and sends the typing", async () => {
    await typeAtEnd(" Before closing.");
    const asked = new Promise<string>((done) =>
      tab.page.once("dialog", (dialog) => {
        done(dialog.type());
        void dialog.dismiss();
      }),
    );
    await tab.page.close({ runBeforeUnload: true });
    expect(await asked).toBe("beforeunload");
    await expect.poll(() => stored("Chapter")?.contentText, patient).toContain("It rained. Before closing.");
  });
});

describe("versions", () => {
  test("an empty note makes an untitled version; restoring it brings its text back and saving goes on", async () => {
    const { page } = tab;
    await page.getByRole("button", { name: /Versions/ }).click();
    await page.getByRole("menuitem", { name: "Create version" }).click();
    await page.getByRole("button", { name: "OK" }).click();
    await expect
      .poll(() => rig.standIn.rest.callsTo("POST", `/api/v1/documents/${rig.ids.Chapter}/versions`).map((c) => c.body), patient)
      .toEqual([{ summary: "" }]);

    await typeAtEnd(" Later.");
    await page.clock.runFor(2000);
    await expect.poll(() => stored("Chapter")?.contentText, patient).toContain("It rained. Later.");

    await page.getByRole("button", { name: /Versions/ }).click();
    await page.getByRole("menuitem", { name: /Untitled version/ }).click();
    // The preview opens a moment after the choice, on the page's clock.
    const panel = page.locator("[data-version-preview]");
    await expect
      .poll(async () => {
        await page.clock.runFor(50);
        return (await panel.count()) ? panel.locator("textarea").inputValue() : null;
      }, patient)
      .toBe("It rained.[^1]\n\n[^1]: A note.");
    await panel.getByRole("button", { name: "Restore version" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Restore" }).click();
    await expect.poll(statusText, patient).toBe("Restored version");
    expect(await page.locator(".ProseMirror").innerText()).not.toContain("Later.");
    expect(stored("Chapter")?.contentText).not.toContain("Later.");

    await typeAtEnd(" Again.");
    await page.clock.runFor(2000);
    await expect.poll(() => stored("Chapter")?.contentText, patient).toContain("It rained. Again.");
    expect(await page.getByRole("alertdialog").count()).toBe(0);
  });
});
