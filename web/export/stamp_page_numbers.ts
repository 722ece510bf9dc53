// Draws the page numbers onto a printed PDF. Loaded on the first stamp only: it brings the PDF
// library and its font engine with it.
import fontkit from "@pdf-lib/fontkit";
import { ParseSpeeds, PDFDocument, rgb, StandardFonts, type PDFFont } from "pdf-lib";
import type { StampPageNumbersOptions } from "./page_rules";

/** Bytes of a font that draws most scripts, for numbers the chosen font cannot spell. */
export type FallbackFontLoader = () => Promise<Uint8Array | null>;

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function parseColor(color: string): [number, number, number] {
  const text = color.trim();
  let hex = /^#([0-9a-f]{3})$/i.exec(text)?.[1];
  if (hex) hex = [...hex].map((digit) => digit + digit).join("");
  else hex = /^#([0-9a-f]{6})$/i.exec(text)?.[1];
  if (hex) return [0, 2, 4].map((at) => parseInt(hex.slice(at, at + 2), 16) / 255) as [number, number, number];
  const channels = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/i.exec(text);
  if (channels) return [1, 2, 3].map((at) => Math.min(255, Number(channels[at])) / 255) as [number, number, number];
  return [0.4, 0.4, 0.4];
}

// A collection file (.ttc) is read as its first face, so one loader serves both kinds.
const fontEngine = {
  create(data: Uint8Array, postscriptName?: string) {
    const font = fontkit.create(data as Buffer, postscriptName) as ReturnType<typeof fontkit.create> & { fonts?: unknown[] };
    return (Array.isArray(font.fonts) ? font.fonts[0] : font) as ReturnType<typeof fontkit.create>;
  },
};

const covers = (font: PDFFont, text: string) => {
  const set = new Set(font.getCharacterSet());
  return [...text].every((char) => /\s/.test(char) || set.has(char.codePointAt(0)!));
};

/**
 * The font the numbers are drawn in: the export's face when it embeds and spells the
 * template, else Times-Roman when its encoding holds the template, else the fallback font.
 * A template none of them can spell is drawn with what Times-Roman can encode: a number is
 * never worth a failed export.
 */
async function numberFont(pdf: PDFDocument, options: StampPageNumbersOptions, sample: string, fallback?: FallbackFontLoader) {
  if (options.fontBase64) {
    try {
      const font = await pdf.embedFont(base64ToBytes(options.fontBase64), { subset: false });
      if (covers(font, sample)) return { font, spell: (text: string) => text };
    } catch {
      console.warn("Could not embed the page-number font");
    }
  }
  const times = await pdf.embedFont(StandardFonts.TimesRoman);
  if (covers(times, sample)) return { font: times, spell: (text: string) => text };
  try {
    const bytes = fallback ? await fallback() : null;
    if (bytes) {
      const font = await pdf.embedFont(bytes, { subset: true });
      if (covers(font, sample)) return { font, spell: (text: string) => text };
    }
  } catch {
    console.warn("Could not embed the page-number font");
  }
  const set = new Set(times.getCharacterSet());
  return { font: times, spell: (text: string) => [...text].filter((char) => set.has(char.codePointAt(0)!)).join("") };
}

const MAX_TEMPLATE_CHARS = 1000;

export async function stampPageNumbers(
  bytes: Uint8Array | ArrayBuffer,
  options: StampPageNumbersOptions,
  fallbackFont?: FallbackFontLoader,
): Promise<Uint8Array> {
  // The library yields to the event loop between batches of objects by default; a long book
  // then takes many times longer, so it parses and writes in one go.
  const pdf = await PDFDocument.load(bytes, { updateMetadata: false, parseSpeed: ParseSpeeds.Fastest });
  pdf.registerFontkit(fontEngine as unknown as typeof fontkit);
  const pages = pdf.getPages();
  const count = pages.length;
  // A line of the paper's width holds far fewer characters; the rest would fall off the page.
  const template = options.template.slice(0, MAX_TEMPLATE_CHARS);
  const textOf = (page: number) => template.replaceAll("{page}", String(page)).replaceAll("{pages}", String(count));
  // Every number is drawn from the template's own characters plus digits.
  const { font, spell } = await numberFont(pdf, options, `${textOf(0)}0123456789`, fallbackFont);
  const [r, g, b] = parseColor(options.color);
  const size = options.fontSizePt;
  pages.forEach((page, index) => {
    const number = index + 1;
    if (number === 1 && !options.showFirstPageNumber) return;
    const text = spell(textOf(number));
    if (text.trim() === "") return;
    const { width, height } = page.getSize();
    const textWidth = font.widthOfTextAtSize(text, size);
    const [lower, upper] = options.vertical === "top" ? [height - options.marginTopPt, height] : [0, options.marginBottomPt];
    const m = lower + options.paddingBottomPt;
    const h = upper - options.paddingTopPt;
    const g7 = size * 0.7;
    const y = options.align === "top" ? h - g7 : options.align === "bottom" ? m : (m + h) / 2 - g7 / 2;
    const left = options.marginLeftPt + options.paddingLeftPt;
    const right = width - options.marginRightPt - options.paddingRightPt;
    const side = options.horizontal === "outer" ? (number % 2 === 1 ? "right" : "left") : options.horizontal;
    const x = side === "left" ? left : side === "right" ? right - textWidth : (left + right - textWidth) / 2;
    page.drawText(text, { x, y, size, font, color: rgb(r, g, b) });
  });
  return pdf.save({ objectsPerTick: Infinity });
}
