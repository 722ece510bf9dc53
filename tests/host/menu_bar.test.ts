// The real host's menu bar, used with the keyboard as a writer without a mouse would: Edit › Find…
// opens the page's find bar over the open document, and the About panel shows the application's
// icon and version.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { has, openDocument, patient, pressSignIn } from "./page_steps";

const folders = userFolders();
const opened = installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let display: Awaited<ReturnType<typeof startDisplay>>;
let standIn: StandIn;
let host: Host;
let page: Page;
let chapter: string;

const xdotool = (...args: string[]) =>
  execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: { ...process.env, DISPLAY: display.display } }).trim();

beforeAll(async () => {
  display = await startDisplay();
  standIn = await startStandIn();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Chapter", contentText: "It rained." }] }],
  }));
  host = await Host.start({ ...keyring.env, DISPLAY: display.display, QUORVEL_SERVICE_ORIGIN: standIn.origin });
  page = await host.page("http://127.0.0.1:");
  await pressSignIn(page);
  await openDocument(page, chapter, "It rained.", "[data-writing-area]");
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

// The menu's own items, reached with the keyboard as a writer would: each sends its event (or
// key) into the main page; the page's own handling of the export events is kept out, since it
// belongs to the export's tests.
it("each item of its own does its part in the main page", async () => {
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "^Quorvel$").split("\n").pop()!;
  await page.evaluate(`(() => {
    window.__menuRecord = [];
    const keep = (text) => (event) => { event.stopImmediatePropagation(); window.__menuRecord.push(text(event)); };
    window.addEventListener("quorvel:export", keep((event) => "export " + event.detail.format), true);
    window.addEventListener("quorvel:check-updates", keep(() => "check-updates"), true);
  })()`);
  const keys = async (...pressed: string[]) => {
    xdotool("windowfocus", "--sync", window);
    for (const key of pressed) {
      xdotool("key", "--clearmodifiers", key);
      await new Promise((done) => setTimeout(done, 250));
    }
  };
  // File › Export: the submenu opens on its first item; Down skips the separator.
  const exportItem = (downs: number) => keys("F10", "Right", "Down", "Down", "Right", ...Array(downs).fill("Down"), "Return");
  for (let i = 0; i < 7; i++) await exportItem(i);
  await keys("ctrl+shift+p");
  // F10 opens the Quorvel menu with no item chosen: the first Down is About.
  await keys("F10", "Down", "Down", "Return");
  const record = ["pdf-quick", "pdf", "epub", "docx", "markdown", "html", "archive", "pdf-quick"].map((format) => `export ${format}`);
  await vi.waitFor(async () => expect(await page.evaluate("window.__menuRecord")).toEqual([...record, "check-updates"]), {
    timeout: 5_000,
    interval: 100,
  });

  // Quorvel › Release Notes opens the change log in the system browser.
  await keys("F10", "Down", "Down", "Down", "Return");
  await vi.waitFor(() => expect(existsSync(opened) ? readFileSync(opened, "utf8") : "").toContain("/changelog"), {
    timeout: 10_000,
    interval: 100,
  });

  // Ctrl+N is New Document's: the sidebar makes one.
  const rows = `document.querySelectorAll("[data-testid^=document-row-]").length`;
  const before = await page.evaluate<number>(rows);
  await keys("ctrl+n");
  await vi.waitFor(async () => expect(await page.evaluate<number>(rows)).toBe(before + 1), patient);

  // Ctrl+R reloads the page, which comes back with its document list.
  await page.evaluate("window.__beforeReload = true");
  await keys("ctrl+r");
  await vi.waitFor(
    async () =>
      expect(await page.evaluate(`({ kept: window.__beforeReload ?? false, rows: ${rows} })`)).toEqual({ kept: false, rows: before + 1 }),
    patient,
  );
}, 90_000);
