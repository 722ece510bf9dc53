// The PDF chain end to end: a manuscript → the page's print HTML (built here in Node by the
// page's own modules) → the real host's print test mode → the PDF, read with poppler-utils.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildExportHtml, type Manuscript } from "@/export/print_html";
import { repoRoot } from "../e2e/harness";
import { doc, fn, h, p, t } from "../support/content_trees";

const host = join(repoRoot, "build/host/quorvel");

// Chapters open with second-level headings, which every preset starts on a new page.
const chapter = (title: string, body: string[]) => JSON.stringify(doc(h(2, title), ...body.map((text) => p(text))));

const manuscript: Manuscript = {
  projectName: "The Salt Road",
  language: "en",
  documents: [
    { id: "d1", contentJson: chapter("Harbour", ["Mira counted the gulls twice.", "The tide came in slowly."]), contentText: null },
    {
      id: "d2",
      contentJson: JSON.stringify(doc(h(2, "Lanterns"), p(t("Bold words ", "bold"), "and a note", fn("n1", "Salt was money then.", "1")))),
      contentText: null,
    },
    { id: "d3", contentJson: "not json", contentText: "## Ashes\n\nThe plain text of the last chapter." },
  ],
};

interface Run {
  code: number | null;
  log: string;
}

function printWithHost(htmlPath: string, tmp: string): Promise<Run> {
  return new Promise((done) => {
    const child = spawn(host, [], { env: { ...process.env, QUORVEL_PRINT_SPIKE: htmlPath, TMPDIR: tmp } });
    let log = "";
    child.stdout.on("data", (chunk) => (log += chunk));
    child.stderr.on("data", (chunk) => (log += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 50_000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, log });
    });
  });
}

const poppler = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8" });

describe("printing a manuscript with the host", () => {
  let dir: string;
  let tmp: string;
  let run: Run;
  let pdf: string;

  beforeAll(async () => {
    dir = await mkdtemp(join(tmpdir(), "quorvel-print-chain-"));
    tmp = join(dir, "tmp");
    await mkdir(tmp);
    const html = join(dir, "book.html");
    await writeFile(html, buildExportHtml(manuscript, { styleId: "reading-copy", pageSize: "a4", pageNumbers: "none" }));
    run = await printWithHost(html, tmp);
    pdf = `${html}.pdf`;
  });

  afterAll(async () => {
    await rm(dir, { recursive: true, force: true });
  });

  it("writes an A4 PDF beside the HTML, exits 0 and leaves no print folder", async () => {
    expect(run.code, run.log).toBe(0);
    expect(run.log).toContain("[spike] wrote ");
    const info = poppler("pdfinfo", pdf);
    expect(info).toMatch(/Page size:\s+595(\.\d+)? x 842(\.\d+)? pts \(A4\)/);
    expect(info).toMatch(/Pages:\s+3\n/);
    expect(await readdir(tmp)).toEqual([]);
  });

  it("starts each chapter on a page of its own, with its text", () => {
    const pages = [1, 2, 3].map((page) => poppler("pdftotext", "-f", String(page), "-l", String(page), pdf, "-"));
    expect(pages[0]).toMatch(/^\s*Harbour\s+Mira counted the gulls twice\./);
    expect(pages[1]).toMatch(/^\s*Lanterns\s+Bold words and a note\s*1/);
    expect(pages[1]).toContain("Salt was money then.");
    expect(pages[2]).toMatch(/^\s*Ashes\s+The plain text of the last chapter\./);
  });

  it("embeds every font it uses", () => {
    const rows = poppler("pdffonts", pdf).trim().split("\n").slice(2);
    expect(rows.length).toBeGreaterThan(0);
    for (const row of rows) expect(row.split(/\s+/).slice(-5)[0], row).toBe("yes");
  });

  it("exits non-zero when printing fails", async () => {
    const html = join(dir, "again.html");
    await writeFile(html, "<p>x</p>");
    const failed = await printWithHost(html, join(dir, "no-such-folder"));
    expect(failed.code).not.toBe(0);
    expect(failed.log).toContain("[spike] failed: ");
    expect(existsSync(`${html}.pdf`)).toBe(false);
  });
});
