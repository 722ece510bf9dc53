// Benchmark of a long streamed answer in the project chat: 40,000 words arriving in 4,000
// pieces. It measures the longest frame (the gap between two animation frames) while the
// answer streams, and the time from the service's last piece to the page showing the whole
// answer with the composer ready again. Not a test: nothing fails on a slow number.
// Run: bash bench/chat_bench.sh
import { fileURLToPath } from "node:url";
import { test } from "vitest";
import { openPage } from "../tests/e2e/harness";
import { startFixtureRig } from "../tests/e2e/fixture_rig";

const LAST_WORD = "w39999";

test("a 40,000-word answer streamed in 4,000 pieces", async () => {
  const rig = await startFixtureRig(fileURLToPath(new URL("../tests/e2e/fixtures/quorvel_chat.tsx", import.meta.url)));
  try {
    const ids = rig.standIn.rest.seed({ projects: [{ id: "prj_bench", name: "Bench", documents: [{ title: "Prologue", contentText: "x" }] }] });
    const tab = await openPage(rig.browser, rig.site.url(`/?project=prj_bench&document=${ids.Prologue}`), {
      bridge: { serviceOrigin: rig.standIn.origin, aiKeys: { user_chat: { keys: { gemini: "g-key" }, researchKeys: {} } } },
    });
    const page = tab.page;
    await page.waitForFunction(() => document.querySelector("textarea")?.placeholder === "Write to Quorvel...");
    await page.evaluate((last) => {
      const probe = window as unknown as { longestFrame: number; finalAt: number | null };
      probe.longestFrame = 0;
      probe.finalAt = null;
      let previous = performance.now();
      const frame = (now: number) => {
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
    const { longestFrame, finalAt } = await page.evaluate(() => {
      const probe = window as unknown as { longestFrame: number; finalAt: number };
      return { longestFrame: probe.longestFrame, finalAt: probe.finalAt };
    });
    const stream = rig.standIn.rest.chatStreams[0];
    console.log(
      `chromium: ${stream.chunksSent} chunks; longest frame while streaming ${longestFrame.toFixed(1)} ms; ` +
        `last chunk to final render ${finalAt - (stream.lastChunkAt ?? finalAt)} ms`,
    );
    await tab.close();
  } finally {
    await rig.close();
  }
});
