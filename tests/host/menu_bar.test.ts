// The real host's menu bar, used with the keyboard as a writer without a mouse would: Edit › Find…
// opens the page's find bar over the open document, and the About panel shows the application's
// icon and version.
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";

const folders = userFolders();
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let display: Awaited<ReturnType<typeof startDisplay>>;
let standIn: StandIn;
let host: Host;
let page: Page;
let chapter: string;

const patient = { timeout: 30_000, interval: 200 };
const xdotool = (...args: string[]) =>
  execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: { ...process.env, DISPLAY: display.display } }).trim();
const has = (selector: string) => `Boolean(document.querySelector(${JSON.stringify(selector)}))`;
const signInButton = `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Sign in")`;

beforeAll(async () => {
  display = await startDisplay();
  standIn = await startStandIn();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Chapter", contentText: "It rained." }] }],
  }));
  host = await Host.start({ ...keyring.env, DISPLAY: display.display, QUORVEL_SERVICE_ORIGIN: standIn.origin });
  page = await host.page("http://127.0.0.1:");
  await vi.waitFor(async () => expect(await page.evaluate(`Boolean(${signInButton})`)).toBe(true), patient);
  await page.evaluate(`${signInButton}.click()`);
  const row = `[data-testid="document-row-${chapter}"]`;
  await vi.waitFor(async () => expect(await page.evaluate(has(row))).toBe(true), patient);
  await page.evaluate(`document.querySelector(${JSON.stringify(row)}).click()`);
  await vi.waitFor(
    async () => expect(await page.evaluate(`document.querySelector("[data-writing-area]")?.textContent ?? ""`)).toContain("It rained."),
    patient,
  );
}, 90_000);

afterAll(async () => {
  page?.close();
  await host?.stop();
  await standIn?.close();
  keyring.stop();
  display?.stop();
});

it("Edit › Find… opens the find bar", async () => {
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "^Quorvel$").split("\n").pop()!;
  xdotool("windowfocus", "--sync", window);
  expect(await page.evaluate(has("[role=search], [data-find-bar]"))).toBe(false);
  // F10 opens the first menu (Quorvel); Right goes on to File, then Edit; Up wraps to its last item.
  xdotool("key", "--clearmodifiers", "F10");
  await new Promise((done) => setTimeout(done, 300));
  for (const key of ["Right", "Right", "Up", "Return"]) {
    xdotool("key", "--clearmodifiers", key);
    await new Promise((done) => setTimeout(done, 200));
  }
  await vi.waitFor(async () => expect(await page.evaluate(has("[role=search], [data-find-bar]"))).toBe(true), {
    timeout: 5_000,
    interval: 100,
  });
}, 60_000);

it("the windows carry the application's icon, which the About panel shows", async () => {
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "^Quorvel$").split("\n").pop()!;
  const icon = execFileSync("xprop", ["-display", display.display, "-len", "8", "-id", window, "_NET_WM_ICON"], { encoding: "utf8" });
  // xprop describes an icon it finds ("Icon (256 x 256)"); without one it says "not found".
  expect(icon).not.toContain("not found");
  expect(icon).toMatch(/Icon \(\d+/);
  xdotool("windowfocus", "--sync", window);
  xdotool("key", "--clearmodifiers", "F10");
  await new Promise((done) => setTimeout(done, 300));
  xdotool("key", "--clearmodifiers", "Return");
  const about = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "About Quorvel");
  expect(about).not.toBe("");
  xdotool("key", "--clearmodifiers", "Escape");
}, 60_000);
