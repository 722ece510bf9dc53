// Benchmark of the document editor on manuscripts of 10,000, 50,000 and 200,000 words, in Chromium
// and in the real host's WebKitGTK window: open time per surface, keystroke latency in the middle
// of the text (keydown to the frame that shows it, laid out and painted) with the display aids and
// an active find on and off, memory of the page's process (PSS beside RSS, in the host), surface
// switches, and the undo history (applying a state, and the heap of the states typing makes); each
// beside a bare rich-text editor (formatted) or a bare code editor (hybrid, markup) in the same run
// of the same engine. Both engines get the same page, so the ratios compare; machine load varies
// between runs, so the absolute times do not.
// Run: bash bench/editor_bench.sh [chromium] [webkitgtk]   (both when none is named)
// BENCH_WORDS=10000,50000 names the sizes; BENCH_ONLY=open,keys,switches,undo,read,bridge runs only the named sections; BENCH_SURFACES=formatted,hybrid,markup
// only those surfaces in the open, keys and undo sections (the bare editors always run beside them).
// BENCH_VARIANTS=plain,invisibles,numbers,find runs only those variants of the keys section.
// BENCH_OPENS=9 opens each editor that many times in the open section (3 when not set).
// BENCH_ONLY=textarea (only when named) types into a bare text area under variations of its style;
// BENCH_VARIATIONS names some of them.

import { execFile } from "node:child_process";
import { createReadStream, readdirSync, readFileSync } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";
import { buildFixture, chromiumPath } from "../tests/e2e/harness";
import { Host, userFolders } from "../tests/host/driver";

const OPENS = Number(process.env.BENCH_OPENS) || 3;

type Kind = "formatted" | "hybrid" | "markup" | "bare-tiptap" | "bare-codemirror" | "bare-textarea";

/** A browser holding the bench page: the measuring sequence needs no more of it. */
interface Target {
  /** Evaluates an expression in the page, waiting for it when it is a promise; answers its JSON value. */
  evaluate<T>(expression: string): Promise<T>;
  /** Presses the keys of `text` as a writer would, through the engine's own input path. */
  type(text: string): Promise<void>;
  wait(ms: number): Promise<void>;
  /** The page's JavaScript heap in use after a full collection. */
  heapBytes(): Promise<number>;
  /** The resident and the proportional set size of the page's process, where the engine tells it. */
  memory(): Promise<{ rss: number; pss: number } | null>;
  /** Loads the bench page again with a manuscript of `words` words. */
  load(words: number): Promise<void>;
  close(): Promise<void>;
}

const KEYS = 30;
const TYPED_STATES = 60;
const SWITCH_ROUNDS = 3;
const VIEWPORT = { width: 1280, height: 840 };

const quantile = (values: number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;
};
const median = (values: number[]) => quantile(values, 0.5);
const ms = (value: number) => `${value.toFixed(1)} ms`;
const mib = (bytes: number) => `${(bytes / 1048576).toFixed(1)} MiB`;
const sleep = (time: number) => new Promise<void>((done) => setTimeout(done, time));

const listed = (name: string) =>
  process.env[name]
    ?.split(",")
    .map((item) => item.trim())
    .filter(Boolean);
const sections = listed("BENCH_ONLY");
const surfaces = (listed("BENCH_SURFACES") ?? ["formatted", "hybrid", "markup"]) as ("formatted" | "hybrid" | "markup")[];
const runs = (section: string) => !sections || sections.includes(section);
const variants = listed("BENCH_VARIANTS");
const sizes = (listed("BENCH_WORDS") ?? ["10000", "50000", "200000"]).map(Number);
// Sections that run only when named.
const named = (section: string) => !!sections?.includes(section);

async function measure(target: Target, words: number): Promise<void> {
  await target.load(words);
  // The page is navigating: an evaluation may be cut off by it, so the runner asks again.
  for (const deadline = Date.now() + 120_000; ; await sleep(100)) {
    if (await target.evaluate<boolean>(`window.bench?.words === ${words}`).catch(() => false)) break;
    if (Date.now() > deadline) throw new Error(`the bench page of ${words} words did not load`);
  }
  const open = (kind: Kind, options = {}) =>
    target.evaluate<number>(`window.bench.open(${JSON.stringify(kind)}, ${JSON.stringify(options)})`);
  const openTimes = async (kind: Kind) => {
    const times: number[] = [];
    for (let i = 0; i < OPENS; i += 1) times.push(await open(kind));
    return median(times);
  };

  if (runs("open")) await measureOpen();
  if (runs("open")) await measureMemory();
  if (runs("bridge")) await measureBridge();
  if (runs("keys")) await measureKeys();
  if (runs("switches")) await measureSwitches();
  if (runs("undo")) await measureUndo();
  if (runs("read")) await measureRead();
  if (named("textarea")) await measureTextarea();

  async function measureOpen() {
    console.log(`open (median of ${OPENS})`);
    const bareRich = await openTimes("bare-tiptap");
    const bareCode = await openTimes("bare-codemirror");
    // The markup surface is a text area: beside the code editor, a bare text area holding the same
    // text tells the engine's own cost from ours.
    const bareArea = surfaces.includes("markup") ? await openTimes("bare-textarea") : NaN;
    for (const kind of surfaces) {
      const wholes: number[] = [];
      const times: number[] = [];
      for (let i = 0; i < OPENS; i += 1) {
        times.push(await open(kind));
        wholes.push(await target.evaluate<number>("window.bench.lastWholeMs"));
      }
      const time = median(times);
      const bare = kind === "formatted" ? bareRich : bareCode;
      const area = kind === "markup" ? `   bare text area ${ms(bareArea).padStart(10)}   ratio ${(time / bareArea).toFixed(2)}` : "";
      // A long text's surface shows its first blocks first: when it holds all of the text.
      const whole = kind === "formatted" ? "" : `   whole text in ${ms(median(wholes))}`;
      console.log(
        `  ${kind.padEnd(10)} ${ms(time).padStart(10)}   bare ${ms(bare).padStart(10)}   ratio ${(time / bare).toFixed(2)}${area}${whole}`,
      );
    }
  }

  async function measureMemory() {
    const before = await target.memory();
    if (!before) return;
    console.log("memory of the page's process after opening (PSS counts shared pages once; RSS counts them whole)");
    const show = (label: string, memory: { rss: number; pss: number }) =>
      console.log(`  ${label.padEnd(18)} PSS ${mib(memory.pss).padStart(10)}   RSS ${mib(memory.rss).padStart(10)}`);
    for (const kind of ["bare-codemirror", ...surfaces] as Kind[]) {
      await open(kind);
      await target.wait(1500);
      show(kind, (await target.memory())!);
    }
  }

  // A call takes less than the page clock's millisecond: timed in batches, each call's share of one.
  async function measureBridge() {
    const perCall = await target.evaluate<number[] | null>(`(async () => {
      const host = window.__QUORVEL_HOST__;
      if (!host) return null;
      const batches = [];
      for (let batch = 0; batch < 20; batch += 1) {
        const start = performance.now();
        for (let i = 0; i < 50; i += 1) await host.invoke("plugin:app|version");
        batches.push((performance.now() - start) / 50);
      }
      return batches;
    })()`);
    if (!perCall) return;
    console.log(`bridge round trip, one call after another (per call, from 20 batches of 50)`);
    console.log(`  p50 ${ms(median(perCall))}   p95 ${ms(quantile(perCall, 0.95))}`);
  }

  async function typeKeys(at = 0.5) {
    await target.evaluate(`window.bench.caretToMiddle(${at})`);
    await target.wait(300);
    await target.evaluate("window.bench.takeKeyLatencies()");
    for (let i = 0; i < KEYS; i += 1) {
      await target.type("abcdefghij"[i % 10]);
      await target.wait(25);
    }
    await target.wait(100);
    const latencies = await target.evaluate<number[]>("window.bench.takeKeyLatencies()");
    // Presses that went elsewhere (a window without the focus) would make a quantile of nothing.
    if (latencies.length < KEYS) throw new Error(`only ${latencies.length} of ${KEYS} key presses reached the page`);
    return { p50: quantile(latencies, 0.5), p95: quantile(latencies, 0.95) };
  }

  async function measureKeys() {
    console.log(`keystroke latency, keydown to the frame laid out and painted (p50 / p95 of ${KEYS} keys)`);
    await open("bare-tiptap");
    const bareRichKeys = await typeKeys();
    await open("bare-codemirror");
    const bareCodeKeys = await typeKeys();
    // The markup surface is a text area: the engine's own text area is its floor.
    const bareAreaKeys = surfaces.includes("markup")
      ? (await target.evaluate(`window.bench.openTextarea({ surface: true })`), await typeKeys())
      : null;
    console.log(`  bare rich text            ${ms(bareRichKeys.p50)} / ${ms(bareRichKeys.p95)}`);
    console.log(`  bare code editor          ${ms(bareCodeKeys.p50)} / ${ms(bareCodeKeys.p95)}`);
    if (bareAreaKeys) console.log(`  bare text area            ${ms(bareAreaKeys.p50)} / ${ms(bareAreaKeys.p95)}`);
    for (const kind of surfaces) {
      const bare = kind === "formatted" ? bareRichKeys : bareCodeKeys;
      for (const [label, options, find] of [
        ["plain", {}, false],
        ["invisibles", { spaces: true }, false],
        ["numbers", { numbers: true }, false],
        ["active find", {}, true],
      ] as const) {
        if (variants && !variants.includes(label === "active find" ? "find" : label)) continue;
        await open(kind, options);
        if (find) await target.evaluate(`window.bench.find("the")`);
        const keys = await typeKeys();
        const areaRatio = kind === "markup" && bareAreaKeys ? `   to the bare text area ${(keys.p95 / bareAreaKeys.p95).toFixed(2)}` : "";
        console.log(
          `  ${`${kind}, ${label}`.padEnd(26)}${ms(keys.p50)} / ${ms(keys.p95)}   p95 ratio ${(keys.p95 / bare.p95).toFixed(2)}${areaRatio}`,
        );
      }
    }
  }

  // A bare text area under variations of its style and attributes, beside the markup surface.
  async function measureTextarea() {
    console.log(`text area variations, keydown to the painted frame (p50 / p95 of ${KEYS} keys)`);
    const ours = { surface: true };
    const variations: [string, () => Promise<unknown>, number?][] = [
      ["default style", () => target.evaluate(`window.bench.openTextarea({})`)],
      [
        "default with our font",
        () =>
          target.evaluate(
            `window.bench.openTextarea(${JSON.stringify({ style: 'font: 18px/1.85 Georgia, "Times New Roman", Times, serif' })})`,
          ),
      ],
      ["ours", () => target.evaluate(`window.bench.openTextarea(${JSON.stringify(ours)})`)],
      ["markup surface", () => open("markup")],
      ["markup surface with find", async () => (await open("markup"), await target.evaluate(`window.bench.find("the")`))],
      ...(
        [
          ["monospace", "font-family: ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace"],
          ["kerning none", "font-kerning: none"],
          ["ligatures none", "font-variant-ligatures: none"],
          ["kerning+ligatures none", "font-kerning: none; font-variant-ligatures: none"],
          ["optimizeSpeed", "text-rendering: optimizeSpeed"],
          ["geometricPrecision", "text-rendering: geometricPrecision"],
          ["white-space pre", "white-space: pre"],
          ["overflow-wrap normal", "overflow-wrap: normal"],
          ["line-height normal", "line-height: normal"],
          ["contain none", "contain: none"],
          ["content-visibility auto", "content-visibility: auto"],
        ] as const
      ).map(
        ([label, style]) =>
          [label, () => target.evaluate(`window.bench.openTextarea(${JSON.stringify({ ...ours, style })})`)] as [
            string,
            () => Promise<unknown>,
          ],
      ),
      ["wrap=off", () => target.evaluate(`window.bench.openTextarea(${JSON.stringify({ ...ours, attributes: { wrap: "off" } })})`)],
      [
        "spellcheck=false",
        () => target.evaluate(`window.bench.openTextarea(${JSON.stringify({ ...ours, attributes: { spellcheck: "false" } })})`),
      ],
      [
        "full height in a scrolling parent",
        () => target.evaluate(`window.bench.openTextarea(${JSON.stringify({ ...ours, fullHeight: true })})`),
      ],
      // Where the caret is: an engine that lays the text out again from the changed line on costs more the earlier the key.
      ["ours with the caret at 5 %", () => target.evaluate(`window.bench.openTextarea(${JSON.stringify(ours)})`), 0.05],
      ["ours with the caret at 95 %", () => target.evaluate(`window.bench.openTextarea(${JSON.stringify(ours)})`), 0.95],
    ];
    const only = listed("BENCH_VARIATIONS");
    for (const [label, openIt, at] of variations) {
      if (only && !only.includes(label)) continue;
      await openIt();
      const keys = await typeKeys(at);
      console.log(`  ${label.padEnd(30)}${ms(keys.p50)} / ${ms(keys.p95)}`);
    }
  }

  async function measureSwitches() {
    // The first round reads each text into the formatted surface anew; later rounds bring back a
    // tree it already shows, which the editor keeps as it is.
    console.log(`surface switches, click to the painted frame (first round, median of ${SWITCH_ROUNDS} rounds)`);
    // What the markup surface's text area costs the engine by itself: a bare one made with the
    // same text in the surface's own elements.
    const areaTimes: number[] = [];
    for (let i = 0; i < SWITCH_ROUNDS; i += 1)
      areaTimes.push(await target.evaluate<number>("window.bench.openTextarea({ surface: true })"));
    await open("formatted");
    const order = [
      ["formatted", "Hybrid view"],
      ["hybrid", "Formatted view"],
      ["formatted", "Markup view"],
      ["markup", "Hybrid view"],
      ["hybrid", "Markup view"],
      ["markup", "Formatted view"],
    ] as const;
    const times = order.map((): number[] => []);
    for (let round = 0; round < SWITCH_ROUNDS; round += 1) {
      for (const [index, [, to]] of order.entries())
        times[index].push(await target.evaluate<number>(`window.bench.switchTo(${JSON.stringify(to)})`));
    }
    for (const [index, [from, to]] of order.entries()) {
      const time = median(times[index]);
      const area =
        to === "Markup view"
          ? `   bare text area ${ms(median(areaTimes)).padStart(10)}   ratio ${(time / median(areaTimes)).toFixed(2)}`
          : "";
      console.log(
        `  ${from} -> ${to.replace(" view", "").toLowerCase()}`.padEnd(30) +
          `${ms(times[index][0]).padStart(10)} ${ms(time).padStart(10)}${area}`,
      );
    }
  }

  async function measureRead() {
    const read = await target.evaluate<{ firstMs: number; afterEditMs: number }>("window.bench.read()");
    console.log("reading the Markdown back (a text surface's save)");
    console.log(`  the whole manuscript         ${ms(read.firstMs)}`);
    console.log(`  again after a word typed     ${ms(read.afterEditMs)}`);
  }

  async function measureUndo() {
    console.log("undo");
    for (const kind of surfaces) {
      await open(kind);
      await target.evaluate("window.bench.caretToMiddle()");
      await target.type("xyz");
      await target.wait(700);
      const time = await target.evaluate<number>("window.bench.undo()");
      console.log(`  apply on ${kind}`.padEnd(30) + ms(time));
    }
    // Heaps are measured after full collections, so that neither the garbage of the copies nor a
    // collection halfway through counts: what stays is what the kept states hold.
    for (const kind of surfaces) {
      await open(kind);
      await target.evaluate("window.bench.caretToMiddle()");
      // The first key starts what stays whatever follows (a save's copy of the text, the parsed
      // tree of a text surface): the heap is taken once it has settled.
      await target.type("z");
      await target.wait(3000);
      const before = await target.heapBytes();
      // A writer's states: one key, then a pause past the history's half second, so each key is a
      // state of its own, one small edit after the one before.
      for (let i = 0; i < TYPED_STATES; i += 1) {
        await target.type("abcdefghij"[i % 10]);
        await target.wait(650);
      }
      const after = await target.heapBytes();
      console.log(`  heap of ${TYPED_STATES} typed states on ${kind}`.padEnd(40) + mib(after - before));
    }
    const heapBefore = await target.heapBytes();
    const history = await target.evaluate<{ recordFormattedMs: number; recordMarkdownMs: number }>("window.bench.history()");
    const heapAfter = await target.heapBytes();
    console.log(`  record a formatted snapshot  ${ms(history.recordFormattedMs)}`);
    console.log(`  record a Markdown snapshot   ${ms(history.recordMarkdownMs)}`);
    // States that share nothing, as whole documents loaded one after another would be.
    console.log(`  heap of 60 loaded whole trees`.padEnd(40) + mib(heapAfter - heapBefore));
  }
}

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
};

/**
 * The built bench page, and the few service answers its editor asks for (saves, the version
 * list), from one origin: the page in Chromium asks it directly, the host's page through the
 * host's HTTP client with this origin as its service.
 */
async function serveBench(root: string): Promise<{ origin: string; close(): Promise<void> }> {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname);
    if (path.startsWith("/api/v1/")) {
      request.resume();
      response.writeHead(200, { "content-type": "application/json" });
      response.end(JSON.stringify(path.includes("/versions-list") ? { versions: [] } : { updatedAt: new Date().toISOString() }));
      return;
    }
    let file = resolve(root, `.${path}`);
    if (
      relative(root, file).startsWith("..") ||
      !(await stat(file).then(
        (s) => s.isFile(),
        () => false,
      ))
    )
      file = join(root, "index.html");
    response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

async function chromiumTarget(origin: string): Promise<Target> {
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ["--headless", "--disable-gpu", "--no-first-run"],
  });
  const page = await browser.newPage({ viewport: VIEWPORT });
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  await page.goto(`${origin}/`);
  const devtools = await page.context().newCDPSession(page);
  return {
    evaluate: (expression) => page.evaluate(expression),
    type: (text) => page.keyboard.type(text),
    wait: (time) => page.waitForTimeout(time),
    async heapBytes() {
      await devtools.send("HeapProfiler.collectGarbage");
      return (await devtools.send("Runtime.getHeapUsage")).usedSize;
    },
    memory: async () => null,
    async load(words) {
      await page.goto(`${origin}/?words=${words}`);
    },
    close: () => browser.close(),
  };
}

/** The WebKit web processes started by the host. */
function webProcesses(hostPid: number): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      try {
        const status = readFileSync(`/proc/${entry}/status`, "utf8");
        return /^Name:\s+WebKitWebProces/m.test(status) && Number(/^PPid:\s+(\d+)$/m.exec(status)?.[1]) === hostPid;
      } catch {
        return false;
      }
    })
    .map(Number);
}

function memoryOf(pid: number): { rss: number; pss: number } {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = (field: string) => Number(new RegExp(`^${field}:\\s+(\\d+) kB$`, "m").exec(rollup)?.[1] ?? 0) * 1024;
  return { rss: kib("Rss"), pss: kib("Pss") };
}

const run = promisify(execFile);
const xdotool = async (...args: string[]) => (await run("xdotool", args, { timeout: 10_000 })).stdout.trim();

/**
 * The real host with the bench page as its development address, driven through WebKit's
 * inspector; keys are pressed through the X server into its focused window, so they take
 * GTK's and WebKit's whole input path.
 */
async function webkitgtkTarget(origin: string): Promise<Target> {
  const host = await Host.start({ ...userFolders(), QUORVEL_DEV_URL: `${origin}/`, QUORVEL_SERVICE_ORIGIN: origin });
  try {
    const page = await host.page(origin, 60_000);
    page.on("Console.messageAdded", ({ message }) => {
      if (message.level === "error") console.log(`page error: ${message.text}`);
    });
    await page.call("Console.enable");
    const window = (await xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid))).split("\n").at(-1)!;
    return {
      evaluate: (expression) => page.evaluate(expression),
      // One key at a time, each once the page has taken the one before, as Playwright's key
      // presses go: keys sent into a busy page would queue up and be measured in a later round.
      async type(text) {
        for (const key of text) {
          const taken = (await page.evaluate<number>("window.bench.keysSeen()")) + 1;
          await xdotool("windowfocus", "--sync", window);
          await xdotool("type", "--delay", "0", key);
          const deadline = Date.now() + 60_000;
          while ((await page.evaluate<number>("window.bench.keysSeen()")) < taken) {
            if (Date.now() > deadline) throw new Error(`the page did not take the key "${key}"`);
            await sleep(2);
          }
        }
      },
      wait: sleep,
      // WebKit's inspector tells the heap only in the samples it sends about twice a second.
      async heapBytes() {
        await page.call("Heap.gc");
        const sampled = new Promise<number>((done, failed) => {
          let samples = 0;
          // Samples reach us through the page's main thread, which may still be busy with the work
          // the last keys left behind.
          const timer = setTimeout(() => failed(new Error("the inspector sent no memory samples")), 180_000);
          const stop = page.on("Memory.trackingUpdate", ({ event }) => {
            // The first sample may predate the collection.
            if ((samples += 1) < 2) return;
            stop();
            clearTimeout(timer);
            done(event.categories.find((category: { type: string }) => category.type === "javascript").size);
          });
        });
        await page.call("Memory.startTracking");
        const size = await sampled;
        await page.call("Memory.stopTracking");
        return size;
      },
      async memory() {
        // The page's web process: the host's WebKit child that holds the most.
        const sizes = webProcesses(host.process.pid!).map(memoryOf);
        return sizes.sort((a, b) => b.pss - a.pss)[0] ?? null;
      },
      async load(words) {
        await page.evaluate(`(location.search = "?words=${words}", true)`).catch(() => undefined);
      },
      async close() {
        page.close();
        await host.stop();
      },
    };
  } catch (error) {
    await host.stop();
    throw error;
  }
}

const targets: Record<string, { title: string; start(origin: string): Promise<Target> }> = {
  chromium: { title: "Chromium", start: chromiumTarget },
  webkitgtk: { title: "WebKitGTK (the host)", start: webkitgtkTarget },
};

const wanted = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(targets);
const unknown = wanted.filter((name) => !(name in targets));
if (unknown.length) throw new Error(`unknown engine ${unknown.join(", ")}: name ${Object.keys(targets).join(" or ")}`);

const fixture = await buildFixture(fileURLToPath(new URL("./editor_bench_page.tsx", import.meta.url)));
const site = await serveBench(fixture.dir);
try {
  for (const name of wanted) {
    const target = await targets[name].start(site.origin);
    try {
      for (const words of sizes) {
        console.log(`== ${targets[name].title}, ${words.toLocaleString("en")} words`);
        await measure(target, words);
      }
    } finally {
      await target.close();
    }
  }
} finally {
  await site.close();
  await fixture.remove();
}
