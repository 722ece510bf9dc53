// Benchmark of the PDF export of a 200,000-word manuscript: the print HTML built by the page's
// own modules, printed by the real host (through its print test mode, and through the bridge
// from its own page), against headless Chromium's print-to-PDF of the same HTML in the same run.
// Run inside a desktop: bash scripts/with-desktop.sh "npx tsx bench/print_bench.ts"
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { buildExportHtml } from "../web/export/print_html";
import { Host, hostExecutable, userFolders } from "../tests/host/driver";
import { generateManuscript, manuscriptByChapter } from "../tests/support/manuscript";

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
const megabytes = (bytes: number) => `${(bytes / 1_000_000).toFixed(1)} MB`;

function best<T>(rounds: number, run: () => T): { ms: number; value: T } {
  let ms = Infinity;
  let value = run();
  for (let i = 0; i < rounds; i += 1) {
    const started = performance.now();
    value = run();
    ms = Math.min(ms, performance.now() - started);
  }
  return { ms, value };
}

// The print test mode, timed by its own log lines as they arrive: from "[spike] reading" to
// "[spike] wrote", with the steps between, so starting and ending the application do not count.
interface SpikeTimes {
  totalMs: number;
  steps: [string, number][];
}
function spikeRun(htmlPath: string, env: Record<string, string>): Promise<SpikeTimes> {
  return new Promise((done, failed) => {
    const child = spawn(hostExecutable, [], {
      env: { ...process.env, ...env, QUORVEL_PRINT_SPIKE: htmlPath },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let started = 0;
    let last = 0;
    let ended = 0;
    const steps: [string, number][] = [];
    let pending = "";
    child.stdout.on("data", (chunk: Buffer) => {
      const now = performance.now();
      pending += String(chunk);
      const lines = pending.split("\n");
      pending = lines.pop() ?? "";
      for (const line of lines) {
        const marker = /\[(spike|print)\] ([a-z ]+)/.exec(line);
        if (!marker) continue;
        if (marker[2].startsWith("reading")) started = last = now;
        else if (started) {
          steps.push([marker[2].trim(), now - last]);
          last = now;
        }
        if (marker[2].startsWith("wrote")) ended = now;
      }
    });
    child.on("exit", (code) =>
      code === 0 && ended ? done({ totalMs: ended - started, steps }) : failed(new Error(`the host exited with ${code}`)),
    );
  });
}

async function main() {
  const folder = mkdtempSync(join(tmpdir(), "quorvel-print-bench-"));
  const generated = generateManuscript({ words: 200_000 });
  const manuscript = manuscriptByChapter(generated.tree);
  const built = best(3, () => buildExportHtml(manuscript, { styleId: "reading-copy", pageSize: "a4", pageNumbers: "none" }));
  const html = built.value;
  const htmlPath = join(folder, "book.html");
  writeFileSync(htmlPath, html);
  const htmlBytes = Buffer.byteLength(html);
  console.log(`manuscript: ${generated.words} words in ${manuscript.documents.length} documents`);
  console.log(`print HTML: ${megabytes(htmlBytes)} built in ${seconds(built.ms)}`);

  // Host, print test mode: the better of two runs.
  const env = userFolders();
  const runs = [await spikeRun(htmlPath, env), await spikeRun(htmlPath, env)];
  const spike = runs.reduce((a, b) => (b.totalMs < a.totalMs ? b : a));
  const hostPrintMs = spike.totalMs;
  const pdfPath = `${htmlPath}.pdf`;
  const pages = /Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [pdfPath], { encoding: "utf8" }))?.[1];
  console.log(`host print: ${seconds(hostPrintMs)} (${pages} pages, ${megabytes(statSync(pdfPath).size)} of PDF)`);
  for (const [step, ms] of spike.steps) console.log(`  ${step}: ${seconds(ms)}`);

  // Host, through the bridge from its own page: the HTML goes in as the command's JSON
  // argument, the PDF comes back as raw bytes.
  const server = createServer((_request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8", "access-control-allow-origin": "*" });
    response.end(html);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const source = `http://127.0.0.1:${(server.address() as AddressInfo).port}/book.html`;
  const host = await Host.start(env);
  let bridge: { invokeMs: number; pdfBytes: number };
  try {
    const page = await host.page("http://127.0.0.1");
    bridge = await page.evaluate(`(async () => {
      const html = await (await fetch(${JSON.stringify(source)})).text();
      const started = performance.now();
      const pdf = await window.__QUORVEL_HOST__.invoke("print_html_pdf", { html });
      return { invokeMs: performance.now() - started, pdfBytes: pdf.byteLength };
    })()`);
  } finally {
    await host.stop();
    server.close();
  }
  // The bridge's share is what the page waits beyond the print test mode's own time; within
  // the noise of two print runs it reads as zero.
  const bridgeMs = bridge.invokeMs - hostPrintMs;
  console.log(
    `print_html_pdf from the page: ${seconds(bridge.invokeMs)} for ${megabytes(htmlBytes)} in and ${megabytes(bridge.pdfBytes)} out ` +
      `(beyond the print itself: ${seconds(bridgeMs)})`,
  );

  // Chromium, same HTML, same run.
  const browser = await chromium.launch({
    executablePath: execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim(),
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
    ],
  });
  try {
    const tab = await browser.newPage();
    const loading = performance.now();
    await tab.setContent(html, { waitUntil: "load" });
    const loadMs = performance.now() - loading;
    const started = performance.now();
    const pdf = await tab.pdf({ preferCSSPageSize: true, printBackground: true });
    const chromiumMs = performance.now() - started;
    const chromiumPath = join(folder, "chromium.pdf");
    writeFileSync(chromiumPath, pdf);
    const chromiumPages = /Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [chromiumPath], { encoding: "utf8" }))?.[1];
    console.log(`chromium: page loaded in ${seconds(loadMs)}, printed in ${seconds(chromiumMs)} (${chromiumPages} pages)`);
    console.log(
      `host / chromium, printing: ${(hostPrintMs / chromiumMs).toFixed(2)}×; loading and printing: ${(hostPrintMs / (loadMs + chromiumMs)).toFixed(2)}×`,
    );
    console.log(`full export (HTML build + print_html_pdf): ${seconds(built.ms + bridge.invokeMs)}`);
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
