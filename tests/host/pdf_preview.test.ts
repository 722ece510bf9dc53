// The PDF dialog and the preview window in the real app: Generate opens "pdf-preview" on the
// printed PDF, a changed setting updates that window in place, Download saves the very bytes,
// and closing the window tells only the main window.
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { repoRoot, serveStatic, type StaticSite } from "../e2e/harness";
import { startStandIn, type StandIn } from "../service/index";
import { appOnBuiltPage, installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { patient, signIn } from "./page_steps";

const folders = userFolders();
// A runtime folder of this test's own: the accessibility bus that the save dialog is driven
// through puts its socket there, and another test's bus must not answer in its place.
const runtime = mkdtempSync(join(tmpdir(), "quorvel-preview-run-"));
chmodSync(runtime, 0o700);
process.env.XDG_RUNTIME_DIR = runtime;
// The save dialog opens in the user's Downloads folder.
const downloads = join(folders.HOME, "Downloads");
mkdirSync(downloads, { recursive: true });
writeFileSync(join(folders.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let display: Awaited<ReturnType<typeof startDisplay>>;
let site: StaticSite;
let standIn: StandIn;
let host: Host;
let main: Page;
let preview: Page;

const chapterText = (n: number) =>
  Array.from({ length: 30 }, (_, i) => `Chapter ${n}, paragraph ${i + 1}: the lanterns of the harbour went out one by one.`).join("\n\n");

const run = (tool: string, ...args: string[]) =>
  execFileSync(tool, args, { encoding: "utf8", timeout: 20_000, env: { ...process.env, ...keyring.env, DISPLAY: display.display } }).trim();

/** The X window of the host's visible window titled `title`, once it is on screen. */
async function visibleWindow(title: string): Promise<string> {
  let id = "";
  await vi.waitFor(() => {
    id = run("xdotool", "search", "--all", "--onlyvisible", "--pid", String(host.process.pid), "--name", `^${title}$`).split("\n").pop()!;
    expect(id).not.toBe("");
  }, patient);
  return id;
}

const js = (value: unknown) => JSON.stringify(value);
const clickButton = (page: Page, text: string) =>
  page.evaluate(`[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${js(text)}).click()`);
const hasButton = (page: Page, text: string) =>
  page.evaluate<boolean>(`[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === ${js(text)} && !b.disabled)`);
const previewStatus = () => preview.evaluate<string>(`document.querySelector("[data-preview-status]")?.textContent ?? ""`);
/** The PDF the host holds for a preview id, as the page reads it, in Base64. */
const heldPdf = (page: Page, id: string) =>
  page.evaluate<string>(`window.__QUORVEL_HOST__.invoke("read_preview_pdf", { id: ${js(id)} }).then(
    (bytes) => { let s = ""; for (const b of new Uint8Array(bytes)) s += String.fromCharCode(b); return btoa(s); },
    (error) => "error: " + error)`);

beforeAll(async () => {
  display = await startDisplay();
  site = await serveStatic();
  standIn = await startStandIn();
  standIn.rest.seed({
    projects: [{ name: "Novel", documents: [1, 2, 3].map((n) => ({ title: `Chapter ${n}`, contentText: chapterText(n) })) }],
  });
  host = await Host.start(appOnBuiltPage(keyring, display, standIn.origin, site.url("/")));
  main = await host.page(site.url("/"));
  await signIn(main, "[data-testid=editor-slot]");
}, 90_000);

afterAll(async () => {
  preview?.close();
  main?.close();
  await host?.stop();
  await standIn?.close();
  await site?.close();
  keyring.stop();
  display?.stop();
});

describe("the preview window of the real app", () => {
  let firstId = "";

  it("Generate opens pdf-preview, which shows itself once its first page is drawn", async () => {
    await main.evaluate(`window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "pdf" } }))`);
    await vi.waitFor(async () => expect(await hasButton(main, "Generate")).toBe(true), patient);
    await clickButton(main, "Generate");
    preview = await host.page(`${site.origin}/?preview=`);
    firstId = await preview.evaluate<string>(`new URLSearchParams(location.search).get("preview")`);
    const window = await visibleWindow("Novel.pdf");
    await vi.waitFor(async () => expect(await previewStatus()).toMatch(/^\d+ pages?$/), patient);
    const drawn = `document.querySelector(".pdfPage[data-page-number='1'] canvas").width > 0`;
    await vi.waitFor(async () => expect(await preview.evaluate(drawn)).toBe(true), patient);

    // Lines of black text on the white page: an empty window has only the header's few dark
    // pixels. The window's picture follows the page's drawing by a frame or more.
    const shot = join(folders.HOME, "preview.png");
    const darkShare = () => {
      run("import", "-window", window, shot);
      return Number(run("convert", shot, "-colorspace", "Gray", "-threshold", "50%", "-format", "%[fx:1-mean]", "info:"));
    };
    await vi.waitFor(() => expect(darkShare()).toBeGreaterThan(0.01), { timeout: 15_000, interval: 500 });

    // Drawn while the window was still hidden, at the width it then showed at: the window's
    // first paint already holds page 1, and showing it never asked for a second drawing.
    const times = (name: string) => `performance.getEntriesByName(${js(name)}).map((entry) => entry.startTime)`;
    const [page1Drawn, firstPaint] = await preview.evaluate<[number[], number[]]>(
      `[${times("quorvel:preview-page-1-drawn")}, ${times("first-contentful-paint")}]`,
    );
    expect(page1Drawn).toHaveLength(1);
    expect(page1Drawn[0]).toBeLessThan(firstPaint[0]!);
  }, 60_000);

  let currentId = "";

  it("a changed setting updates the open window in place, without loading its page again", async () => {
    await preview.evaluate(`(window.__stillThisPage = true, window.__ids = [],
      window.__QUORVEL_HOST__.listen("preview-updated", (id) => window.__ids.push(id)))`);
    const pageNumbers = `[...document.querySelectorAll("select")].find((s) => [...s.options].some((o) => o.value === "footer-outer"))`;
    await main.evaluate(`(() => {
      const select = ${pageNumbers};
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, "none");
      select.dispatchEvent(new Event("change", { bubbles: true }));
    })()`);
    // The host now holds a newer PDF, and the page read it without navigating.
    await vi.waitFor(async () => expect(await heldPdf(preview, firstId)).toBe("error: that preview is no longer available"), patient);
    await vi.waitFor(async () => expect(await previewStatus()).toMatch(/^\d+ pages?$/), patient);
    expect(await preview.evaluate(`window.__stillThisPage === true`)).toBe(true);
    expect(await preview.evaluate(`new URLSearchParams(location.search).get("preview")`)).toBe(firstId);
    [currentId] = await preview.evaluate<string[]>(`window.__ids`);
    expect(currentId).toMatch(/^\d{19,}$/);
  }, 60_000);

  it("Download saves the very bytes the host printed", async () => {
    const printed = Buffer.from(await heldPdf(preview, currentId), "base64");
    expect(printed.subarray(0, 5).toString()).toBe("%PDF-");
    await clickButton(preview, "Download");
    // The save dialog, answered as the writer would: its suggested name, then Save.
    const driven = run("/usr/bin/python3", join(repoRoot, "tests/native/tools/drive_save_dialog.py"), String(host.process.pid), "save");
    expect(driven).toContain("name=Novel.pdf");
    const saved = join(downloads, "Novel.pdf");
    await vi.waitFor(() => expect(readFileSync(saved).length).toBe(printed.length), patient);
    expect(readFileSync(saved).equals(printed)).toBe(true);
    expect(readdirSync(downloads)).toEqual(["Novel.pdf"]);
  }, 60_000);

  it("closing the preview window tells the main window only", async () => {
    await main.evaluate(`(window.__closed = [], window.__QUORVEL_HOST__.listen("preview-closed", (p) => window.__closed.push(p)))`);
    await preview.evaluate(`(window.__closed = [], window.__QUORVEL_HOST__.listen("preview-closed", (p) => window.__closed.push(p)))`);
    const window = await visibleWindow("Novel.pdf");
    // As the writer closes it: Ctrl+W in the preview window.
    run("xdotool", "windowfocus", "--sync", window);
    run("xdotool", "key", "--clearmodifiers", "ctrl+w");
    await vi.waitFor(async () => expect(await main.evaluate(`window.__closed`)).toEqual([null]), patient);
    expect((await host.listPages()).some((page) => page.url.includes("?preview="))).toBe(false);
  }, 60_000);
});
