// Copy and Paste from the editor's right-click menu in the real host's window: the text goes to
// the system clipboard and comes back from it, as another program (xclip) sees and sets it. The
// clicks are the display's own, since the web view lets a page use the clipboard only during one.
import { execFileSync, spawn } from "node:child_process";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { serveStatic, type StaticSite } from "../e2e/harness";
import { startStandIn, type StandIn } from "../service/index";
import { appOnBuiltPage, installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { has, openDocument, patient, pressSignIn } from "./page_steps";

const folders = userFolders();
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let display: Awaited<ReturnType<typeof startDisplay>>;
let site: StaticSite;
let standIn: StandIn;
let host: Host | undefined;
let page: Page;
let chapter: string;

const onDisplay = () => ({ ...process.env, DISPLAY: display.display });
const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: onDisplay() }).trim();
const readClipboard = () =>
  execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5_000, env: onDisplay() });

/**
 * Owns the clipboard with `text`, as another program would, offering it as GTK programs do: the
 * web view asks for "text/plain" and reads a clipboard that only offers UTF8_STRING as empty.
 */
async function writeClipboard(text: string) {
  const owner = spawn("xclip", ["-selection", "clipboard", "-t", "text/plain;charset=utf-8", "-i"], {
    env: onDisplay(),
    stdio: ["pipe", "ignore", "ignore"],
  });
  owner.stdin.end(text);
  await new Promise((done) => owner.once("exit", done));
}

const richText = `document.querySelector("[data-testid=editor-slot] .ProseMirror")?.textContent ?? ""`;

/** Where a point of the page is on the screen: read once from a real click on the page. */
let offset = { x: 0, y: 0 };
async function calibrate() {
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host!.process.pid), "--name", "^Quorvel$").split("\n").pop()!;
  xdotool("windowfocus", "--sync", window);
  const geometry = Object.fromEntries(
    xdotool("getwindowgeometry", "--shell", window)
      .split("\n")
      .map((line) => line.split("=")),
  );
  await page.evaluate(
    `(window.__click = null, addEventListener("mousedown", (e) => (window.__click = { x: e.clientX, y: e.clientY }), { once: true, capture: true }), true)`,
  );
  const screen = { x: Number(geometry.X) + 40, y: Number(geometry.Y) + Number(geometry.HEIGHT) - 40 };
  xdotool("mousemove", "--sync", String(screen.x), String(screen.y));
  xdotool("click", "1");
  const client = await vi.waitFor(async () => {
    const seen = await page.evaluate<{ x: number; y: number } | null>("window.__click");
    if (!seen) throw new Error("the click did not reach the page");
    return seen;
  }, patient);
  offset = { x: screen.x - client.x, y: screen.y - client.y };
}

async function clickAt(point: { x: number; y: number }, button: "1" | "3") {
  xdotool("mousemove", "--sync", String(Math.round(point.x + offset.x)), String(Math.round(point.y + offset.y)));
  xdotool("click", button);
}

/** The page point in the middle of `word` in the formatted text. */
const wordPoint = (word: string) =>
  page.evaluate<{ x: number; y: number }>(`(() => {
    const root = document.querySelector("[data-testid=editor-slot] .ProseMirror");
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent.indexOf(${JSON.stringify(word)});
      if (at < 0) continue;
      const range = document.createRange();
      range.setStart(node, at + 1);
      range.setEnd(node, at + 2);
      const rect = range.getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    }
    return null;
  })()`);

async function chooseFromMenu(word: string, label: string) {
  await clickAt(await wordPoint(word), "3");
  const item = `[...document.querySelectorAll("[data-editor-context-menu] [role=menuitem]")].find((row) => row.textContent.trim() === ${JSON.stringify(label)})`;
  await vi.waitFor(async () => expect(await page.evaluate(`Boolean(${item})`)).toBe(true), patient);
  const box = await page.evaluate<{ x: number; y: number }>(
    `(() => { const r = ${item}.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`,
  );
  await clickAt(box, "1");
  await vi.waitFor(async () => expect(await page.evaluate(has("[data-editor-context-menu]"))).toBe(false), patient);
}

beforeAll(async () => {
  display = await startDisplay();
  site = await serveStatic();
  standIn = await startStandIn();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Chapter", contentText: "It rained on the harbour." }] }],
  }));
  host = await Host.start(appOnBuiltPage(keyring, display, standIn.origin, site.url("/")));
  page = await host.page(site.origin);
  await pressSignIn(page);
  await openDocument(page, chapter, "It rained on the harbour.");
  await vi.waitFor(async () => expect(await page.evaluate(has("button[aria-label='Formatted view']"))).toBe(true), patient);
  await page.evaluate(`document.querySelector("button[aria-label='Formatted view']").click()`);
  await vi.waitFor(async () => expect(await page.evaluate(richText)).toContain("It rained on the harbour."), patient);
  // The splash stays over the workspace until the account's settings are applied.
  await vi.waitFor(async () => expect(await page.evaluate(has(".quorvel-splash"))).toBe(false), patient);
  await calibrate();
}, 90_000);

afterAll(async () => {
  page?.close();
  await host?.stop();
  await standIn?.close();
  await site?.close();
  keyring.stop();
  display?.stop();
});

it("Copy puts the right-clicked word on the system clipboard, and Paste puts the clipboard's text in its place", async () => {
  await writeClipboard("nothing yet");
  await chooseFromMenu("harbour", "Copy");
  await vi.waitFor(() => expect(readClipboard()).toBe("harbour"), patient);

  await writeClipboard("stormed");
  await chooseFromMenu("rained", "Paste");
  await vi.waitFor(async () => expect(await page.evaluate(richText)).toBe("It stormed on the harbour."), patient);
}, 90_000);
