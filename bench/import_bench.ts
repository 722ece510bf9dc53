// Benchmark of importing a long Word manuscript (200,000 words) and a ZIP of 1,000 small
// Markdown files into a project, in Chromium against the stand-in service. It measures the time
// from choosing the file until the last document is stored, and the longest frame (the gap
// between two animation frames) meanwhile: the window must go on answering while the files are
// read and the documents are created. Not a test: nothing fails on a slow number.
// Run: bash bench/import_bench.sh

import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { strToU8, zipSync } from "fflate";
import { afterAll, beforeAll, test } from "vitest";
import { docxBytes, para, run } from "../tests/support/docx";
import { openPage, type TestPage } from "../tests/e2e/harness";
import { startFixtureRig, type FixtureRig } from "../tests/e2e/fixture_rig";

const WORDS = 200_000;
const CHAPTERS = 40;
const FILES = 1_000;

const words = (n: number, seed: number) =>
  Array.from({ length: n }, (_, i) => ["harbour", "lamp", "keeper", "tide", "salt", "rope", "gull", "night"][(i * 7 + seed) % 8]).join(" ");

/** Forty chapters of paragraphs of 100 words, each paragraph a few runs with some bold and italic. */
function manuscript(): Uint8Array {
  const perChapter = WORDS / CHAPTERS;
  let body = "";
  for (let c = 0; c < CHAPTERS; c += 1) {
    body += para(run(`Chapter ${c + 1}`), '<w:pStyle w:val="Heading1"/>');
    for (let w = 0; w < perChapter; w += 100) {
      body += para(run(words(60, c + w)) + run(` ${words(20, w)}`, "<w:b/>") + run(` ${words(20, c)}`, "<w:i/>"));
    }
  }
  return docxBytes({ body, styles: '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>' });
}

function markdownArchive(): Uint8Array {
  const files: Record<string, Uint8Array> = {};
  for (let i = 0; i < FILES; i += 1) {
    files[`Notes/Box ${Math.floor(i / 100) + 1}/note ${i + 1}.md`] = strToU8(`# Note ${i + 1}\n\n${words(80, i)}\n\n**${words(5, i)}**`);
  }
  return zipSync(files);
}

const frameProbe = `(() => {
  const state = { running: false, last: 0, gaps: [] };
  const tick = (now) => {
    if (!state.running) return;
    if (state.last) state.gaps.push(now - state.last);
    state.last = now;
    requestAnimationFrame(tick);
  };
  window.importBench = {
    start() { state.running = true; state.last = 0; state.gaps = []; requestAnimationFrame(tick); return true; },
    stop() { state.running = false; const gaps = state.gaps; return { frames: gaps.length, longest: Math.max(0, ...gaps), over100: gaps.filter((g) => g > 100).length }; },
  };
  return true;
})()`;

let rig: FixtureRig;
let tab: TestPage | undefined;

beforeAll(async () => {
  rig = await startFixtureRig(fileURLToPath(new URL("../tests/e2e/fixtures/workspace.tsx", import.meta.url)));
});

afterAll(async () => {
  await tab?.close();
  await rig?.close();
});

async function measure(name: string, bytes: Uint8Array, expected: number) {
  const { site, browser, standIn } = rig;
  standIn.rest.reset();
  const ids = standIn.rest.seed({ projects: [{ name: "Bench", documents: [{ title: "Start", contentText: "Begin." }] }] });
  await tab?.close();
  tab = await openPage(browser, site.url("/"), {
    bridge: { serviceOrigin: standIn.origin },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  const page = tab.page;
  await page.getByTestId(`project-row-${ids["Bench"]}`).click();
  const path = join(mkdtempSync(join(tmpdir(), "quorvel-bench-")), name);
  writeFileSync(path, bytes);
  const stored = () => standIn.rest.state.projects[0].documents.filter((d) => d.nodeKind === "document").length - 1;
  await page.evaluate(frameProbe);
  await page.evaluate("window.importBench.start()");
  const started = Date.now();
  await page.getByTestId("import-files-input").setInputFiles(path);
  while (stored() < expected) {
    if (Date.now() - started > 600_000) throw new Error(`${name}: ${stored()} of ${expected} documents after 10 minutes`);
    await new Promise((done) => setTimeout(done, 50));
  }
  const elapsed = Date.now() - started;
  const frames = await page.evaluate<{ frames: number; longest: number; over100: number }>("window.importBench.stop()");
  console.log(
    `${name} (${Math.round(bytes.length / 1024)} KB packed): ${expected} documents stored after ${elapsed} ms; ` +
      `longest frame ${frames.longest.toFixed(1)} ms; frames over 100 ms: ${frames.over100} of ${frames.frames}`,
  );
}

test("import a 200,000-word DOCX and a ZIP of 1,000 Markdown files", async () => {
  // The manuscript is cut at its repeated chapter headings: one document per chapter.
  await measure("manuscript.docx", manuscript(), CHAPTERS);
  await measure("notes.zip", markdownArchive(), FILES);
});
