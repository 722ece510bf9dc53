// Page numbers and user stylesheets on PDFs the real host prints: the print HTML made by the
// page's own modules, printed in the host's print test mode, stamped here in Node by the
// page's stamping module, and read back with pdftotext -bbox, pdfinfo and qpdf.
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { bytesToBase64 } from "@/export/pdf_export";
import { buildStampOptions, type StampPageNumbersOptions } from "@/export/page_rules";
import { normalizePdfExportOptions, resolvePdfStyle, type PdfExportOptions } from "@/export/pdf_style";
import { buildExportHtml, type Manuscript } from "@/export/print_html";
import { stampPageNumbers } from "@/export/stamp_page_numbers";
import { doc, h, p } from "../support/content_trees";
import { pdfWords, printHtmlWithHost, qpdfCheck, type PdfLayout } from "../support/host_print";
import { readFileSync } from "node:fs";

const mm = (n: number) => (n * 72) / 25.4;
const fallbackFont = () => Promise.resolve(new Uint8Array(readFileSync("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc")));

// Four chapters, each opening with a second-level heading, which every preset starts on a new page.
const manuscript: Manuscript = {
  projectName: "The Salt Road",
  language: "en",
  documents: ["Harbour", "Lanterns", "Ashes", "Tides"].map((title, i) => ({
    id: `d${i + 1}`,
    contentJson: JSON.stringify(doc(h(2, title), p(`Chapter ${title.toLowerCase()} begins here.`), p("The tide came in slowly."))),
    contentText: null,
  })),
};

const optionsOf = (partial: Partial<PdfExportOptions>, css?: string, base: "preset" | "none" = "preset") =>
  normalizePdfExportOptions({ styleId: "manuscript", pageSize: "a4", ...partial, stylesheet: css === undefined ? null : { css, base } });

let dir: string;
let plain: Uint8Array;

async function printed(partial: Partial<PdfExportOptions>, css?: string, base: "preset" | "none" = "preset"): Promise<Uint8Array> {
  const run = await printHtmlWithHost(buildExportHtml(manuscript, optionsOf(partial, css, base)), dir);
  expect(run.code, run.log).toBe(0);
  return run.pdf;
}

async function stampAndRead(pdf: Uint8Array, stamp: StampPageNumbersOptions, name: string): Promise<PdfLayout & { file: string }> {
  const file = join(dir, `${name}.pdf`);
  await writeFile(file, await stampPageNumbers(pdf, stamp, fallbackFont));
  qpdfCheck(file);
  return { ...pdfWords(file), file };
}

const stampOf = (partial: Partial<PdfExportOptions>, css?: string, font?: string | null) => {
  const options = optionsOf(partial, css);
  return buildStampOptions(resolvePdfStyle(options), options, font)!;
};

/** Words of a page that lie in its top or bottom margin band, where only a number may stand. */
const inBand = (layout: PdfLayout, page: number, stamp: StampPageNumbersOptions) => {
  const { height, words } = layout.pages[page - 1];
  return words.filter((w) => (stamp.vertical === "top" ? w.yMax <= stamp.marginTopPt : w.yMin >= height - stamp.marginBottomPt));
};

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), "quorvel-page-numbers-"));
  plain = await printed({ pageNumbers: "footer-center" });
}, 60_000);

afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

describe("stamping page numbers on a printed PDF", () => {
  type Place = "left" | "center" | "right";
  const cases: { name: string; partial: Partial<PdfExportOptions>; css?: string; numbered: Record<number, [string, Place] | null> }[] = [
    {
      name: "the dialog's centre leaves page 1 alone",
      partial: { pageNumbers: "footer-center" },
      numbered: { 1: null, 2: ["2", "center"], 4: ["4", "center"] },
    },
    {
      name: "the dialog's outer placement: right on odd pages, left on even ones",
      partial: { pageNumbers: "footer-outer", showFirstPageNumber: true },
      numbered: { 1: ["1", "right"], 2: ["2", "left"], 3: ["3", "right"] },
    },
    {
      name: "a stylesheet's bottom-right box with a template beats the dialog's none",
      partial: { pageNumbers: "none" },
      css: `@page { @bottom-right { content: "Page " counter(page) " of " counter(pages); font-size: 8pt; } }`,
      numbered: { 1: ["Page 1 of 4", "right"], 3: ["Page 3 of 4", "right"] },
    },
    {
      name: "a top-left box with a :first rule that keeps page 1 bare",
      partial: { pageNumbers: "footer-center", showFirstPageNumber: true },
      css: "@page { @top-left { content: counter(page); vertical-align: bottom; padding-bottom: 4mm } } @page :first { @top-left { content: none } }",
      numbered: { 1: null, 2: ["2", "left"] },
    },
    {
      name: "a German template in the standard font",
      partial: { pageNumbers: "footer-center", showFirstPageNumber: true },
      css: `@page { @bottom-center { content: "Seite " counter(page) " von " counter(pages) } }`,
      numbered: { 2: ["Seite 2 von 4", "center"] },
    },
    {
      name: "a Chinese template, drawn with a font that has its characters",
      partial: { pageNumbers: "footer-center" },
      css: `@page { @bottom-center { content: "第" counter(page) "页" } }`,
      numbered: { 1: ["第1页", "center"], 3: ["第3页", "center"] },
    },
  ];

  it.each(cases)("$name", async ({ name, partial, css, numbered }) => {
    const stamp = stampOf(partial, css);
    const layout = await stampAndRead(plain, stamp, name.replace(/\W+/g, "-"));
    expect(layout.pages).toHaveLength(4);
    for (const [page, expected] of Object.entries(numbered)) {
      const band = inBand(layout, Number(page), stamp);
      if (expected === null) {
        expect(band, `page ${page}`).toEqual([]);
        continue;
      }
      const [text, place] = expected;
      // One number per page: the print engine adds none of its own from the margin boxes.
      expect(band.map((w) => w.text).join(" "), `page ${page}`).toBe(text);
      const { width } = layout.pages[0];
      const left = Math.min(...band.map((w) => w.xMin));
      const right = Math.max(...band.map((w) => w.xMax));
      if (place === "left") expect(left).toBeCloseTo(stamp.marginLeftPt, 0);
      if (place === "right") expect(right).toBeCloseTo(width - stamp.marginRightPt, 0);
      if (place === "center") expect((left + right) / 2).toBeCloseTo((stamp.marginLeftPt + width - stamp.marginRightPt) / 2, 0);
    }
  });

  it.each([
    ["middle", 0, 0],
    ["top", 6, 0],
    ["bottom", 0, 10],
  ] as const)("stands %s in the bottom margin with its padding", async (align, top, bottom) => {
    const css = `@page { @bottom-center { content: counter(page); font-size: 10pt; vertical-align: ${align}; padding-top: ${top}mm; padding-bottom: ${bottom}mm } }`;
    const stamp = stampOf({}, css);
    const layout = await stampAndRead(plain, stamp, `align-${align}`);
    const [word] = inBand(layout, 2, stamp);
    const { height } = layout.pages[1];
    // Baseline in PDF units (origin at the bottom), from the word's box: poppler's box runs from
    // the ascent to the descent, about 0.2 of the size below the baseline.
    const baseline = height - word.yMax + 0.2 * 10;
    const band = { m: mm(bottom), h: mm(25) - mm(top) };
    const expected = align === "top" ? band.h - 7 : align === "bottom" ? band.m : (band.m + band.h) / 2 - 3.5;
    expect(Math.abs(baseline - expected)).toBeLessThan(2);
  });

  it("draws in the export's font when it embeds, and falls back to Times-Roman with a warning when it does not", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const dejavu = bytesToBase64(new Uint8Array(readFileSync("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
    const good = await stampAndRead(plain, stampOf({}, undefined, dejavu), "own-font");
    expect(warn).not.toHaveBeenCalled();
    const bad = await stampAndRead(plain, stampOf({}, undefined, bytesToBase64(new TextEncoder().encode("not a font at all"))), "bad-font");
    expect(warn).toHaveBeenCalledWith("Could not embed the page-number font");
    warn.mockRestore();
    const fonts = (file: string) => execFileSync("pdffonts", [file], { encoding: "utf8" });
    expect(fonts(good.file)).toMatch(/DejaVuSans/);
    expect(fonts(bad.file)).toMatch(/Times-Roman/);
    expect(inBand(bad, 2, stampOf({})).map((w) => w.text)).toEqual(["2"]);
  });

  it("never fails over a 10,000-character template, and keeps the PDF whole", async () => {
    const stamp = { ...stampOf({}), template: `${"x".repeat(10_000)} {page}` };
    const layout = await stampAndRead(plain, stamp, "long-template");
    expect(layout.pages).toHaveLength(4);
  });

  it("rejects bytes that are not a PDF with the library's error", async () => {
    await expect(stampPageNumbers(new TextEncoder().encode("%PDF-1.7 but nothing else"), stampOf({}))).rejects.toThrow();
  });
});

describe("a user stylesheet in print", () => {
  it("with @page { size: A5; margin: 20mm } prints A5 pages with the text inside the margins", async () => {
    const css = "@page { size: A5; margin: 20mm }";
    const pdf = await printed({}, css, "none");
    const file = join(dir, "a5.pdf");
    await writeFile(file, pdf);
    expect(execFileSync("pdfinfo", [file], { encoding: "utf8" })).toMatch(/Page size:\s+(419\.\d+|420) x 595(\.\d+)? pts \(A5\)/);
    const layout = pdfWords(file);
    for (const page of layout.pages) {
      for (const word of page.words) {
        expect(word.xMin).toBeGreaterThanOrEqual(mm(20) - 1);
        expect(word.xMax).toBeLessThanOrEqual(page.width - mm(20) + 1);
        expect(word.yMin).toBeGreaterThanOrEqual(mm(20) - 1);
        expect(word.yMax).toBeLessThanOrEqual(page.height - mm(20) + 1);
      }
    }
  });

  it.each([
    ["on top of the preset", "preset", "h2 { break-before: page !important; }"],
    ["as the whole style", "none", "h2 { break-before: page; page-break-before: always } .export-document { break-before: page }"],
  ] as const)("asking for a break before every chapter %s never gives a blank first page", async (_name, base, css) => {
    const file = join(dir, `breaks-${base}.pdf`);
    await writeFile(file, await printed({}, css, base));
    const layout = pdfWords(file);
    expect(layout.pages).toHaveLength(4);
    expect(layout.pages[0].words[0]?.text).toBe("Harbour");
    expect(layout.pages[1].words[0]?.text).toBe("Lanterns");
  });

  it("prints HTML whose very first element asks for a break, as the print test mode gets it, without a blank page", async () => {
    const html = `<!doctype html><html><head><style>@page { size: A4; margin: 20mm } h1 { break-before: page !important }</style></head><body><div class="quorvel-page-break" style="break-before: page; break-after: page"></div><section><h1>First</h1><p>One.</p></section><section><h1>Second</h1><p>Two.</p></section></body></html>`;
    const run = await printHtmlWithHost(html, dir);
    expect(run.code, run.log).toBe(0);
    const file = join(dir, "raw.pdf");
    await writeFile(file, run.pdf);
    const layout = pdfWords(file);
    expect(layout.pages.map((page) => page.words[0]?.text)).toEqual(["First", "Second"]);
  });
});
