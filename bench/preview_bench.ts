// Benchmark of the PDF preview with the 200,000-word manuscript, in the real app:
//   1. bytes to the first page drawn: from the main page handing the PDF to the host until page
//      1 is on screen in a new window (and, within that, from the PDF reaching the preview page),
//      then until page 1 is drawn again in the open window;
//   2. memory of the preview's web process after the first screen and after scrolling through
//      the whole document once (pages far from the view give back their bitmaps);
//   3. one live recomposition after a typed word, against a full Generate, both timed from
//      the start of the composition to the preview window being told of the new PDF.
// Run inside a desktop: bash scripts/with-desktop.sh "npx tsx bench/preview_bench.ts"
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { ContentNode } from "../web/editor/document/document_content";
import { buildExportHtml, type Manuscript } from "../web/export/print_html";
import { serveStatic } from "../tests/e2e/harness";
import { installRecordingBrowser, startKeyring } from "../tests/host/desktop_user";
import { Host, hostExecutable, userFolders, type Page } from "../tests/host/driver";
import { startStandIn } from "../tests/service/index";
import { generateManuscript } from "../tests/support/manuscript";

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;
const megabytes = (bytes: number) => `${(bytes / 1_000_000).toFixed(1)} MB`;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const js = (value: unknown) => JSON.stringify(value);

async function until<T>(what: string, probe: () => Promise<T | undefined | null | false>, timeoutMs = 120_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

// One document per chapter, as a project keeps them.
function chaptersOf(tree: ContentNode): ContentNode[][] {
  const chapters: ContentNode[][] = [];
  for (const block of tree.content ?? []) {
    if (block.type === "heading" && block.attrs?.level === 1) chapters.push([]);
    if (chapters.length === 0) chapters.push([]);
    chapters[chapters.length - 1]!.push(block);
  }
  return chapters;
}

/** The manuscript printed by the host's print test mode: the PDF the preview will show. */
function printedPdf(folder: string, chapters: ContentNode[][], env: Record<string, string>): Promise<string> {
  const manuscript: Manuscript = {
    projectName: "Benchmark",
    language: "en",
    documents: chapters.map((blocks, i) => ({
      id: `c${i}`,
      contentJson: JSON.stringify({ type: "doc", content: blocks }),
      contentText: "",
    })),
  };
  const htmlPath = join(folder, "book.html");
  writeFileSync(htmlPath, buildExportHtml(manuscript, { styleId: "manuscript", pageSize: "a4", pageNumbers: "none" }));
  return new Promise((done, failed) => {
    const child = spawn(hostExecutable, [], { env: { ...process.env, ...env, QUORVEL_PRINT_SPIKE: htmlPath }, stdio: "ignore" });
    child.on("exit", (code) => (code === 0 ? done(`${htmlPath}.pdf`) : failed(new Error(`the print test mode exited with ${code}`))));
  });
}

/** Resident memory of a process and its WebKit helpers, by pid, in bytes. */
function webProcesses(hostPid: number): Map<number, number> {
  const found = new Map<number, number>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? "";
      const parent = Number(/^PPid:\s+(\d+)$/m.exec(status)?.[1]);
      const rss = Number(/^VmRSS:\s+(\d+) kB$/m.exec(status)?.[1] ?? 0) * 1024;
      if (parent === hostPid && name.startsWith("WebKitWebProces")) found.set(Number(entry), rss);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

async function main() {
  const folder = mkdtempSync(join(tmpdir(), "quorvel-preview-bench-"));
  const folders = userFolders();
  installRecordingBrowser(folders);
  const keyring = startKeyring(folders);
  const generated = generateManuscript({ words: 200_000 });
  const chapters = chaptersOf(generated.tree);
  const pdfPath = await printedPdf(folder, chapters, keyring.env);
  const pdf = readFileSync(pdfPath);
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [pdfPath], { encoding: "utf8" }))?.[1]);
  console.log(`manuscript: ${generated.words} words in ${chapters.length} chapters; PDF: ${pages} pages, ${megabytes(pdf.length)}`);

  const pdfServer = createServer((_request, response) => {
    response.writeHead(200, { "content-type": "application/pdf", "access-control-allow-origin": "*" }).end(pdf);
  });
  await new Promise<void>((done) => pdfServer.listen(0, "127.0.0.1", done));
  const pdfUrl = `http://127.0.0.1:${(pdfServer.address() as AddressInfo).port}/book.pdf`;

  const site = await serveStatic();
  const standIn = await startStandIn();
  const ids = standIn.rest.seed({
    projects: [
      {
        name: "Benchmark",
        documents: chapters.map((blocks, i) => ({ title: `Chapter ${i + 1}`, contentJson: { type: "doc", content: blocks } })),
      },
    ],
  });
  const host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: standIn.origin, QUORVEL_DEV_URL: site.url("/") });
  try {
    const main = await host.page(site.url("/"));
    const button = (text: string) =>
      `[...document.querySelectorAll("button")].find((b) => b.textContent.trim() === ${js(text)} && !b.disabled)`;
    await until("the sign-in button", () => main.evaluate<boolean>(`Boolean(${button("Sign in")})`));
    await main.evaluate(`${button("Sign in")}.click()`);
    await until("the workspace", () => main.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=editor-slot]"))`));

    // 1. Bytes to the first page drawn.
    await main.evaluate(`(async () => { window.__pdf = new Uint8Array(await (await fetch(${js(pdfUrl)})).arrayBuffer()); })()`);
    const before = new Set(webProcesses(host.process.pid!).keys());
    const openedAt = await main.evaluate<number>(
      `(() => { const at = Date.now(); window.__QUORVEL_HOST__.invoke("open_preview_window", { name: "Benchmark.pdf", bytes: window.__pdf }); return at; })()`,
    );
    const preview = await host.page(`${site.origin}/?preview=`, 60_000);
    const firstCanvasDrawn = `document.querySelector(".pdfPage[data-page-number='1'] canvas")?.width > 0`;
    await until("the first page", () =>
      preview.evaluate<boolean>(`${firstCanvasDrawn} && performance.getEntriesByName("first-contentful-paint").length > 0`),
    );
    // The page's own clock, in the main page's time: when its navigation started, when the PDF
    // reached it, when page 1 was drawn (the window is hidden until then) and when the window
    // first painted. Page 1 is on screen at the later of the last two.
    const timeline = await preview.evaluate<{ navigation: number; bytes: number; drawn: number; painted: number }>(`(() => {
      const at = (name) => performance.timeOrigin + performance.getEntriesByName(name)[0].startTime;
      return {
        navigation: performance.timeOrigin,
        bytes: at("quorvel:preview-bytes"),
        drawn: at("quorvel:preview-page-1-drawn"),
        painted: at("first-contentful-paint"),
      };
    })()`);
    const onScreen = Math.max(timeline.drawn, timeline.painted);
    console.log(
      `new preview window: ${seconds(onScreen - openedAt)} from the bytes handed to the host to page 1 on screen ` +
        `(window built and its web process started ${seconds(timeline.navigation - openedAt)}, page booted and PDF read ` +
        `${seconds(timeline.bytes - timeline.navigation)}); ${seconds(onScreen - timeline.bytes)} from the bytes in the preview ` +
        `page to page 1 on screen (drawn ${seconds(timeline.drawn - timeline.bytes)}, window's first paint ` +
        `${seconds(timeline.painted - timeline.bytes)})`,
    );

    await preview.evaluate(`(() => {
      window.__drawn = [];
      const watch = () => {
        const canvas = document.querySelector(".pdfPage[data-page-number='1'] canvas");
        new MutationObserver(() => window.__drawn.push(Date.now())).observe(canvas, { attributes: true, attributeFilter: ["width"] });
      };
      watch();
    })()`);
    const updates: number[] = [];
    for (let round = 0; round < 3; round++) {
      const drawnBefore = await preview.evaluate<number>(`window.__drawn.length`);
      const sentAt = await main.evaluate<number>(
        `(() => { const at = Date.now(); window.__QUORVEL_HOST__.invoke("update_preview_window", { bytes: window.__pdf, focus: false, name: null }); return at; })()`,
      );
      const drawnAt = await until("the updated page 1", () =>
        preview.evaluate<number>(`window.__drawn.length > ${drawnBefore} && window.__drawn.at(-1)`),
      );
      updates.push(drawnAt - sentAt);
      await sleep(1500);
    }
    console.log(
      `open preview updated: ${seconds(median(updates))} median from the bytes to page 1 drawn again (${updates.map(seconds).join(", ")})`,
    );

    // 2. Memory: the web process that came with the preview window.
    const previewProcess = [...webProcesses(host.process.pid!).keys()].find((pid) => !before.has(pid));
    const rss = () => (previewProcess ? (webProcesses(host.process.pid!).get(previewProcess) ?? 0) : 0);
    const canvasBytes = `[...document.querySelectorAll(".pdfPage canvas")].reduce((sum, c) => sum + c.width * c.height * 4, 0)`;
    await sleep(2000);
    const firstScreen = { rss: rss(), canvases: await preview.evaluate<number>(canvasBytes) };
    await preview.evaluate(`(async () => {
      const area = document.querySelector("[data-preview-pages]");
      while (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
        area.scrollTop += area.clientHeight;
        await new Promise((done) => setTimeout(done, 60));
      }
    })()`);
    await sleep(3000);
    const scrolled = { rss: rss(), canvases: await preview.evaluate<number>(canvasBytes) };
    const drawnNow = await preview.evaluate<number>(`[...document.querySelectorAll(".pdfPage canvas")].filter((c) => c.width > 0).length`);
    console.log(
      `preview web process: ${megabytes(firstScreen.rss)} after the first screen, ${megabytes(scrolled.rss)} after scrolling through ` +
        `${pages} pages (${(scrolled.rss / firstScreen.rss).toFixed(2)}×); canvas bitmaps ${megabytes(firstScreen.canvases)} → ` +
        `${megabytes(scrolled.canvases)}; ${drawnNow} pages hold one at the end`,
    );

    // 3. A live recomposition after a typed word against a full Generate.
    await main.evaluate(`window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "pdf" } }))`);
    await until("the dialog", () => main.evaluate<boolean>(`Boolean(${button("Generate")})`));
    const shownBefore = await preview.evaluate<string>(`location.href`);
    preview.close();
    await main.evaluate(`${button("Generate")}.click()`);
    // The open window is reloaded on the new PDF's address.
    const reloadedUrl = await until(
      "the reloaded preview",
      async () => (await host.listPages()).find((page) => page.url.includes("?preview=") && page.url !== shownBefore)?.url,
      300_000,
    );
    const reloaded = await host.page(reloadedUrl, 60_000);
    await until("the preview", () => reloaded.evaluate<boolean>(firstCanvasDrawn));
    await reloaded.evaluate(`(() => {
      window.__events = [];
      window.__QUORVEL_HOST__.listen("preview-status", (s) => window.__events.push([s.state, Date.now()]));
      window.__QUORVEL_HOST__.listen("preview-updated", () => window.__events.push(["updated", Date.now()]));
    })()`);
    await main.evaluate(`document.querySelector('[data-pdf-export-dialog] [data-slot="modal-close"]')?.click()`);
    const row = `[data-testid="document-row-${ids["Chapter 1"]}"]`;
    await main.evaluate(`document.querySelector(${js(row)}).click()`);
    const editable = `[data-testid="editor-slot"] [contenteditable="true"]`;
    await until("the chapter", () => main.evaluate<boolean>(`Boolean(document.querySelector(${js(editable)}))`));
    const typeWord = (word: string) =>
      main.evaluate(`(() => {
        const editor = document.querySelector(${js(editable)});
        editor.focus();
        const range = document.createRange();
        range.selectNodeContents(editor.firstElementChild ?? editor);
        range.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return document.execCommand("insertText", false, ${js(" " + word)});
      })()`);
    const events = () => reloaded.evaluate<[string, number][]>(`window.__events`);

    const live: number[] = [];
    const generate: number[] = [];
    for (let round = 0; round < 3; round++) {
      const seen = (await events()).length;
      await typeWord(`lantern${round}`);
      const [working, updated] = await until(
        "the live recomposition",
        async () => {
          const list = (await events()).slice(seen);
          const start = list.find(([kind]) => kind === "working");
          const end = list.find(([kind], i) => kind === "updated" && i > list.indexOf(start!));
          return start && end ? ([start[1], end[1]] as const) : undefined;
        },
        300_000,
      );
      live.push(updated - working);
      await sleep(1000);

      // Generate from the dialog with the manuscript changed as well, timed from its click.
      const puts = standIn.rest.callsTo("PUT", `/api/v1/documents/${ids["Chapter 1"]}/content`).length;
      await typeWord(`harbour${round}`);
      await until("the save", async () => standIn.rest.callsTo("PUT", `/api/v1/documents/${ids["Chapter 1"]}/content`).length > puts);
      const seenBefore = (await events()).length;
      await main.evaluate(`window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "pdf" } }))`);
      await until("the dialog", () => main.evaluate<boolean>(`Boolean(${button("Generate")})`));
      const clickedAt = await main.evaluate<number>(`(() => { const at = Date.now(); ${button("Generate")}.click(); return at; })()`);
      const updatedAt = await until(
        "the Generate",
        async () => (await events()).slice(seenBefore).find(([kind]) => kind === "updated")?.[1],
        300_000,
      );
      generate.push(updatedAt - clickedAt);
      await main.evaluate(`document.querySelector('[data-pdf-export-dialog] [data-slot="modal-close"]')?.click()`);
      // Let the live recomposition that this save also asked for run out before the next round.
      await sleep(8000);
    }
    console.log(`live recomposition after a typed word: ${seconds(median(live))} median (${live.map(seconds).join(", ")})`);
    console.log(`full Generate: ${seconds(median(generate))} median (${generate.map(seconds).join(", ")})`);
    console.log(`live recomposition / Generate: ${(median(live) / median(generate)).toFixed(2)}×`);
  } finally {
    await host.stop();
    await standIn.close();
    await site.close();
    pdfServer.close();
    keyring.stop();
  }
}

await main();
