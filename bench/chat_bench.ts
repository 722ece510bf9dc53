// Benchmark of a long streamed answer in the project chat: 40,000 words arriving in 4,000
// pieces. It measures the longest frame (the gap between two animation frames) while the
// answer streams, and the time from the service's last piece to the page showing the whole
// answer with the composer ready again. Not a test: nothing fails on a slow number.
// Run: bash bench/chat_bench.sh   (Chromium, then the real host's WebKitGTK window)
import { fileURLToPath } from "node:url";
import { test } from "vitest";
import { openPage } from "../tests/e2e/harness";
import { startFixtureRig } from "../tests/e2e/fixture_rig";
import { startStandIn } from "../tests/service/index";
import { installRecordingBrowser, startKeyring } from "../tests/host/desktop_user";
import { Host, userFolders } from "../tests/host/driver";
import { typeInto } from "../tests/host/page_steps";

const LAST_WORD = "w39999";

// Counts the longest gap between animation frames until the last word shows and the composer
// is ready again; the page keeps the figures on window.
const probe = `(() => {
  window.longestFrame = 0;
  window.finalAt = null;
  window.frames = [];
  let previous = performance.now();
  const frame = (now) => {
    window.frames.push(now - previous);
    window.longestFrame = Math.max(window.longestFrame, now - previous);
    previous = now;
    const replies = document.querySelectorAll('[data-role="assistant"]');
    const done = replies[replies.length - 1]?.textContent?.includes("${LAST_WORD}") && document.querySelector('[aria-label="Send message"]');
    if (done) window.finalAt = Date.now();
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()`;

/** How the frames went: their number, how many took over 50 ms, and the 95th percentile. */
function frameSpread(frames: number[]): string {
  const sorted = [...frames].sort((a, b) => a - b);
  const p95 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
  return `${frames.length} frames, ${sorted.filter((gap) => gap > 50).length} over 50 ms, p95 ${p95.toFixed(1)} ms`;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

// A fresh chat warms its renderer and its scroller while the page is idle after it shows (the
// first overflow of a scroller costs WebKitGTK most of a second once per page). A writer reads the
// panel and types before sending; sending the moment the chat shows would time that warm-up
// instead of the answer, so the benchmark lets the page settle first: at least 2.5 s, then until
// it has drawn every frame for half a second within 50 ms of the one before (10 s at most). The
// answer is still the first this page renders.
const settled = `new Promise((done) => {
  const started = performance.now();
  let previous = started;
  let calmSince = started;
  const frame = (now) => {
    if (now - previous > 50) calmSince = now;
    previous = now;
    if ((now - started > 2500 && now - calmSince > 500) || now - started > 10000) done(true);
    else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})`;

async function until(what: string, probeOnce: () => Promise<boolean>, ms = 600_000) {
  const deadline = Date.now() + ms;
  while (!(await probeOnce())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}
const click = (selector: string) => `(document.querySelector(${JSON.stringify(selector)}).click(), true)`;

test("the same answer in the real host's WebKitGTK window", async () => {
  const folders = userFolders();
  installRecordingBrowser(folders);
  const keyring = startKeyring(folders);
  const standIn = await startStandIn();
  standIn.rest.seed({ projects: [{ name: "Bench", documents: [{ title: "Prologue", contentText: "x" }] }] });
  const host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: standIn.origin });
  try {
    const page = await host.page("http://127.0.0.1:");
    const signIn = `[...document.querySelectorAll("button")].find((e) => e.textContent.trim() === "Sign in")`;
    await until("the sign-in button", () => page.evaluate<boolean>(`Boolean(${signIn})`));
    await page.evaluate(`${signIn}.click()`);
    await until("the workspace", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="Collapse Editorial Desk"]'))`));
    await page.evaluate(click('[aria-label="Collapse Editorial Desk"]'));
    await until("the key button", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="AI API keys"]'))`));
    await page.evaluate(click('[aria-label="AI API keys"]'));
    await until("the dialog", () => page.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=provider-gemini] button"))`));
    await page.evaluate(click("[data-testid=provider-gemini] button"));
    await until("the key field", () =>
      page.evaluate<boolean>(`document.querySelector("[data-testid=provider-gemini] input")?.disabled === false`),
    );
    await page.evaluate(typeInto("[data-testid=provider-gemini] input", "AIzaSy-bench"));
    await page.evaluate(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), true`);
    await until("the dialog to close", () => page.evaluate<boolean>(`!document.querySelector("[data-testid=ai-settings-dialog]")`));
    await page.evaluate(`([...document.querySelectorAll('[role="treeitem"]')].find((e) => e.textContent.includes("Bench")).click(), true)`);
    await until("the AI button", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="Open Quorvel AI"]'))`));
    await page.evaluate(click('[aria-label="Open Quorvel AI"]'));
    await page.evaluate(click('[aria-label="Expand Editorial Desk"]'));
    await until("the chat", () =>
      page.evaluate<boolean>(`document.querySelector("[data-testid=quorvel-chat] textarea")?.placeholder === "Write to Quorvel..."`),
    );
    await page.evaluate(settled);
    await page.evaluate(typeInto("[data-testid=quorvel-chat] textarea", "Write the benchmark answer"));
    await until("the send button", () =>
      page.evaluate<boolean>(`document.querySelector('[aria-label="Send message"]')?.disabled === false`),
    );
    await page.evaluate(probe);
    await page.evaluate(click('[aria-label="Send message"]'));
    await until("the final render", () => page.evaluate<boolean>("window.finalAt !== null"));
    const { longestFrame, finalAt, frames } = await page.evaluate<{ longestFrame: number; finalAt: number; frames: number[] }>(
      "({ longestFrame: window.longestFrame, finalAt: window.finalAt, frames: window.frames })",
    );
    const stream = standIn.rest.chatStreams[0];
    console.log(
      `webkitgtk: ${stream.chunksSent} chunks; longest frame while streaming ${longestFrame.toFixed(1)} ms (${frameSpread(frames)}); ` +
        `last chunk to final render ${finalAt - (stream.lastChunkAt ?? finalAt)} ms`,
    );
    page.close();
  } finally {
    await host.stop();
    await standIn.close();
    keyring.stop();
  }
});

test("a 40,000-word answer streamed in 4,000 pieces", async () => {
  // React's production build, as the app ships it; QUORVEL_BENCH_DEV_REACT=1 times the
  // development build that the e2e tests get.
  const rig = await startFixtureRig(fileURLToPath(new URL("../tests/e2e/fixtures/quorvel_chat.tsx", import.meta.url)), {
    production: process.env.QUORVEL_BENCH_DEV_REACT !== "1",
  });
  try {
    const ids = rig.standIn.rest.seed({
      projects: [{ id: "prj_bench", name: "Bench", documents: [{ title: "Prologue", contentText: "x" }] }],
    });
    const tab = await openPage(rig.browser, rig.site.url(`/?project=prj_bench&document=${ids.Prologue}`), {
      bridge: { serviceOrigin: rig.standIn.origin, aiKeys: { user_chat: { keys: { gemini: "g-key" }, researchKeys: {} } } },
    });
    const page = tab.page;
    await page.waitForFunction(() => document.querySelector("textarea")?.placeholder === "Write to Quorvel...");
    await page.evaluate(settled);
    await page.evaluate((last) => {
      const probe = window as unknown as { longestFrame: number; finalAt: number | null; frames: number[] };
      probe.longestFrame = 0;
      probe.finalAt = null;
      probe.frames = [];
      let previous = performance.now();
      const frame = (now: number) => {
        probe.frames.push(now - previous);
        probe.longestFrame = Math.max(probe.longestFrame, now - previous);
        previous = now;
        const replies = document.querySelectorAll('[data-role="assistant"]');
        const done = replies[replies.length - 1]?.textContent?.includes(last) && document.querySelector('[aria-label="Send message"]');
        if (done) probe.finalAt = Date.now();
        else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }, LAST_WORD);
    await page.getByRole("textbox").fill("Write the benchmark answer");
    await page.getByRole("textbox").press("Enter");
    await page.waitForFunction(() => (window as unknown as { finalAt: number | null }).finalAt !== null, undefined, { timeout: 600_000 });
    const { longestFrame, finalAt, frames } = await page.evaluate(() => {
      const probe = window as unknown as { longestFrame: number; finalAt: number; frames: number[] };
      return { longestFrame: probe.longestFrame, finalAt: probe.finalAt, frames: probe.frames };
    });
    const stream = rig.standIn.rest.chatStreams[0];
    console.log(
      `chromium (${process.env.QUORVEL_BENCH_DEV_REACT === "1" ? "development" : "production"} React): ${stream.chunksSent} chunks; longest frame while streaming ${longestFrame.toFixed(1)} ms (${frameSpread(frames)}); ` +
        `last chunk to final render ${finalAt - (stream.lastChunkAt ?? finalAt)} ms`,
    );
    await tab.close();
  } finally {
    await rig.close();
  }
});
