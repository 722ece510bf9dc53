// Closing the real app's window, quitting it or ending it with a signal right after typing: the
// host has the page send its pending autosave first and waits for it, so the typing reaches the (slow) service, or the
// device when the service is down, before the window ends; a page that never answers holds the
// quit only up to the host's bound.
import { execFileSync } from "node:child_process";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { serveStatic, type StaticSite } from "../e2e/harness";
import { startStandIn, type StandIn } from "../service/index";
import { appOnBuiltPage, installRecordingBrowser, startDisplay, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { editable, has, openDocument, patient, signIn } from "./page_steps";

const folders = userFolders();
installRecordingBrowser(folders);
const keyring = startKeyring(folders);
let display: Awaited<ReturnType<typeof startDisplay>>;
let site: StaticSite;
let standIn: StandIn;
let chapter: string;
let host: Host | undefined;
let page: Page | undefined;

const serviceDelayMs = 1500;

const xdotool = (...args: string[]) =>
  execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: { ...process.env, DISPLAY: display.display } }).trim();

// The typing parked on the device lives in the page's storage, which belongs to the page's
// origin. The host's own server takes the first free port of four, and other runs on this
// machine take and free those ports all the time, so two starts of it can land on two origins
// and the second would never see what the first parked. Every start here loads the same build
// from one address that this file holds, as a user's app does from its usual port.
async function launch(): Promise<Page> {
  host = await Host.start(appOnBuiltPage(keyring, display, standIn.origin, site.url("/")));
  page = await host.page(site.origin);
  return page;
}

const openChapter = (p: Page) => openDocument(p, chapter, "It rained.");

/** Types at the end of the open document as the writer would, through the editing commands. */
async function typeAtEnd(p: Page, text: string) {
  await p.evaluate(`(() => {
    const editor = document.querySelector(${JSON.stringify(editable)});
    editor.focus();
    const last = editor.lastElementChild ?? editor;
    const range = document.createRange();
    range.selectNodeContents(last);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return document.execCommand("insertText", false, ${JSON.stringify(text)});
  })()`);
}

/** Presses keys in this host's main window, which has its display to itself. */
function press(keys: string): number {
  const window = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host!.process.pid), "--name", "^Quorvel$").split("\n").pop()!;
  xdotool("windowfocus", "--sync", window);
  const pressedAt = Date.now();
  xdotool("key", "--clearmodifiers", keys);
  return pressedAt;
}

const puts = () => standIn.rest.callsTo("PUT", `/api/v1/documents/${chapter}/content`);
const storedText = () => standIn.rest.state.projects[0].documents.find((d) => d.id === chapter)?.contentText ?? "";

/** How many saves the page holds on the device, waiting for the service. */
const parkedOnDevice = (p: Page) =>
  p.evaluate<number>(`new Promise((done) => {
    const open = indexedDB.open("quorvel-offline");
    open.onerror = () => done(-1);
    open.onsuccess = () => {
      const db = open.result;
      const count = db.transaction("pendingSaves").objectStore("pendingSaves").count();
      count.onsuccess = () => {
        db.close();
        done(count.result);
      };
    };
  })`);

const exited = () => host!.process.exitCode !== null || host!.process.signalCode !== null;

async function mainPageGone(): Promise<boolean> {
  if (exited()) return true;
  return !(await host!.listPages().catch(() => [])).some((listed) => listed.url.startsWith(site.origin));
}

/** Waits until `done` holds; answers the time it did. */
async function whenDone(done: () => Promise<boolean> | boolean, timeoutMs = 30_000): Promise<number> {
  const started = Date.now();
  while (!(await done())) {
    if (Date.now() - started > timeoutMs) throw new Error(`still not done after ${timeoutMs} ms: ${host!.output.join("")}`);
    await new Promise((wait) => setTimeout(wait, 50));
  }
  return Date.now();
}

beforeAll(async () => {
  display = await startDisplay();
  site = await serveStatic();
  standIn = await startStandIn();
  ({ Chapter: chapter } = standIn.rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Chapter", contentText: "It rained." }] }],
  }));
  const p = await launch();
  // Signed in once; every test starts the app again on the stored session.
  await signIn(p, "[data-testid=editor-slot]");
  page!.close();
  await host!.stop();
}, 60_000);

afterEach(async () => {
  await standIn.start();
  standIn.rest.clearFaults();
  page?.close();
  await host?.stop();
});

afterAll(async () => {
  await standIn?.close();
  await site?.close();
  keyring.stop();
  display?.stop();
});

describe("leaving the real app with typing not yet sent", () => {
  it.each([
    ["closing the window (Ctrl+W)", "ctrl+w", " Kept on close."],
    ["quitting (Ctrl+Q)", "ctrl+q", " Kept on quit."],
  ])(
    "%s sends the pending autosave and waits for the service before the window ends",
    async (_, keys, typed) => {
      const p = await launch();
      await openChapter(p);
      standIn.rest.fault({ method: "PUT", path: "/api/v1/documents/:id/content", delayMs: serviceDelayMs });
      const before = puts().length;
      await typeAtEnd(p, typed);
      const typedAt = Date.now();
      const pressedAt = press(keys);
      // Well inside the 2 s autosave delay: only the close can have sent it.
      expect(pressedAt - typedAt).toBeLessThan(1000);

      const took = (await whenDone(keys === "ctrl+q" ? exited : mainPageGone)) - pressedAt;
      expect(storedText()).toContain(typed.trim());
      expect(puts().length).toBe(before + 1);
      expect(took).toBeGreaterThanOrEqual(serviceDelayMs - 100);
      // Closing "main" ends the program as quitting does: nothing else would be left to use.
      await whenDone(exited);
      expect(host!.process.exitCode).toBe(0);
    },
    90_000,
  );

  it("quitting while the service cannot be reached parks the typing on the device, and the next start sends it", async () => {
    const p = await launch();
    await openChapter(p);
    await standIn.stop();
    await typeAtEnd(p, " Kept offline.");
    press("ctrl+q");
    await whenDone(exited);
    expect(host!.process.exitCode).toBe(0);
    expect(storedText()).not.toContain("Kept offline.");

    page!.close();
    await standIn.start();
    const next = await launch();
    await openChapter(next);
    await vi.waitFor(() => expect(storedText()).toContain("Kept offline."), patient);
    // Once sent it leaves the device as well; a copy left behind would go out again at the next
    // start, against the newer text it has itself become, and meet it as a conflict.
    await vi.waitFor(async () => expect(await parkedOnDevice(next)).toBe(0), patient);
  }, 90_000);

  it("a copy left on the device after the service took it is dropped at the next start, not sent as a conflict", async () => {
    // What an app ended between a save's answer and the removal of its parked copy leaves.
    const stored = standIn.rest.state.projects[0].documents.find((d) => d.id === chapter)!;
    const copy = {
      documentId: chapter,
      contentJson: JSON.parse(stored.contentJson as string),
      contentText: stored.contentText,
      expectedUpdatedAt: "2020-01-01T00:00:00.000Z",
      queuedAt: "2020-01-01T00:00:00.000Z",
    };
    const p = await launch();
    await openChapter(p);
    await p.evaluate(`new Promise((done) => {
      const open = indexedDB.open("quorvel-offline");
      open.onsuccess = () => {
        const writing = open.result.transaction("pendingSaves", "readwrite");
        writing.objectStore("pendingSaves").put(${JSON.stringify(copy)});
        writing.oncomplete = () => done(true);
      };
    })`);
    expect(await parkedOnDevice(p)).toBe(1);
    page!.close();
    await host!.stop();

    const before = puts().length;
    const next = await launch();
    await openChapter(next);
    await vi.waitFor(async () => expect(await parkedOnDevice(next)).toBe(0), patient);
    expect(puts().length).toBe(before);
    expect(storedText()).toBe(stored.contentText);
  }, 90_000);

  it("SIGTERM right after typing sends the pending autosave to the slow service before the app ends", async () => {
    const p = await launch();
    await openChapter(p);
    standIn.rest.fault({ method: "PUT", path: "/api/v1/documents/:id/content", delayMs: serviceDelayMs });
    const before = puts().length;
    await typeAtEnd(p, " Kept on SIGTERM.");
    const sentAt = Date.now();
    host!.process.kill("SIGTERM");
    const took = (await whenDone(exited)) - sentAt;
    expect(storedText()).toContain("Kept on SIGTERM.");
    expect(puts().length).toBe(before + 1);
    expect(took).toBeGreaterThanOrEqual(serviceDelayMs - 100);
    expect(host!.process.exitCode).toBe(0);
  }, 90_000);

  it("SIGTERM while the service cannot be reached parks the typing, and the next start sends it", async () => {
    const p = await launch();
    await openChapter(p);
    await standIn.stop();
    await typeAtEnd(p, " Kept through SIGTERM offline.");
    host!.process.kill("SIGTERM");
    await whenDone(exited);
    expect(host!.process.exitCode).toBe(0);
    expect(storedText()).not.toContain("Kept through SIGTERM offline.");

    page!.close();
    await standIn.start();
    const next = await launch();
    await openChapter(next);
    await vi.waitFor(() => expect(storedText()).toContain("Kept through SIGTERM offline."), patient);
  }, 90_000);

  it("a second signal during the flush ends the app at once", async () => {
    const p = await launch();
    await openChapter(p);
    standIn.rest.fault({ method: "PUT", path: "/api/v1/documents/:id/content", delayMs: 4_000 });
    await typeAtEnd(p, " Not waited for.");
    host!.process.kill("SIGTERM");
    await new Promise((wait) => setTimeout(wait, 300));
    expect(exited()).toBe(false);
    const secondAt = Date.now();
    host!.process.kill("SIGINT");
    const took = (await whenDone(exited)) - secondAt;
    expect(took).toBeLessThan(2_000);
    expect(host!.process.exitCode).toBe(128 + 2);
  }, 90_000);

  it("quits after the bound when the page's flush never answers", async () => {
    const p = await launch();
    await openChapter(p);
    // A setter that keeps it: the editors put their own hook back whenever they mount. Its
    // promise stays reachable, as one waiting on a request would (WebKit drops a lost one).
    await p.evaluate(`(() => {
      const held = (window.__heldFlushes = []);
      const never = () => new Promise((resolve) => held.push(resolve));
      Object.defineProperty(window, "__QUORVEL_FLUSH__", { get: () => never, set: () => {}, configurable: true });
      return true;
    })()`);
    const pressedAt = press("ctrl+q");
    const took = (await whenDone(exited)) - pressedAt;
    expect(took).toBeGreaterThanOrEqual(4_800);
    expect(took).toBeLessThan(12_000);
  }, 90_000);
});
