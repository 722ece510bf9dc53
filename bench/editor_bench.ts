// Benchmark of the document editor on the 200,000-word manuscript in Chromium: open time per
// surface, keystroke latency in the middle of the text (keydown to the next frame) with the
// display aids and an active find on and off, surface switches, and the undo history; each
// beside a bare rich-text editor (formatted) or a bare code editor (hybrid, markup) in the same run.
// Run: source scripts/env.sh && bash scripts/with-desktop.sh "npx tsx bench/editor_bench.ts"

import { fileURLToPath } from "node:url";
import { chromium, type Page } from "playwright-core";
import { buildFixture, chromiumPath, serveStatic } from "../tests/e2e/harness";

type Kind = "formatted" | "hybrid" | "markup" | "bare-tiptap" | "bare-codemirror";
type Bench = {
  open(kind: Kind, options?: { numbers?: boolean; spaces?: boolean }): Promise<number>;
  caretToMiddle(): void;
  takeKeyLatencies(): number[];
  find(query: string): Promise<void>;
  switchTo(label: string): Promise<number>;
  undo(): Promise<number>;
  history(): { recordFormattedMs: number; recordMarkdownMs: number; heapBytes: number | null };
};
declare global {
  interface Window {
    bench: Bench;
  }
}

const KEYS = 30;

const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
};
const median = (values: number[]) => quantile(values, 0.5);
const ms = (value: number) => `${value.toFixed(1)} ms`;

const fixture = await buildFixture(fileURLToPath(new URL("./editor_bench_page.tsx", import.meta.url)));
const site = await serveStatic(fixture.dir);
const browser = await chromium.launch({
  executablePath: chromiumPath(),
  headless: true,
  args: ["--headless", "--disable-gpu", "--no-first-run", "--enable-precise-memory-info", "--js-flags=--expose-gc"],
});

try {
  const page: Page = await browser.newPage({ viewport: { width: 1280, height: 840 } });
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  await page.route("**/api/v1/**", (route) =>
    route.fulfill({
      json: route.request().url().includes("/versions-list") ? { versions: [] } : { updatedAt: new Date().toISOString() },
    }),
  );
  await page.goto(site.url("/"));
  await page.waitForFunction(() => !!window.bench);

  const open = async (kind: Kind, options = {}) => page.evaluate(([k, o]) => window.bench.open(k as Kind, o as object), [kind, options] as const);
  const openTimes = async (kind: Kind) => {
    const times: number[] = [];
    for (let i = 0; i < 3; i += 1) times.push(await open(kind));
    return median(times);
  };

  console.log("open (median of 3)");
  const bareRich = await openTimes("bare-tiptap");
  const bareCode = await openTimes("bare-codemirror");
  for (const kind of ["formatted", "hybrid", "markup"] as const) {
    const time = await openTimes(kind);
    const bare = kind === "formatted" ? bareRich : bareCode;
    console.log(`  ${kind.padEnd(10)} ${ms(time).padStart(10)}   bare ${ms(bare).padStart(10)}   ratio ${(time / bare).toFixed(2)}`);
  }

  const typeKeys = async () => {
    await page.evaluate(() => window.bench.caretToMiddle());
    await page.waitForTimeout(300);
    await page.evaluate(() => window.bench.takeKeyLatencies());
    for (let i = 0; i < KEYS; i += 1) {
      await page.keyboard.type("abcdefghij"[i % 10]);
      await page.waitForTimeout(25);
    }
    await page.waitForTimeout(100);
    const latencies = await page.evaluate(() => window.bench.takeKeyLatencies());
    return { p50: quantile(latencies, 0.5), p95: quantile(latencies, 0.95) };
  };

  console.log(`keystroke latency, keydown to next frame (p50 / p95 of ${KEYS} keys)`);
  await open("bare-tiptap");
  const bareRichKeys = await typeKeys();
  await open("bare-codemirror");
  const bareCodeKeys = await typeKeys();
  console.log(`  bare rich text            ${ms(bareRichKeys.p50)} / ${ms(bareRichKeys.p95)}`);
  console.log(`  bare code editor          ${ms(bareCodeKeys.p50)} / ${ms(bareCodeKeys.p95)}`);
  for (const kind of ["formatted", "hybrid", "markup"] as const) {
    const bare = kind === "formatted" ? bareRichKeys : bareCodeKeys;
    for (const [label, options, find] of [
      ["plain", {}, false],
      ["invisibles", { spaces: true }, false],
      ["numbers", { numbers: true }, false],
      ["active find", {}, true],
    ] as const) {
      await open(kind, options);
      if (find) await page.evaluate(() => window.bench.find("the"));
      const keys = await typeKeys();
      console.log(
        `  ${`${kind}, ${label}`.padEnd(26)}${ms(keys.p50)} / ${ms(keys.p95)}   p95 ratio ${(keys.p95 / bare.p95).toFixed(2)}`,
      );
    }
  }

  console.log("surface switches");
  await open("formatted");
  for (const [from, to] of [
    ["formatted", "Hybrid view"],
    ["hybrid", "Formatted view"],
    ["formatted", "Markup view"],
    ["markup", "Hybrid view"],
    ["hybrid", "Markup view"],
    ["markup", "Formatted view"],
  ]) {
    const time = await page.evaluate((label) => window.bench.switchTo(label), to);
    console.log(`  ${from} -> ${to.replace(" view", "").toLowerCase()}`.padEnd(30) + ms(time));
  }

  console.log("undo");
  for (const kind of ["formatted", "hybrid", "markup"] as const) {
    await open(kind);
    await page.evaluate(() => window.bench.caretToMiddle());
    await page.keyboard.type("xyz");
    await page.waitForTimeout(700);
    const time = await page.evaluate(() => window.bench.undo());
    console.log(`  apply on ${kind}`.padEnd(30) + ms(time));
  }
  const history = await page.evaluate(() => window.bench.history());
  console.log(`  record a formatted snapshot  ${ms(history.recordFormattedMs)}`);
  console.log(`  record a Markdown snapshot   ${ms(history.recordMarkdownMs)}`);
  if (history.heapBytes !== null) console.log(`  heap of 60 formatted snapshots ${(history.heapBytes / 1048576).toFixed(1)} MiB`);
} finally {
  await browser.close();
  await site.close();
  await fixture.remove();
}
