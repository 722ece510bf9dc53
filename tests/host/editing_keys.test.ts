// The editing keys in the real host's window: the menu must leave Find and the undo keys to the
// page, whose editors keep their own history (WebKit's undo would otherwise run under it).
import { execFileSync } from "node:child_process";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Host, userFolders, type Page } from "./driver";

const folders = userFolders();
let host: Host;
let page: Page;

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000 }).trim();

async function until<T>(what: string, read: () => Promise<T>, holds: (value: T) => boolean, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (holds(value)) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(value)}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

/** Raises and focuses this host's main window; null when the display would not (a window went away). */
function focusOurWindow(): string | null {
  const windows = xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "^Quorvel$").split("\n");
  for (const window of windows.reverse()) {
    try {
      xdotool("windowraise", window);
      xdotool("windowfocus", "--sync", window);
      return window;
    } catch {
      // not a window that can take the focus; try the next one
    }
  }
  return null;
}

beforeAll(async () => {
  host = await Host.start(folders);
  page = await host.page("http://127.0.0.1:");
});

afterAll(async () => {
  page?.close();
  await host?.stop();
});

it("lets Ctrl+F, Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z reach the page as the writer's own key presses", async () => {
  await page.evaluate(`(() => {
    window.__keys = [];
    window.addEventListener("keydown", (event) => {
      if (event.ctrlKey && !["Control", "Shift", "Alt", "Meta"].includes(event.key)) window.__keys.push((event.isTrusted ? "" : "synthetic ") + (event.shiftKey ? "shift+" : "") + event.key.toLowerCase());
    }, true);
    return true;
  })()`);
  // Other tests' hosts may share the display and take the keyboard focus while their windows
  // open, so the presses are sent again (to a cleared list) until this window had the focus.
  let keys: string[] = [];
  for (let attempt = 0; attempt < 8 && keys.length < 4; attempt += 1) {
    await page.evaluate("(window.__keys = [], true)");
    if (!focusOurWindow()) continue;
    xdotool("key", "--clearmodifiers", "ctrl+f", "ctrl+z", "ctrl+y", "ctrl+shift+z");
    keys = await until(
      "the key presses",
      () => page.evaluate<string[]>("window.__keys"),
      (list) => list.length >= 4,
      3000,
    ).catch(() => []);
  }
  expect(keys).toEqual(["f", "z", "y", "shift+z"]);
});

it("does not refuse the app's own page a clipboard read inside the writer's click", async () => {
  // Text another program copied needs the host's permission, which only the app's origin gets.
  execFileSync("xclip", ["-selection", "clipboard"], { input: "from another program", stdio: ["pipe", "ignore", "ignore"], timeout: 5000 });
  await page.evaluate(`(() => {
    window.__clipboard = null;
    window.addEventListener("click", () => {
      navigator.clipboard.readText()
        .then((text) => { window.__clipboard = "read: " + text; }, (error) => { window.__clipboard = error.name; });
    }, { once: true });
    return true;
  })()`);
  let answer: string | null = null;
  for (let attempt = 0; attempt < 8 && answer === null; attempt += 1) {
    const window = focusOurWindow();
    if (!window) continue;
    xdotool("mousemove", "--window", window, "400", "400", "click", "1");
    answer = await until(
      "the clipboard read",
      () => page.evaluate<string | null>("window.__clipboard"),
      (value) => value !== null,
      3000,
    ).catch(() => null);
  }
  expect(answer).toMatch(/^read: /);
});
