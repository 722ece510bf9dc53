// Installed fonts in the real app, signed in to the stand-in service: the custom editor stack's
// family becomes page fonts built from the host's bytes and the editor is drawn with them, and
// the desktop's font chooser, opened from the writing preferences and driven over the
// accessibility bus as a user would, puts the family picked at the head of the stack.
import { execFile } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { serveStatic, type StaticSite } from "../e2e/harness";
import { startStandIn, type StandIn } from "../service/index";
import { appOnBuiltPage, installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { byText, editable, has, openDocument, patient, signIn } from "./page_steps";

const run = promisify(execFile);
const folders = userFolders();
// The accessibility bus keeps its socket in the runtime folder under the display's number, which
// another test's display may have had before: this test's bus gets a folder of its own.
folders.XDG_RUNTIME_DIR = mkdtempSync(join(tmpdir(), "quorvel-run-"));
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let site: StaticSite;
let standIn: StandIn;
let chapter: string;
let host: Host;
let page: Page;
// A display of its own: the accessibility bus is found through the display, and another test's
// host on the shared one, with a session bus of its own, would leave it pointing at a bus that
// has gone with that test.
let display: Awaited<ReturnType<typeof startDisplay>>;

const button = (text: string) => byText("button", text);
const preferencesKey = "quorvel:writing-preferences:v1";

const pageFaces = (family: string) =>
  page.evaluate<string[]>(
    `[...document.fonts].filter((face) => face.family.replace(/"/g, "") === ${JSON.stringify(family)}).map((face) => face.weight + " " + face.style + " " + face.status).sort()`,
  );

/**
 * The font chooser driver, on this host's accessibility bus. A driver that meets the bus while it
 * is still starting (a busy machine) cannot connect and ends at once; it is started again.
 */
async function chooser(...args: string[]) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await run("/usr/bin/python3", [resolve("tests/native/tools/drive_font_chooser.py"), String(host.process.pid), ...args], {
        timeout: 30_000,
        env: { ...process.env, ...keyring.env, DISPLAY: display.display },
      });
    } catch (error) {
      const told = String((error as { stderr?: unknown }).stderr ?? "");
      if (attempt === 3 || !told.includes("Couldn't connect to accessibility bus")) throw error;
      await new Promise((done) => setTimeout(done, 2_000));
    }
  }
}

const openChapter = () => openDocument(page, chapter, "It rained.");

beforeAll(async () => {
  site = await serveStatic();
  standIn = await startStandIn();
  display = await startDisplay();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Chapter", contentText: "It rained." }] }],
  }));
  host = await Host.start(appOnBuiltPage(keyring, display, standIn.origin, site.url("/")));
  page = await host.page(site.origin);
  await signIn(page, "[data-testid=editor-slot]");
}, 60_000);

afterAll(async () => {
  page?.close();
  await host?.stop();
  await standIn?.close();
  await site?.close();
  keyring.stop();
  display?.stop();
});

it("draws the editor with the custom stack's installed family, loaded from the host's bytes", async () => {
  // The account's copy of the preferences is laid over the device's at start: it holds the stack too.
  await vi.waitFor(() => expect(standIn.rest.callsTo("PUT", "/api/v1/settings").length).toBeGreaterThan(0), patient);
  standIn.rest.seed({ settings: { version: 1, writing: { fontPreset: "custom", customFontFamily: '"Liberation Serif", serif' } } });
  // Not awaited in the page: the reload takes the evaluation with it.
  await page.call("Runtime.evaluate", {
    expression: `(() => {
      localStorage.setItem(${JSON.stringify(preferencesKey)}, JSON.stringify({
        state: { fontPreset: "custom", customFontFamily: '"Liberation Serif", serif' }, version: 0 }));
      setTimeout(() => location.reload(), 300);
      return true;
    })()`,
  });
  await new Promise((done) => setTimeout(done, 1000));
  await openChapter();
  await vi.waitFor(async () => expect(await pageFaces("Liberation Serif")).toHaveLength(4), patient);
  expect(await pageFaces("Liberation Serif")).toEqual(["400 italic loaded", "400 normal loaded", "700 italic loaded", "700 normal loaded"]);
  const shown = await page.evaluate<{ family: string; drawable: boolean }>(`(() => {
    const paragraph = document.querySelector(${JSON.stringify(editable)}).querySelector("p") ?? document.querySelector(${JSON.stringify(editable)});
    const style = getComputedStyle(paragraph);
    return { family: style.fontFamily, drawable: document.fonts.check(style.fontSize + " " + style.fontFamily, paragraph.textContent) };
  })()`);
  expect(shown.family.replace(/"/g, "")).toMatch(/^Liberation Serif, serif/);
  expect(shown.drawable).toBe(true);
});

it("opens the font chooser from the preferences preset to the family and takes the pick", async () => {
  await page.evaluate(`document.querySelector('[aria-label="Writing preferences"]').click()`);
  await vi.waitFor(async () => expect(await page.evaluate(`Boolean(${button("Browse…")})`)).toBe(true), patient);
  await page.evaluate(`${button("Browse…")}.click()`);
  expect((await chooser("preset")).stdout).toContain("selected=Liberation Serif");
  // Presetting said nothing: the stack is as it was.
  expect(await page.evaluate<string>(`JSON.parse(localStorage.getItem(${JSON.stringify(preferencesKey)})).state.customFontFamily`)).toBe(
    '"Liberation Serif", serif',
  );

  await page.evaluate(`${button("Browse…")}.click()`);
  await chooser("pick", "Liberation Mono");
  await vi.waitFor(async () => expect(await page.evaluate(has('[title="Liberation Mono"]'))).toBe(true), patient);
  expect(await page.evaluate<string>(`JSON.parse(localStorage.getItem(${JSON.stringify(preferencesKey)})).state.customFontFamily`)).toBe(
    '"Liberation Mono", serif',
  );
  // The new head of the stack becomes page fonts and the old one goes.
  await vi.waitFor(async () => expect(await pageFaces("Liberation Mono")).toHaveLength(4), patient);
  expect(await pageFaces("Liberation Serif")).toEqual([]);
}, 150_000);
