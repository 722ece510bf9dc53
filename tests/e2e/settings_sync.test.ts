// The user's settings document in Chromium against the stand-in service, with the page's clock
// in the test's hand: when the workspace sends it, what it carries (never a key), the one send
// after a burst of changes, a failed send, and the order of sends that overlap an answer.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const owner = "user_standin_local";
const aiKey = "sk-live-owner-4Jq9Zt";
const researchKey = "tvly-owner-8Hn2Wb";

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] }),
);

/**
 * The workspace with its timers standing still from before the page's first script. With keys,
 * the owner has an OpenAI key and a Tavily key in the keychain.
 */
async function open(options: { keys?: boolean } = {}): Promise<Page> {
  const aiKeys = options.keys ? { [owner]: { keys: { openai: aiKey }, researchKeys: { tavily: researchKey } } } : undefined;
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin, aiKeys },
    clock: true,
    beforeLoad: async (page) => {
      await page.clock.pauseAt(Date.now() + 60_000);
      await page.addInitScript(() =>
        localStorage.setItem("quorvel:workspace-layout:v3", JSON.stringify({ state: { rightWidth: 24 }, version: 0 })),
      );
    },
  });
  await tab.page.getByRole("tree", { name: "Library" }).waitFor();
  return tab.page;
}

const puts = () => rig.standIn.rest.callsTo("PUT", "/api/v1/settings");
const sentDocuments = () => puts().map((call) => (call.body as { settings: Record<string, any> }).settings);
const patient = { timeout: 15_000 };
/** Real time for requests in flight while the page's clock stands still. */
const settle = (ms = 400) => new Promise((done) => setTimeout(done, ms));
const chooseTheme = (page: Page, label: string) => page.getByRole("button", { name: label, exact: true }).click();

describe("at the start of the workspace", () => {
  test("a user without a copy on the service gets one 900 ms after the workspace loads, and the next start sends nothing", async () => {
    let page = await open({ keys: true });
    // The key read from the keychain makes OpenAI the active provider.
    await expect.poll(() => page.evaluate(() => localStorage.getItem("quorvel-ai-settings")), patient).toContain('"openai"');
    await page.clock.runFor(899);
    await settle();
    expect(puts()).toHaveLength(0);
    await page.clock.runFor(1);
    await expect.poll(() => puts().length, patient).toBe(1);

    const [document] = sentDocuments();
    expect(document).toEqual({
      version: 1,
      theme: { mode: "light" },
      writing: expect.objectContaining({ fontPreset: "literary-serif", fontSize: 18, lineHeight: 1.85, editorViewMode: "hybrid" }),
      workspace: { rightWidth: 24, aiChatWidth: 384, leftCollapsed: false, rightCollapsed: false },
      ai: {
        activeProvider: "openai",
        models: {},
        reasoningEfforts: {},
        activeResearchProvider: "none",
        contextLevel: "medium",
        useQuorvelRouter: true,
        boundedTurns: false,
      },
      tips: { scanSuggestionDismissed: false, briefSuggestionDismissed: false, connectorSuggestionDismissed: false, lastTipShownAt: null },
      export: { pdfStyles: {} },
    });
    expect(Object.keys(document.writing)).toHaveLength(13);
    expect(JSON.stringify(puts())).not.toContain(aiKey);
    expect(JSON.stringify(puts())).not.toContain(researchKey);

    // A new profile whose local values equal the service's copy.
    rig.standIn.rest.calls.length = 0;
    await tab!.close();
    page = await open({ keys: true });
    await page.clock.runFor(5_000);
    await settle(1_000);
    expect(puts()).toHaveLength(0);
  });

  test("a service copy that differs is laid over the local values", async () => {
    rig.standIn.rest.seed({
      settings: {
        version: 1,
        theme: { mode: "dark" },
        writing: { fontSize: 22 },
        tips: { scanSuggestionDismissed: true },
        export: { pdfPageNumbers: "bottom-center" },
      },
    });
    const page = await open();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(true);
    await page.clock.runFor(900);
    // The tips and export parts differ from the local record they were laid over.
    await expect.poll(() => puts().length, patient).toBe(1);
    expect(sentDocuments()[0]).toMatchObject({
      theme: { mode: "dark" },
      writing: { fontSize: 22 },
      tips: { scanSuggestionDismissed: true },
      export: { pdfPageNumbers: "bottom-center", pdfStyles: {} },
    });
  });
});

describe("changes", () => {
  beforeEach(() => void rig.standIn.rest.seed({ settings: { version: 1 } }));

  test("two theme changes within 900 ms send one document with the second mode", async () => {
    const page = await open();
    await page.clock.runFor(2_000);
    await chooseTheme(page, "Dark mode");
    await page.clock.runFor(500);
    await chooseTheme(page, "System theme");
    await page.clock.runFor(899);
    await settle();
    expect(puts()).toHaveLength(0);
    await page.clock.runFor(1);
    await expect.poll(() => puts().length, patient).toBe(1);
    await page.clock.runFor(3_000);
    await settle();
    expect(sentDocuments().map((document) => document.theme)).toEqual([{ mode: "system" }]);
  });

  test("after a failed send the status says so, and a change and its undoing send the document once more", async () => {
    rig.standIn.rest.fault({ method: "PUT", path: "/api/v1/settings", status: 503 });
    const page = await open();
    await chooseTheme(page, "Dark mode");
    await page.clock.runFor(900);
    await expect.poll(() => page.getByText("Could not save settings").count(), patient).toBe(1);
    expect(rig.standIn.rest.state.settings).toEqual({ version: 1 });

    await chooseTheme(page, "Light mode");
    await chooseTheme(page, "Dark mode");
    await page.clock.runFor(900);
    await expect.poll(() => puts().length, patient).toBe(2);
    await expect.poll(() => (rig.standIn.rest.state.settings as { theme?: unknown }).theme, patient).toEqual({ mode: "dark" });
  });

  test("changes made while a document is on its way are sent after its answer, the newest only", async () => {
    rig.standIn.rest.fault({ method: "PUT", path: "/api/v1/settings", delayMs: 2_500 });
    const page = await open();
    await chooseTheme(page, "Dark mode");
    await page.clock.runFor(900);
    await expect.poll(() => puts().length, patient).toBe(1);

    await chooseTheme(page, "System theme");
    await page.clock.runFor(900);
    await chooseTheme(page, "Light mode");
    await page.clock.runFor(900);
    await settle(500);
    expect(puts()).toHaveLength(1);

    await expect.poll(() => puts().length, patient).toBe(2);
    await settle();
    expect(sentDocuments().map((document) => document.theme)).toEqual([{ mode: "dark" }, { mode: "light" }]);
    await expect.poll(() => (rig.standIn.rest.state.settings as { theme?: unknown }).theme, patient).toEqual({ mode: "light" });
  });
});
