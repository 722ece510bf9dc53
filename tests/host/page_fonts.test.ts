// Installed fonts in the real host's window: the custom editor stack's family becomes page
// fonts built from the host's bytes, and the desktop's font chooser, driven over the
// accessibility bus as a user would, reports its pick to the page.
import { execFile } from "node:child_process";
import { resolve } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Host, userFolders, type Page } from "./driver";

const run = promisify(execFile);
const folders = userFolders();
let host: Host;
let page: Page;

async function until<T>(what: string, read: () => Promise<T>, holds: (value: T) => boolean, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read().catch(() => undefined as T);
    if (value !== undefined && holds(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(value)}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

const pageFaces = (family: string) =>
  page.evaluate<string[]>(
    `[...document.fonts].filter((face) => face.family.replace(/"/g, "") === ${JSON.stringify(family)}).map((face) => face.weight + " " + face.style + " " + face.status).sort()`,
  );

beforeAll(async () => {
  host = await Host.start(folders);
  page = await host.page("http://127.0.0.1:");
});

afterAll(async () => {
  page?.close();
  await host?.stop();
});

it("loads the custom stack's installed family as page fonts and lets it go with the preset", async () => {
  await page.call("Runtime.evaluate", {
    // Not awaited in the page: the reload takes the evaluation with it.
    expression: `(() => {
    localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({
      state: { fontPreset: "custom", customFontFamily: '"Liberation Serif", serif' }, version: 0 }));
    setTimeout(() => location.reload(), 300);
    return true;
  })()`,
  });
  await new Promise((done) => setTimeout(done, 1000));
  const faces = await until(
    "the four faces",
    () => pageFaces("Liberation Serif"),
    (list) => list.length === 4,
  );
  expect(faces).toEqual(["400 italic loaded", "400 normal loaded", "700 italic loaded", "700 normal loaded"]);
  // Text set in the stack is drawn with those faces, not with a fallback.
  expect(await page.evaluate<boolean>(`document.fonts.check('italic 700 18px "Liberation Serif"')`)).toBe(true);

  // Another preset, as the page finds it when it starts again: the faces are not made.
  await page.call("Runtime.evaluate", {
    // Not awaited in the page: the reload takes the evaluation with it.
    expression: `(() => {
    localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({
      state: { fontPreset: "mono", customFontFamily: '"Liberation Serif", serif' }, version: 0 }));
    setTimeout(() => location.reload(), 300);
    return true;
  })()`,
  });
  await new Promise((done) => setTimeout(done, 1000));
  await until("the page set-up", () => page.evaluate<boolean>("document.documentElement.classList.contains('quorvel-native')"), Boolean);
  await new Promise((done) => setTimeout(done, 1000));
  expect(await pageFaces("Liberation Serif")).toEqual([]);
});

it("opens the font chooser preset to the family and hands the page the family picked", async () => {
  await page.evaluate(`(() => {
    window.__picks = [];
    window.__QUORVEL_HOST__.listen("font-panel-picked", (family) => window.__picks.push(family));
    return window.__QUORVEL_HOST__.invoke("open_font_panel", { family: "Liberation Serif" });
  })()`);
  const driver = resolve("tests/native/tools/drive_font_chooser.py");
  const preset = await run("/usr/bin/python3", [driver, String(host.process.pid), "preset"], { timeout: 30_000 });
  expect(preset.stdout).toContain("selected=Liberation Serif");
  expect(await page.evaluate<string[]>("window.__picks")).toEqual([]);

  await page.evaluate(`window.__QUORVEL_HOST__.invoke("open_font_panel", { family: "" })`);
  await run("/usr/bin/python3", [driver, String(host.process.pid), "pick", "Liberation Mono"], { timeout: 30_000 });
  expect(
    await until(
      "the pick",
      () => page.evaluate<string[]>("window.__picks"),
      (picks) => picks.length > 0,
    ),
  ).toEqual(["Liberation Mono"]);
});
