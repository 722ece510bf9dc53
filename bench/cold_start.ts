// Start-up time (exec to the load event of the page in "main") and resident memory of the
// host with its web processes, against bench_baseline on the same page. Prints JSON.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, resolve } from "node:path";
import { Host, userFolders } from "../tests/host/driver";

const build = resolve(process.env.QUORVEL_BUILD ?? "build/host");
const webDist = resolve("build/web-dist");
const runs = Number(process.env.BENCH_RUNS ?? 5);

const types: Record<string, string> = {
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".html": "text/html; charset=utf-8",
};

/** The same built page, served by Node for the baseline program. */
function serveWebDist(): Promise<string> {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = existsSync(join(webDist, path)) && !path.includes("..") ? join(webDist, path) : join(webDist, "index.html");
    response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`)));
}

function children(pid: number): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push(Number(entry), ...children(Number(entry)));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

function rssKiB(pid: number): number {
  let total = 0;
  for (const id of [pid, ...children(pid)]) {
    try {
      const line = readFileSync(`/proc/${id}/status`, "utf8")
        .split("\n")
        .find((l) => l.startsWith("VmRSS:"));
      total += Number(line?.split(/\s+/)[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

async function measure(executable: string, args: string[], env: Record<string, string>, urlPrefix: string) {
  const started = Date.now();
  const host = await Host.spawn(executable, args, { ...userFolders(), ...env });
  try {
    const page = await host.page(urlPrefix, 30_000);
    const [navigatedAt, loadedAt] = await page.evaluate<[number, number]>(`new Promise((done) =>
      document.readyState === "complete" ? done() : addEventListener("load", () => done()))
      .then(() => [performance.timing.navigationStart, performance.timing.loadEventStart])`);
    await new Promise((done) => setTimeout(done, 1_500));
    const rss = rssKiB(host.process.pid!);
    page.close();
    return { startMs: loadedAt - started, navigationMs: navigatedAt - started, rssMiB: rss / 1024 };
  } finally {
    await host.stop();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const baselineUrl = await serveWebDist();
type Run = { startMs: number; navigationMs: number; rssMiB: number };
const host: Run[] = [];
const baseline: Run[] = [];
for (let i = 0; i < runs; i++) {
  host.push(await measure(join(build, "quorvel"), [], {}, "http://127.0.0.1:"));
  baseline.push(await measure(join(build, "bench_baseline"), [baselineUrl], {}, baselineUrl));
}
const summarise = (list: Run[]) => ({
  startMs: median(list.map((r) => r.startMs)),
  // exec to the start of the page's navigation: the program's own start-up
  navigationMs: median(list.map((r) => r.navigationMs)),
  rssMiB: median(list.map((r) => r.rssMiB)),
});
const summary = { runs, host: summarise(host), baseline: summarise(baseline) };
console.log(
  JSON.stringify({
    ...summary,
    startRatio: summary.host.startMs / summary.baseline.startMs,
    rssRatio: summary.host.rssMiB / summary.baseline.rssMiB,
  }),
);
process.exit(0);
