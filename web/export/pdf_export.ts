// The PDF export: manuscript → print HTML → the host prints it → (page numbers) → a PDF blob.
import { invoke } from "@/shell/bridge";
import type { LocalFontFace } from "@/typography/local_fonts";
import { fetchManuscript, type PdfExportRequest } from "./manuscript";
import { buildStampOptions, pageNumberFontFamily, type StampPageNumbersOptions } from "./page_rules";
import { normalizePdfExportOptions, resolvePdfStyle, type PdfExportOptions, type PrintStylesheet } from "./pdf_style";
import { buildExportHtml } from "./print_html";

export interface ExportFont {
  family: string;
  weight: 400 | 700;
  style: "normal" | "italic";
  dataBase64: string;
}

/** Bytes as Base64, converted in slices so a large font never overflows the call stack. */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 32768) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 32768));
  }
  return btoa(binary);
}

const wantedFaces: { weight: 400 | 700; italic: boolean }[] = [
  { weight: 400, italic: false },
  { weight: 400, italic: true },
  { weight: 700, italic: false },
  { weight: 700, italic: true },
];

/** The installed faces of a family closest to regular, italic, bold and bold italic. */
export async function loadExportFonts(family: string): Promise<ExportFont[]> {
  if (family.trim() === "") return [];
  const faces = await invoke<LocalFontFace[]>("local_font_faces", { family });
  if (!faces || faces.length === 0) return [];
  const fonts: ExportFont[] = [];
  for (const wanted of wantedFaces) {
    let best: LocalFontFace | null = null;
    for (const face of faces) {
      if (face.italic !== wanted.italic) continue;
      if (!best || Math.abs(face.weight - wanted.weight) < Math.abs(best.weight - wanted.weight)) best = face;
    }
    if (!best || Math.abs(best.weight - wanted.weight) > 150) continue;
    try {
      const data = await invoke<ArrayBuffer>("local_font_face_data", { family, postscriptName: best.postscriptName });
      fonts.push({
        family,
        weight: wanted.weight,
        style: wanted.italic ? "italic" : "normal",
        dataBase64: bytesToBase64(new Uint8Array(data)),
      });
    } catch {
      console.warn(`Could not read ${best.postscriptName} for the export`);
    }
  }
  return fonts;
}

const genericFamilies = new Set([
  "serif",
  "sans-serif",
  "monospace",
  "cursive",
  "fantasy",
  "system-ui",
  "ui-serif",
  "ui-sans-serif",
  "ui-monospace",
  "ui-rounded",
  "math",
  "emoji",
  "fangsong",
  "inherit",
  "initial",
  "unset",
  "revert",
]);

/** The first named family of a CSS font-family list (generic families skipped), or "". */
export function firstRealFamily(list: string): string {
  for (const part of list.split(",")) {
    const name = part
      .trim()
      .replace(/^(["'])(.*)\1$/, "$2")
      .trim();
    if (name !== "" && !genericFamilies.has(name.toLowerCase())) return name;
  }
  return "";
}

/** The regular upright face of the first real family of a list, for drawing page numbers. */
export async function pageNumberFace(familyList: string): Promise<string | null> {
  const family = firstRealFamily(familyList);
  if (family === "") return null;
  try {
    const fonts = await loadExportFonts(family);
    return fonts.find((font) => font.weight === 400 && font.style === "normal")?.dataBase64 ?? null;
  } catch {
    console.warn(`Could not read ${family} for the export`);
    return null;
  }
}

/** The font the build carries for page numbers in scripts the export's font cannot spell. */
function loadFallbackFont(): Promise<Uint8Array | null> {
  return fetch("/assets/page-number-fallback.ttc")
    .then((answer) => (answer.ok ? answer.arrayBuffer() : null))
    .then((data) => (data ? new Uint8Array(data) : null))
    .catch(() => null);
}

/** Has the host print the HTML; stamps page numbers when asked. */
export async function printHtmlToPdf(html: string, stamp: StampPageNumbersOptions | null): Promise<Blob> {
  const bytes = await invoke<ArrayBuffer>("print_html_pdf", { html });
  if (!stamp) return new Blob([bytes], { type: "application/pdf" });
  const { stampPageNumbers } = await import("./stamp_page_numbers");
  const stamped = await stampPageNumbers(bytes, stamp, loadFallbackFont);
  return new Blob([stamped as Uint8Array<ArrayBuffer>], { type: "application/pdf" });
}

export async function exportPdf(
  request: PdfExportRequest,
  fontFamilyOverride: string,
  stylesheet: PrintStylesheet | null,
): Promise<{ blob: Blob; filename: string }> {
  const answer = await fetchManuscript(request);
  const partial: Partial<PdfExportOptions> = {
    styleId: request.style as PdfExportOptions["styleId"],
    pageSize: request.pageSize as PdfExportOptions["pageSize"],
    pageNumbers: request.pageNumbers as PdfExportOptions["pageNumbers"],
    showFirstPageNumber: request.showFirstPageNumber,
    styleOverride: request.styleOverride ?? null,
    stylesheet,
  };
  const html = buildExportHtml(answer.manuscript, partial);
  const options = normalizePdfExportOptions(partial);
  const style = resolvePdfStyle(options);
  const face = await pageNumberFace(pageNumberFontFamily(style, options, fontFamilyOverride));
  const stamp = buildStampOptions(style, options, face);
  return { blob: await printHtmlToPdf(html, stamp), filename: answer.filename };
}
