// Benchmark of the device's outbox in Chromium against the stand-in service: the replay of
// 1,000 queued tree changes and 200 parked saves beside the same requests sent directly in the
// same run, and the badge's count of 10,000 queued records. Not a test: nothing fails on a
// slow number.
// Run: bash bench/offline_bench.sh
import { fileURLToPath } from "node:url";
import { test } from "vitest";
import { startStandIn } from "../tests/service/index";
import { buildFixture, launchChromium, openPage, serveStatic } from "../tests/e2e/harness";

const OPS = 1_000;
const SAVES = 200;
const COUNTED = 10_000;
const ROUNDS = 3;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

test("the offline outbox", async () => {
  const standIn = await startStandIn({ rest: { authorize: (token) => token.length > 0 } });
  const fixture = await buildFixture(fileURLToPath(new URL("./offline_bench_page.ts", import.meta.url)));
  const site = await serveStatic(fixture.dir);
  const browser = await launchChromium();
  try {
    const tab = await openPage(browser, site.url("/"), { bridge: { serviceOrigin: standIn.origin } });
    await tab.page.locator("#root[data-ready=true]").waitFor();
    const seed = () => {
      standIn.rest.reset();
      const ids = standIn.rest.seed({
        projects: [
          {
            name: "Novel",
            documents: [
              { title: "Folder", nodeKind: "folder" },
              ...Array.from({ length: SAVES }, (_, i) => ({ title: `Chapter ${i}`, contentText: `Text ${i}.` })),
            ],
          },
        ],
      });
      return {
        projectId: standIn.rest.state.projects[0].id,
        folderId: ids["Folder"],
        documentIds: Array.from({ length: SAVES }, (_, i) => ids[`Chapter ${i}`]),
        ops: OPS,
        saves: SAVES,
      };
    };
    const direct: number[] = [];
    const replay: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      direct.push(await tab.page.evaluate((plan) => window.offlineBench.direct(plan), seed()));
      const replayed = await tab.page.evaluate((plan) => window.offlineBench.replay(plan), seed());
      if (replayed.sent !== OPS || replayed.saves !== SAVES) throw new Error(`the replay sent ${JSON.stringify(replayed)}`);
      replay.push(replayed.ms);
    }
    const counted = await tab.page.evaluate((records) => window.offlineBench.count(records), COUNTED);
    console.log(`replay of ${OPS} tree changes and ${SAVES} parked saves, ${ROUNDS} rounds (median):`);
    console.log(`  direct requests  ${median(direct).toFixed(0)} ms   (${direct.map((ms) => ms.toFixed(0)).join(", ")})`);
    console.log(`  replay           ${median(replay).toFixed(0)} ms   (${replay.map((ms) => ms.toFixed(0)).join(", ")})`);
    console.log(`  ratio            ${(median(replay) / median(direct)).toFixed(2)}x`);
    console.log(
      `badge count of ${COUNTED} records: ${counted.count}, median ${median(counted.ms).toFixed(1)} ms (${counted.ms.map((ms) => ms.toFixed(1)).join(", ")})`,
    );
    await tab.close();
  } finally {
    await browser.close();
    await site.close();
    await fixture.remove();
    await standIn.close();
  }
});

declare global {
  interface Window {
    offlineBench: {
      direct(plan: unknown): Promise<number>;
      replay(plan: unknown): Promise<{ ms: number; sent: number; saves: number }>;
      count(records: number): Promise<{ count: number | null; ms: number[] }>;
    };
  }
}
