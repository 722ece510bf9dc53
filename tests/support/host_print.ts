// Prints HTML with the real host's print test mode and reads the PDF back with poppler-utils,
// for tests and benchmarks that check what the printed pages hold.
import { execFileSync, spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { hostExecutable } from "../host/driver";

export interface HostPrint {
  code: number | null;
  log: string;
  /** The PDF's bytes; empty when printing failed. */
  pdf: Uint8Array;
}

/** Prints `html` in a folder of its own under `dir` (HTML, PDF and the host's temporary files). */
export async function printHtmlWithHost(html: string, dir: string, timeoutMs = 50_000): Promise<HostPrint> {
  const folder = await mkdtemp(join(dir, "print-"));
  const tmp = join(folder, "tmp");
  await mkdir(tmp);
  const page = join(folder, "page.html");
  await writeFile(page, html);
  const { code, log } = await new Promise<{ code: number | null; log: string }>((done) => {
    const child = spawn(hostExecutable, [], {
      env: { ...process.env, QUORVEL_PRINT_SPIKE: page, TMPDIR: tmp },
    });
    let text = "";
    child.stdout.on("data", (chunk) => (text += chunk));
    child.stderr.on("data", (chunk) => (text += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.on("exit", (exitCode) => {
      clearTimeout(timer);
      done({ code: exitCode, log: text });
    });
  });
  const pdf = code === 0 ? new Uint8Array(await readFile(`${page}.pdf`)) : new Uint8Array();
  return { code, log, pdf };
}

export interface PdfWord {
  page: number;
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

export interface PdfLayout {
  pages: { width: number; height: number; words: PdfWord[] }[];
}

/** Every word with its box (points, origin at the top left), from `pdftotext -bbox`. */
export function pdfWords(file: string): PdfLayout {
  const html = execFileSync("pdftotext", ["-bbox", file, "-"], { encoding: "utf8", maxBuffer: 1 << 28 });
  const pages: PdfLayout["pages"] = [];
  const pageTag = /<page width="([\d.]+)" height="([\d.]+)">([\s\S]*?)<\/page>/g;
  for (let match = pageTag.exec(html); match; match = pageTag.exec(html)) {
    const words: PdfWord[] = [];
    const wordTag = /<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)<\/word>/g;
    for (let word = wordTag.exec(match[3]); word; word = wordTag.exec(match[3])) {
      words.push({
        page: pages.length + 1,
        text: word[5]
          .replace(/&amp;/g, "&")
          .replace(/&lt;/g, "<")
          .replace(/&gt;/g, ">")
          .replace(/&quot;/g, '"')
          .replace(/&#39;/g, "'"),
        xMin: Number(word[1]),
        yMin: Number(word[2]),
        xMax: Number(word[3]),
        yMax: Number(word[4]),
      });
    }
    pages.push({ width: Number(match[1]), height: Number(match[2]), words });
  }
  return { pages };
}

/** `qpdf --check`: throws with qpdf's report when the file has errors (warnings pass). */
export function qpdfCheck(file: string): string {
  try {
    return execFileSync("qpdf", ["--check", file], { encoding: "utf8" });
  } catch (failure) {
    const error = failure as { status?: number; stdout?: string };
    // Exit status 3 means warnings only.
    if (error.status === 3) return String(error.stdout);
    throw new Error(String(error.stdout ?? failure));
  }
}
