// The page that the real host serves from its embedded files renders in a browser.
import { execFileSync } from "node:child_process";
import { chromium, type Browser } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { Host, userFolders } from "./driver";

let host: Host;
let browser: Browser;

beforeAll(async () => {
  host = await Host.start(userFolders());
  browser = await chromium.launch({
    executablePath: execFileSync("which", ["chromium"]).toString().trim(),
    args: [
      "--headless",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
    ],
  });
});

afterAll(async () => {
  await browser?.close();
  await host?.stop();
});

it("serves the built page shell and its assets from the embedded table", async () => {
  // The main window shows where the server is, whichever port it got.
  const main = await host.page("http://127.0.0.1:");
  const origin = await main.evaluate<string>("location.origin");
  main.close();

  const page = await browser.newPage();
  const failures: string[] = [];
  page.on("requestfailed", (request) => failures.push(request.url()));
  page.on("response", (response) => {
    if (response.status() !== 200) failures.push(`${response.status()} ${response.url()}`);
  });
  // The preview page asks for its PDF as soon as its script has run; with no host here to
  // answer, it says so.
  const booted = page.waitForEvent("console", (message) => message.text().startsWith("Could not read the preview"));
  await page.goto(`${origin}/projects/1?preview=0`);
  await booted;
  expect(await page.title()).toBe("Quorvel");
  expect(failures).toEqual([]);
});
