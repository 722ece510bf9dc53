// One running program per user: a second start hands over to the first, which comes forward,
// and ends; closing the main window ends the program, so the next start is the only one.
import { execFileSync } from "node:child_process";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, expect, it, vi } from "vitest";
import { startDisplay } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";

let probe: Server;
let origin: string;
// Focus is what this file looks at: a display of its own, where no other test's window takes it.
let display: Awaited<ReturnType<typeof startDisplay>>;
const folders = userFolders();
const running: Host[] = [];

const start = async (env: Record<string, string> = folders) => {
  const host = await Host.start({ ...env, DISPLAY: display.display, QUORVEL_DEV_URL: `${origin}/` });
  running.push(host);
  return host;
};
const exitOf = (host: Host) =>
  new Promise<number | null>((done) => (host.process.exitCode !== null ? done(host.process.exitCode) : host.process.once("exit", done)));
const xdotool = (...args: string[]) =>
  execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: { ...process.env, DISPLAY: display.display } }).trim();
const windowOf = (host: Host) =>
  xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid), "--name", "^Quorvel$").split("\n").pop()!;

beforeAll(async () => {
  display = await startDisplay();
  probe = createServer((_, response) => response.end("<!doctype html><title>probe</title><input id=field>"));
  await new Promise<void>((done) => probe.listen(0, "127.0.0.1", done));
  origin = `http://127.0.0.1:${(probe.address() as AddressInfo).port}`;
});

afterAll(async () => {
  for (const host of running) await host.stop();
  probe?.close();
  display?.stop();
});

it("a second start brings the running window forward and ends", async () => {
  const first = await start();
  const page: Page = await first.page(origin);
  const window = windowOf(first);
  // Focus elsewhere first: the root window of the display.
  xdotool("windowfocus", "--sync", xdotool("search", "--maxdepth", "0", "--name", ""));
  await vi.waitFor(async () => expect(await page.evaluate("document.hasFocus()")).toBe(false), { timeout: 5_000 });

  const second = await start();
  expect(await exitOf(second)).toBe(0);
  await vi.waitFor(async () => expect(await page.evaluate("document.hasFocus()")).toBe(true), { timeout: 5_000 });
  expect(xdotool("getwindowfocus")).toBe(window);
  expect(first.process.exitCode).toBe(null);
  expect((await first.listPages()).map((listed) => listed.url)).toEqual([`${origin}/`]);

  // Another user's data is another program's: it runs beside.
  const other = await start(userFolders());
  await other.page(origin);
  expect(other.process.exitCode).toBe(null);
  await other.stop();
  page.close();
}, 60_000);

it("closing the main window ends the program, and the next start runs on its own", async () => {
  const first = running[0];
  xdotool("windowfocus", "--sync", windowOf(first));
  xdotool("key", "--clearmodifiers", "ctrl+w");
  expect(await exitOf(first)).toBe(0);

  const next = await start();
  await next.page(origin);
  expect(next.process.exitCode).toBe(null);
}, 60_000);
