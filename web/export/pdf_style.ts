// The style of a printed manuscript: three presets, the options the print builders read, and
// how a user's override is laid over a preset.

export const pageSizes = ["a4", "letter", "digest"] as const;
export type PageSize = (typeof pageSizes)[number];

export const pageNumberPlacements = ["none", "footer-center", "footer-outer"] as const;
export type PageNumberPlacement = (typeof pageNumberPlacements)[number];

export const textAlignOptions = ["left", "center", "right", "justify"] as const;
export type TextAlign = (typeof textAlignOptions)[number];

export const pdfStyleIds = ["manuscript", "reading-copy", "paperback-draft"] as const;
export type PdfStyleId = (typeof pdfStyleIds)[number];

export interface HeadingStyle {
  fontSize: string;
  lineHeight: string;
  fontWeight: "normal" | "bold";
  fontStyle: "normal" | "italic";
  textAlign: TextAlign;
  textTransform: "none" | "uppercase";
  marginTop: string;
  marginBottom: string;
  pageBreakBefore: boolean;
  pageBreakAfter?: boolean;
  fontFamily?: string;
  sectionBreakBefore?: boolean;
  sectionBreakAfter?: boolean;
  breakInsideAvoid?: boolean;
  widows?: number;
  orphans?: number;
}

export type HeadingLevel = "h1" | "h2" | "h3" | "h4" | "h5" | "h6";
export const headingLevels: readonly HeadingLevel[] = ["h1", "h2", "h3", "h4", "h5", "h6"];

export interface PdfStyle {
  id: string;
  name: string;
  description: string;
  page: {
    size: PageSize;
    marginTop: string;
    marginBottom: string;
    marginInner: string;
    marginOuter: string;
    pageNumbers: PageNumberPlacement;
  };
  typography: { fontFamily: string; fontSize: string; lineHeight: string; textAlign: TextAlign; hyphenation: boolean };
  headings: Record<HeadingLevel, HeadingStyle>;
  paragraph: {
    firstLineIndent: string;
    marginTop: string;
    marginBottom: string;
    firstAfterHeadingIndent: boolean;
    fontFamily?: string;
    breakInsideAvoid?: boolean;
    widows?: number;
    orphans?: number;
  };
  pageNumber: { fontSize: string; color: string; fontFamily?: string };
  document?: {
    pageBreakBefore?: boolean;
    sectionBreakBefore?: boolean;
    pageBreakAfter?: boolean;
    sectionBreakAfter?: boolean;
    breakInsideAvoid?: boolean;
  };
}

/** A user's changes to a preset: any section, any field. */
export type PdfStyleOverride = {
  [Section in keyof PdfStyle]?: PdfStyle[Section] extends object
    ? Section extends "headings"
      ? Partial<Record<HeadingLevel, Partial<HeadingStyle>>>
      : Partial<PdfStyle[Section]>
    : PdfStyle[Section];
};

export interface EmbeddedFont {
  family: string;
  weight: number | string;
  style: string;
  dataBase64: string;
  format: string;
}

export interface PrintStylesheet {
  css: string;
  base: "preset" | "none";
}

export interface PdfExportOptions {
  styleId: PdfStyleId;
  pageSize: PageSize;
  pageNumbers: PageNumberPlacement;
  showFirstPageNumber: boolean;
  styleOverride: PdfStyleOverride | null;
  embeddedFonts: EmbeddedFont[];
  stylesheet: PrintStylesheet | null;
}

/**
 * The style of an export that names none, or names one that does not exist: the same in the
 * PDF dialog and in the print builders, so a first Generate prints what the dialog shows.
 */
export const defaultPdfStyleId: PdfStyleId = "manuscript";

export const defaultPdfExportOptions: PdfExportOptions = {
  styleId: defaultPdfStyleId,
  pageSize: "a4",
  pageNumbers: "footer-center",
  showFirstPageNumber: false,
  styleOverride: null,
  embeddedFonts: [],
  stylesheet: null,
};

const bookFonts = 'Georgia, "Times New Roman", Times, serif';

type HeadingRow = [
  string,
  string,
  string,
  string,
  HeadingStyle["fontWeight"],
  HeadingStyle["fontStyle"],
  TextAlign,
  HeadingStyle["textTransform"],
];

function headings(rows: Record<HeadingLevel, HeadingRow>): Record<HeadingLevel, HeadingStyle> {
  const out = {} as Record<HeadingLevel, HeadingStyle>;
  for (const level of headingLevels) {
    const [fontSize, lineHeight, marginTop, marginBottom, fontWeight, fontStyle, textAlign, textTransform] = rows[level];
    out[level] = {
      fontSize,
      lineHeight,
      fontWeight,
      fontStyle,
      textAlign,
      textTransform,
      marginTop,
      marginBottom,
      // Chapters (second-level headings) open a new page in every preset.
      pageBreakBefore: level === "h2",
      pageBreakAfter: false,
    };
  }
  return out;
}

export const pdfStylePresets: readonly PdfStyle[] = [
  {
    id: "manuscript",
    name: "Manuscript",
    description: "A practical draft for editors, beta readers, and revision passes.",
    page: { size: "a4", marginTop: "25mm", marginBottom: "25mm", marginInner: "25mm", marginOuter: "25mm", pageNumbers: "footer-center" },
    typography: { fontFamily: bookFonts, fontSize: "12pt", lineHeight: "22pt", textAlign: "left", hyphenation: false },
    headings: headings({
      h1: ["18pt", "24pt", "30pt", "48pt", "normal", "normal", "center", "none"],
      h2: ["14pt", "20pt", "36pt", "24pt", "normal", "normal", "left", "none"],
      h3: ["12.5pt", "18pt", "18pt", "10pt", "bold", "normal", "left", "none"],
      h4: ["12pt", "17pt", "14pt", "8pt", "bold", "normal", "left", "none"],
      h5: ["11pt", "16pt", "12pt", "6pt", "bold", "italic", "left", "none"],
      h6: ["10pt", "15pt", "10pt", "6pt", "normal", "italic", "left", "uppercase"],
    }),
    paragraph: { firstLineIndent: "0pt", marginTop: "0pt", marginBottom: "12pt", firstAfterHeadingIndent: false },
    pageNumber: { fontSize: "9pt", color: "#777777" },
  },
  {
    id: "reading-copy",
    name: "Reading Copy",
    description: "A quiet, comfortable copy for reading on screen or printing at home.",
    page: { size: "a4", marginTop: "24mm", marginBottom: "26mm", marginInner: "32mm", marginOuter: "32mm", pageNumbers: "footer-center" },
    typography: { fontFamily: bookFonts, fontSize: "12.5pt", lineHeight: "20pt", textAlign: "justify", hyphenation: true },
    headings: headings({
      h1: ["18pt", "24pt", "36pt", "60pt", "normal", "normal", "center", "none"],
      h2: ["15pt", "20pt", "42pt", "46pt", "normal", "normal", "center", "none"],
      h3: ["13pt", "18pt", "20pt", "12pt", "normal", "italic", "left", "none"],
      h4: ["12pt", "17pt", "16pt", "8pt", "normal", "italic", "left", "none"],
      h5: ["11pt", "16pt", "12pt", "6pt", "normal", "italic", "left", "none"],
      h6: ["10pt", "15pt", "10pt", "6pt", "normal", "italic", "left", "uppercase"],
    }),
    paragraph: { firstLineIndent: "1.35em", marginTop: "0pt", marginBottom: "0pt", firstAfterHeadingIndent: false },
    pageNumber: { fontSize: "9pt", color: "#777777" },
  },
  {
    id: "paperback-draft",
    name: "Paperback Draft",
    description: "A book-like preview with smaller pages and generous inner margins.",
    page: {
      size: "digest",
      marginTop: "18mm",
      marginBottom: "20mm",
      marginInner: "22mm",
      marginOuter: "16mm",
      pageNumbers: "footer-outer",
    },
    typography: { fontFamily: bookFonts, fontSize: "10.5pt", lineHeight: "16pt", textAlign: "justify", hyphenation: true },
    headings: headings({
      h1: ["17pt", "22pt", "34pt", "58pt", "normal", "normal", "center", "none"],
      h2: ["13pt", "18pt", "38pt", "42pt", "normal", "normal", "center", "uppercase"],
      h3: ["11.5pt", "16pt", "16pt", "8pt", "normal", "italic", "left", "none"],
      h4: ["10.5pt", "15pt", "12pt", "6pt", "bold", "normal", "left", "none"],
      h5: ["10pt", "14pt", "10pt", "5pt", "normal", "italic", "left", "none"],
      h6: ["9pt", "13pt", "8pt", "5pt", "normal", "italic", "left", "uppercase"],
    }),
    paragraph: { firstLineIndent: "1.25em", marginTop: "0pt", marginBottom: "0pt", firstAfterHeadingIndent: false },
    pageNumber: { fontSize: "8.5pt", color: "#777777" },
  },
];

function oneOf<T extends string>(list: readonly T[], value: unknown, fallback: T): T {
  return typeof value === "string" && (list as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** Complete options from a partial object; unknown ids, sizes and placements take the defaults. */
export function normalizePdfExportOptions(partial: Partial<PdfExportOptions> = {}): PdfExportOptions {
  const d = defaultPdfExportOptions;
  return {
    styleId: oneOf(pdfStyleIds, partial.styleId, d.styleId),
    pageSize: oneOf(pageSizes, partial.pageSize, d.pageSize),
    pageNumbers: oneOf(pageNumberPlacements, partial.pageNumbers, d.pageNumbers),
    showFirstPageNumber: partial.showFirstPageNumber ?? false,
    styleOverride: partial.styleOverride ?? null,
    embeddedFonts: partial.embeddedFonts ?? [],
    stylesheet: partial.stylesheet ?? null,
  };
}

/** The preset of the options with the override laid over it, section by section. */
export function resolvePdfStyle(options: PdfExportOptions): PdfStyle {
  const preset =
    pdfStylePresets.find((style) => style.id === options.styleId) ??
    pdfStylePresets.find((style) => style.id === defaultPdfStyleId) ??
    pdfStylePresets[0];
  const override = options.styleOverride;
  const style: PdfStyle = structuredClone(preset) as PdfStyle;
  if (override) {
    Object.assign(style.page, override.page);
    Object.assign(style.typography, override.typography);
    Object.assign(style.paragraph, override.paragraph);
    Object.assign(style.pageNumber, override.pageNumber);
    if (override.document) style.document = { ...style.document, ...override.document };
    for (const level of headingLevels) Object.assign(style.headings[level], override.headings?.[level]);
  }
  style.page.size = options.pageSize;
  style.page.pageNumbers = options.pageNumbers;
  return style;
}
