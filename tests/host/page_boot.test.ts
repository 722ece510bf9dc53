// The embedded page booting in the real host's WebKitGTK window with the real bridge: the
// desktop set-up is in place and the page's diagnostics reach the host's log file.
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Host, userFolders, type Page } from "./driver";

const folders = userFolders();
let host: Host;
let page: Page;

async function logText(): Promise<string> {
  const entries = await readdir(folders.XDG_STATE_HOME, { withFileTypes: true, recursive: true });
  const logs = entries.filter((entry) => entry.isFile() && entry.name.endsWith(".log"));
  const texts = await Promise.all(logs.map((entry) => readFile(join(entry.parentPath, entry.name), "utf8")));
  return texts.join("\n");
}

async function until(what: string, holds: () => Promise<boolean>, timeoutMs = 20_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await holds().catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; host output: ${host.output.join("")}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

beforeAll(async () => {
  host = await Host.start(folders);
  page = await host.page("http://127.0.0.1:");
});

afterAll(async () => {
  page?.close();
  await host?.stop();
});

it("boots as the native main page and writes its start-up and state lines to the host's log", async () => {
  const origin = await page.evaluate<string>("location.origin");
  await until("the start-up line", async () =>
    (await logText()).includes(`env=production origin=${origin} protocol=http: quorvelHost=true`),
  );
  // The first 5 s tick always writes the sign-in and storage state.
  await until("the state line", async () =>
    (await logText()).includes("clerk=false user=none session=none cookies=true localStorage=true"),
  );

  const classes = (await page.evaluate<string>("document.documentElement.className")).split(" ");
  expect(classes).toContain("quorvel-native");
  // A decorated GTK window keeps its buttons in its own title bar: no room is made for them.
  expect(classes).not.toContain("quorvel-overlay-titlebar");
  // Link routing is installed: window.open is no longer the web view's own.
  expect(await page.evaluate<string>("String(window.open)")).not.toContain("[native code]");
});
