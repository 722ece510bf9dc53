// Benchmark of stamping page numbers on the PDF of a 200,000-word manuscript: the print HTML
// built by the page's own modules and printed by the real host (its print test mode, timed by
// its own log lines), then the page's stamping module run on that PDF in Node, as a ratio of
// the print. Run inside a desktop: bash scripts/with-desktop.sh "npx tsx bench/stamp_bench.ts"
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildStampOptions } from "../web/export/page_rules";
import { normalizePdfExportOptions, resolvePdfStyle } from "../web/export/pdf_style";
import { buildExportHtml } from "../web/export/print_html";
import { stampPageNumbers } from "../web/export/stamp_page_numbers";
import { hostExecutable, userFolders } from "../tests/host/driver";
import { generateManuscript, manuscriptByChapter } from "../tests/support/manuscript";

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

/** The print test mode's own time, from "[spike] reading" to "[spike] wrote". */
function printMs(htmlPath: string): Promise<number> {
  return new Promise((done, failed) => {
    const child = spawn(hostExecutable, [], {
      env: { ...process.env, ...userFolders(), QUORVEL_PRINT_SPIKE: htmlPath },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let started = 0;
    let ended = 0;
    child.stdout.on("data", (chunk: Buffer) => {
      const now = performance.now();
      for (const line of String(chunk).split("\n")) {
        if (line.includes("[spike] reading")) started = now;
        if (line.includes("[spike] wrote")) ended = now;
      }
    });
    child.on("exit", (code) => (code === 0 && ended ? done(ended - started) : failed(new Error(`the host exited with ${code}`))));
  });
}

async function main() {
  const folder = mkdtempSync(join(tmpdir(), "quorvel-stamp-bench-"));
  try {
    const generated = generateManuscript({ words: 200_000 });
    const options = normalizePdfExportOptions({ styleId: "manuscript", pageSize: "a4", pageNumbers: "footer-center" });
    const htmlPath = join(folder, "book.html");
    writeFileSync(htmlPath, buildExportHtml(manuscriptByChapter(generated.tree), options));
    const print = Math.min(await printMs(htmlPath), await printMs(htmlPath));
    const pdfPath = `${htmlPath}.pdf`;
    const pdf = new Uint8Array(readFileSync(pdfPath));
    const pages = /Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [pdfPath], { encoding: "utf8" }))?.[1];
    console.log(`manuscript: ${generated.words} words; printed: ${pages} pages, ${(pdf.length / 1e6).toFixed(1)} MB in ${seconds(print)}`);

    const style = resolvePdfStyle(options);
    const cases: [string, ReturnType<typeof buildStampOptions>][] = [
      ["Times-Roman, centred", buildStampOptions(style, options, null)],
      [
        "an embedded face (DejaVu Sans)",
        buildStampOptions(style, options, readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").toString("base64")),
      ],
    ];
    for (const [name, stamp] of cases) {
      let best = Infinity;
      let size = 0;
      for (let round = 0; round < 3; round += 1) {
        const started = performance.now();
        const stamped = await stampPageNumbers(pdf, stamp!);
        best = Math.min(best, performance.now() - started);
        size = stamped.length;
      }
      console.log(`stamp, ${name}: ${seconds(best)} (${(size / 1e6).toFixed(1)} MB), ${(best / print).toFixed(3)}× the print`);
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
