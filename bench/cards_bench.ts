// Benchmark of the Characters tab on a large cast: 2,000 characters holding 5,000 evidence
// items, in Chromium and in the real host's WebKitGTK window. It measures the longest frame
// (the gap between two animation frames) while the tab opens and while the search filters as
// a writer types, key by key, with the time until the tab shows its card. Not a test: nothing
// fails on a slow number.
// Run: bash bench/cards_bench.sh [chromium] [webkitgtk]   (both when none is named)

import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { test } from "vitest";
import { startStandIn } from "../tests/service/index";
import { buildFixture, launchChromium, openPage, serveStatic } from "../tests/e2e/harness";
import { Host, userFolders } from "../tests/host/driver";
import { character } from "../tests/support/story_cards";

const CHARACTERS = 2_000;
const EVIDENCE = 5_000;
const CHAPTERS = 40;
const TYPED = "mira 7";

interface Target {
  evaluate<T>(expression: string): Promise<T>;
  /** Types into the focused field, one key at a time, each after the page has taken the last. */
  type(text: string): Promise<void>;
  close(): Promise<void>;
}

const sleep = (time: number) => new Promise<void>((done) => setTimeout(done, time));
const run = promisify(execFile);

function castProject(id: string, name: string, size: number, evidence: number) {
  const documents = Array.from({ length: CHAPTERS }, (_, i) => ({
    id: `${id}-ch${i}`,
    title: `Chapter ${i + 1}`,
    contentText: `Chapter ${i + 1} text.`,
  }));
  let left = evidence;
  const characters = Array.from({ length: size }, (_, i) => {
    const count = Math.min(left, Math.ceil(left / (size - i)));
    left -= count;
    return {
      id: `c${i}`,
      ...character({
        name: `${["Mira", "Tomas", "Ilse", "Odo", "Brann"][i % 5]} ${i}`,
        aliases: [`alias ${i}`, `the ${i % 7}th`],
        summary: "A face in the harbour crowd.",
        evidence: Array.from({ length: count }, (_, k) => ({
          id: `e${i}-${k}`,
          excerpt: `Passage ${k} about character ${i}, long enough to wrap across the card's width once or twice.`,
          documentId: `${id}-ch${(i + k) % CHAPTERS}`,
          source: "scan",
          createdAt: "2026-01-01T00:00:00Z",
        })),
      }),
    };
  });
  return {
    id,
    name,
    documents: [
      { title: "Project Brief", contentText: "Brief." },
      ...documents,
      { title: "Characters", nodeKind: "folder" as const, systemRole: "characters" },
    ],
    characters,
  };
}

// The same tab on a cast of five is the yardstick: what the engine takes for the page itself.
const seedSpec = () => ({ projects: [castProject("few", "Small cast", 5, 12), castProject("cast", "Large cast", CHARACTERS, EVIDENCE)] });

// Installed in the page: records the gaps between animation frames from `start` to `stop`.
const monitor = `(() => {
  const state = { running: false, last: 0, gaps: [] };
  const tick = (now) => {
    if (!state.running) return;
    if (state.last) state.gaps.push(now - state.last);
    state.last = now;
    requestAnimationFrame(tick);
  };
  window.cardsBench = {
    start() { state.running = true; state.last = 0; state.gaps = []; requestAnimationFrame(tick); return true; },
    stop() { state.running = false; const gaps = state.gaps; return { frames: gaps.length, longest: Math.max(0, ...gaps), over50: gaps.filter((gap) => gap > 50).length }; },
    rows() { return document.querySelectorAll("[data-testid^='card-row-']").length; },
  };
  return true;
})()`;

const clickExpression = (selector: string, text?: string) => `(() => {
  const elements = [...document.querySelectorAll(${JSON.stringify(selector)})];
  const element = elements.find((candidate) => ${text ? `candidate.textContent.trim().startsWith(${JSON.stringify(text)})` : "true"});
  if (!element) return false;
  element.click();
  return true;
})()`;

async function until(target: Target, expression: string, what: string, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await target.evaluate<boolean>(expression))) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(10);
  }
}

async function measure(target: Target) {
  await until(target, `!!document.querySelector("[data-testid='project-row-cast']")`, "the workspace");
  await target.evaluate(monitor);
  for (const [id, label] of [
    ["few", "5 characters"],
    ["cast", `${CHARACTERS} characters`],
  ]) {
    console.log(`-- ${label}`);
    await measureProject(target, id);
  }
}

async function measureProject(target: Target, projectId: string) {
  await target.evaluate(clickExpression(`[data-testid='project-row-${projectId}']`));
  await sleep(1_000);
  await target.evaluate(clickExpression("button", "Brief"));
  await sleep(1_000);

  await target.evaluate("window.cardsBench.start()");
  const started = Date.now();
  await target.evaluate(clickExpression("button", "Characters"));
  await until(target, `!!document.querySelector("[data-testid='card-panel-slot'] article")`, "the Characters panel");
  const shownMs = Date.now() - started;
  await sleep(500);
  const open = await target.evaluate<{ frames: number; longest: number; over50: number }>("window.cardsBench.stop()");
  const rows = await target.evaluate<number>("window.cardsBench.rows()");
  console.log(
    `open the tab: shown after ${shownMs} ms; ${rows} rows; longest frame ${open.longest.toFixed(1)} ms; frames over 50 ms: ${open.over50} of ${open.frames}`,
  );

  await target.evaluate(`(document.querySelector("[data-testid='card-panel-slot'] input[type='search']").focus(), true)`);
  await target.evaluate("window.cardsBench.start()");
  await target.type(TYPED);
  await sleep(500);
  const typing = await target.evaluate<{ frames: number; longest: number; over50: number }>("window.cardsBench.stop()");
  const left = await target.evaluate<number>("window.cardsBench.rows()");
  console.log(
    `type "${TYPED}" into the search: ${left} rows left; longest frame ${typing.longest.toFixed(1)} ms; frames over 50 ms: ${typing.over50} of ${typing.frames}`,
  );
  // The search is kept across projects: empty it for the next one.
  await target.evaluate(`(() => {
    const input = document.querySelector("[data-testid='card-panel-slot'] input[type='search']");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));
    return true;
  })()`);
  await sleep(500);
}

const searchValue = `document.querySelector("[data-testid='card-panel-slot'] input[type='search']").value.length`;

async function chromiumTarget(root: string, service: string): Promise<Target> {
  const site = await serveStatic(root);
  const browser = await launchChromium();
  const tab = await openPage(browser, site.url("/"), { bridge: { serviceOrigin: service } });
  tab.page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  await tab.page.setViewportSize({ width: 1280, height: 840 });
  return {
    evaluate: (expression) => tab.page.evaluate(expression),
    async type(text) {
      for (const key of text) {
        const before = await tab.page.evaluate<number>(searchValue);
        await tab.page.keyboard.type(key);
        while ((await tab.page.evaluate<number>(searchValue)) === before) await sleep(1);
        await sleep(120);
      }
    },
    async close() {
      await tab.close();
      await browser.close();
      await site.close();
    },
  };
}

async function webkitgtkTarget(root: string, service: string): Promise<Target> {
  const files = await serveStatic(root);
  const site = files.origin;
  const host = await Host.start({ ...userFolders(), QUORVEL_DEV_URL: `${site}/`, QUORVEL_SERVICE_ORIGIN: service });
  try {
    const page = await host.page(site, 60_000);
    const xdotool = async (...args: string[]) => (await run("xdotool", args, { timeout: 10_000 })).stdout.trim();
    const window = (await xdotool("search", "--sync", "--onlyvisible", "--pid", String(host.process.pid))).split("\n").at(-1)!;
    return {
      evaluate: (expression) => page.evaluate(expression),
      async type(text) {
        for (const key of text) {
          const before = await page.evaluate<number>(searchValue);
          await xdotool("windowfocus", "--sync", window);
          await xdotool("type", "--delay", "0", key === " " ? " " : key);
          const deadline = Date.now() + 30_000;
          while ((await page.evaluate<number>(searchValue)) === before) {
            if (Date.now() > deadline) throw new Error(`the page did not take the key "${key}"`);
            await sleep(2);
          }
          await sleep(120);
        }
      },
      async close() {
        page.close();
        await host.stop();
        await files.close();
      },
    };
  } catch (error) {
    await host.stop();
    throw error;
  }
}

const targets: Record<string, { title: string; start(root: string, service: string): Promise<Target> }> = {
  chromium: { title: "Chromium", start: chromiumTarget },
  webkitgtk: { title: "WebKitGTK (the host)", start: webkitgtkTarget },
};

const named = process.env.BENCH_ENGINES?.split(/[\s,]+/).filter(Boolean) ?? [];
const wanted = named.length ? named : Object.keys(targets);

test("the Characters tab on a large cast", async () => {
  // The fixture page signs its requests with a fixed token.
  const standIn = await startStandIn({ rest: { authorize: (token) => token.length > 0 } });
  const fixture = await buildFixture(fileURLToPath(new URL("../tests/e2e/fixtures/workspace.tsx", import.meta.url)));
  try {
    console.log(`${CHARACTERS} characters, ${EVIDENCE} evidence items, ${CHAPTERS} chapters`);
    for (const name of wanted) {
      standIn.rest.reset();
      standIn.rest.seed(seedSpec());
      console.log(`== ${targets[name].title}`);
      const target = await targets[name].start(fixture.dir, standIn.origin);
      try {
        await measure(target);
      } finally {
        await target.close();
      }
    }
  } finally {
    await fixture.remove();
    await standIn.close();
  }
});
