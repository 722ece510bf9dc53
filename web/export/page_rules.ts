// What a user stylesheet says about the printed page: its @page margins and page-number boxes,
// read so that the numbers the page stamps onto the PDF stand where the stylesheet puts them;
// and the options the stamping reads, from the style, the dialog's choices and those rules.
// Unreadable CSS never fails here: whatever does not match is ignored.
import type { PdfExportOptions, PdfStyle } from "./pdf_style";
import { buildExportCss } from "./print_css";
import { normalizePdfExportOptions, resolvePdfStyle } from "./pdf_style";

export type NumberPosition = "top-left" | "top-center" | "top-right" | "bottom-left" | "bottom-center" | "bottom-right";

export interface BoxSides {
  top?: string;
  right?: string;
  bottom?: string;
  left?: string;
}

export interface PageNumberRules {
  off: boolean;
  position?: NumberPosition;
  template?: string;
  fontSize?: string;
  fontFamily?: string;
  color?: string;
  verticalAlign?: "top" | "middle" | "bottom";
  padding?: BoxSides;
}

export interface PageRules {
  margins: BoxSides;
  numbers?: PageNumberRules;
  numberOnFirstPage?: boolean;
}

export interface StampPageNumbersOptions {
  vertical: "top" | "bottom";
  horizontal: "left" | "center" | "right" | "outer";
  align: "top" | "middle" | "bottom";
  paddingTopPt: number;
  paddingBottomPt: number;
  paddingLeftPt: number;
  paddingRightPt: number;
  template: string;
  showFirstPageNumber: boolean;
  fontSizePt: number;
  color: string;
  marginTopPt: number;
  marginBottomPt: number;
  marginLeftPt: number;
  marginRightPt: number;
  fontBase64?: string;
}

export function withoutComments(css: string): string {
  return css.replace(/\/\*[\s\S]*?(\*\/|$)/g, "");
}

interface BlockRule {
  selector: string;
  body: string;
}

/** The @page rules of comment-free CSS, in order; a rule that never closes ends the search. */
function pageRulesOf(css: string): BlockRule[] {
  const rules: BlockRule[] = [];
  const start = /@page([^{};]*)\{/gi;
  for (let match = start.exec(css); match; match = start.exec(css)) {
    const open = match.index + match[0].length;
    let depth = 1;
    let end = open;
    while (end < css.length && depth > 0) {
      if (css[end] === "{") depth += 1;
      else if (css[end] === "}") depth -= 1;
      end += 1;
    }
    if (depth > 0) break;
    rules.push({ selector: match[1].trim(), body: css.slice(open, end - 1) });
    start.lastIndex = end;
  }
  return rules;
}

/** Declarations in order of first appearance; a later one of the same name replaces the value. */
export function declarationsOf(block: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const part of block.split(";")) {
    const colon = part.indexOf(":");
    if (colon < 0) continue;
    const name = part.slice(0, colon).trim().toLowerCase();
    const value = part
      .slice(colon + 1)
      .trim()
      .replace(/\s*!important$/i, "")
      .trim();
    if (name === "" || value === "") continue;
    out.set(name, value);
  }
  return out;
}

const boxNames: readonly NumberPosition[] = ["top-left", "top-center", "top-right", "bottom-left", "bottom-center", "bottom-right"];

/** The margin boxes of a rule body, and the body without them. */
function splitBoxes(body: string): { boxes: { position: NumberPosition; body: string }[]; rest: string } {
  const boxes: { position: NumberPosition; body: string }[] = [];
  const rest = body.replace(
    /@(top-left|top-center|top-right|bottom-left|bottom-center|bottom-right)\s*\{([^{}]*)\}/gi,
    (_all, name, inner) => {
      boxes.push({ position: String(name).toLowerCase() as NumberPosition, body: String(inner) });
      return ";";
    },
  );
  return { boxes, rest };
}

/** Applies margin-style shorthand and longhands (margin or padding) in the order they appear. */
function applySides(target: BoxSides, declarations: Map<string, string>, property: "margin" | "padding"): void {
  for (const [name, value] of declarations) {
    if (name === property) {
      const parts = value.split(/\s+/).filter(Boolean);
      if (parts.length < 1 || parts.length > 4) continue;
      const [top, right = top, bottom = top, left = right] = parts;
      Object.assign(target, { top, right, bottom, left });
    } else if (name.startsWith(`${property}-`)) {
      const side = name.slice(property.length + 1);
      if (side === "top" || side === "right" || side === "bottom" || side === "left") target[side] = value;
    }
  }
}

const noNumber = (content: string) => /^\s*(none|normal)\s*$/i.test(content);

/** The template of a box's content: its quoted strings and counter(page)/counter(pages), in order. */
export function templateOfContent(content: string): string {
  let template = "";
  const parts = /"((?:[^"\\]|\\[\s\S])*)"|'((?:[^'\\]|\\[\s\S])*)'|counter\(\s*(pages?)\s*\)/gi;
  for (let match = parts.exec(content); match; match = parts.exec(content)) {
    if (match[3] !== undefined) template += match[3].toLowerCase() === "pages" ? "{pages}" : "{page}";
    else template += unescapeCssString(match[1] ?? match[2] ?? "");
  }
  return template;
}

function unescapeCssString(text: string): string {
  return text.replace(/\\([0-9a-fA-F]{1,6})\s?|\\([\s\S])/g, (_all, hex: string | undefined, char: string | undefined) => {
    if (hex !== undefined) {
      const code = parseInt(hex, 16);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "";
    }
    return char === "\n" ? "" : (char ?? "");
  });
}

export function parsePageRules(css: string): PageRules {
  const rules: PageRules = { margins: {} };
  for (const rule of pageRulesOf(withoutComments(css))) {
    const { boxes, rest } = splitBoxes(rule.body);
    if (rule.selector === "") {
      applySides(rules.margins, declarationsOf(rest), "margin");
      for (const box of boxes) applyBox(rules, box.position, declarationsOf(box.body));
    } else if (rule.selector.toLowerCase() === ":first") {
      for (const box of boxes) {
        const content = declarationsOf(box.body).get("content");
        if (content !== undefined) rules.numberOnFirstPage = !noNumber(content) && templateOfContent(content) !== "";
      }
    }
  }
  return rules;
}

function applyBox(rules: PageRules, position: NumberPosition, declarations: Map<string, string>): void {
  const content = declarations.get("content");
  if (content !== undefined) {
    const template = noNumber(content) ? "" : templateOfContent(content);
    if (template === "") {
      rules.numbers = { off: true };
      return;
    }
    rules.numbers = { ...rules.numbers, off: false, position, template };
  }
  if (!rules.numbers) rules.numbers = { off: false };
  const numbers = rules.numbers;
  for (const name of ["font-size", "font-family", "color"] as const) {
    const value = declarations.get(name);
    if (value === undefined) continue;
    if (name === "font-size") numbers.fontSize = value;
    else if (name === "font-family") numbers.fontFamily = value;
    else numbers.color = value;
  }
  const align = declarations.get("vertical-align")?.toLowerCase();
  if (align === "top" || align === "middle" || align === "bottom") numbers.verticalAlign = align;
  const padding: BoxSides = { ...numbers.padding };
  applySides(padding, declarations, "padding");
  if (Object.keys(padding).length > 0) numbers.padding = padding;
}

/** The font-family of the stylesheet's html, body or :root rule (the last that names one). */
export function stylesheetRootFontFamily(css: string): string | undefined {
  const text = withoutComments(css);
  let family: string | undefined;
  const rule = /(^|[};])\s*(html|body|:root)\s*\{([^{}]*)\}/gi;
  for (let match = rule.exec(text); match; match = rule.exec(text)) {
    const value = declarationsOf(match[3]).get("font-family");
    if (value !== undefined) family = value;
    rule.lastIndex = match.index + match[0].length - 1;
  }
  return family;
}

/** A CSS length in points; anything unreadable, a percentage or a bare number is 0. */
export function parseCssLength(text: string | undefined, base = 12): number {
  const match = /^(-?(?:\d+\.?\d*|\.\d+))([a-z%]*)$/i.exec((text ?? "").trim());
  if (!match) return 0;
  const n = Number(match[1]);
  switch (match[2].toLowerCase()) {
    case "mm":
      return (n * 72) / 25.4;
    case "cm":
      return (n * 72) / 2.54;
    case "in":
      return n * 72;
    case "pt":
      return n;
    case "pc":
      return n * 12;
    case "px":
      return n * 0.75;
    case "em":
    case "rem":
      return n * base;
    default:
      return 0;
  }
}

const unusable = (value: string | undefined): boolean =>
  value === undefined || value.trim() === "" || /^(inherit|initial|unset|revert)$/i.test(value.trim());

export function pageNumberFontFamily(style: PdfStyle, options: PdfExportOptions, fallback: string): string {
  const css = options.stylesheet?.css;
  const candidates = [
    css ? parsePageRules(css).numbers?.fontFamily : undefined,
    css ? stylesheetRootFontFamily(css) : undefined,
    style.pageNumber.fontFamily,
  ];
  return candidates.find((value): value is string => !unusable(value)) ?? fallback;
}

export function buildStampOptions(style: PdfStyle, options: PdfExportOptions, fontData?: string | null): StampPageNumbersOptions | null {
  const rules = options.stylesheet ? parsePageRules(options.stylesheet.css) : null;
  const numbers = rules?.numbers;
  if (numbers?.off) return null;
  let vertical: StampPageNumbersOptions["vertical"] = "bottom";
  let horizontal: StampPageNumbersOptions["horizontal"] = "center";
  if (numbers?.position && numbers.template) {
    const [v, h] = numbers.position.split("-") as ["top" | "bottom", "left" | "center" | "right"];
    vertical = v;
    horizontal = h;
  } else if (options.pageNumbers === "none") {
    return null;
  } else if (options.pageNumbers === "footer-outer") {
    horizontal = "outer";
  }
  const base = options.stylesheet?.base === "none";
  const margins = {
    top: base ? "20mm" : style.page.marginTop,
    right: base ? "20mm" : style.page.marginOuter,
    bottom: base ? "20mm" : style.page.marginBottom,
    left: base ? "20mm" : style.page.marginInner,
    ...rules?.margins,
  };
  const fontSizePt = parseCssLength(numbers?.fontSize ?? style.pageNumber.fontSize) || 9;
  const pad = (side: keyof BoxSides) => Math.max(0, parseCssLength(numbers?.padding?.[side] ?? "0", fontSizePt));
  const firstRule = rules?.numberOnFirstPage;
  return {
    vertical,
    horizontal,
    align: numbers?.verticalAlign ?? "middle",
    paddingTopPt: pad("top"),
    paddingBottomPt: pad("bottom"),
    paddingLeftPt: pad("left"),
    paddingRightPt: pad("right"),
    template: numbers?.template ?? "{page}",
    showFirstPageNumber: firstRule ?? (numbers?.template ? true : options.showFirstPageNumber),
    fontSizePt,
    color: numbers?.color ?? style.pageNumber.color,
    marginTopPt: parseCssLength(margins.top),
    marginBottomPt: parseCssLength(margins.bottom),
    marginLeftPt: parseCssLength(margins.left),
    marginRightPt: parseCssLength(margins.right),
    ...(fontData ? { fontBase64: fontData } : {}),
  };
}

const starterLines = [
  "/* A Quorvel stylesheet. Save it and the preview updates by itself.",
  "",
  "   What the page is made of:",
  "     .export-document      one per document in the export",
  "     h1 … h6, p            headings and paragraphs",
  "     strong, em, s, code   bold, italic, strikethrough, code",
  "     blockquote            a quote; its paragraphs are blockquote p",
  "     blockquote .attribution",
  `${" ".repeat(27)}a last line starting with a dash: > — Mary Shelley`,
  "                           (the dash is not in the text; add one with ::before)",
  "     .export-document > blockquote:first-child",
  "                           a quote that opens a document: an epigraph",
  "     ul, ol, li            lists",
  "     pre                   a code block",
  "     hr                    a horizontal rule",
  "     .footnote-ref         a footnote's number in the text",
  "     .footnotes            the notes at the end of a document",
  "     .quorvel-page-break   a page break placed in the text",
  "",
  "   The page is always A4. Its margins, in any unit (mm, cm, in, pt, px):",
  "     @page { margin: 25mm 20mm 30mm; }",
  "",
  "   Page numbers go in one of six boxes: @top-left, @top-center, @top-right, @bottom-left,",
  "   @bottom-center, @bottom-right. Font-family, font-size and color are used:",
  "     @page { @bottom-center { content: counter(page); font-size: 9pt; color: #777; } }",
  `     @page { @bottom-right { content: "Page " counter(page) " of " counter(pages); } }`,
  "     @page :first { @bottom-center { content: none; } }",
  "",
  "   Within its margin, vertical-align puts the number against the text (top in a bottom box),",
  "   in the middle (the default) or at the paper's edge; padding sets the distance:",
  "     @page { @bottom-center { content: counter(page); vertical-align: top; padding-top: 6mm; } }",
  "     @page { @bottom-center { content: counter(page); vertical-align: bottom; padding-bottom: 10mm; } }",
  "*/",
];

export const starterStylesheet = `${starterLines.join("\n")}\n`;

/** The text of a new stylesheet: the starter alone, or followed by the current settings written out. */
export function buildStarterStylesheet(kind: "empty" | "current", options: Partial<PdfExportOptions>): string {
  if (kind === "empty") return starterStylesheet;
  const normalized = normalizePdfExportOptions({ ...options, embeddedFonts: [], stylesheet: null });
  return [
    starterStylesheet.replace(/\n$/, ""),
    "",
    '/* The current settings, written out. Choose "Nothing" as the base so this file is the',
    "   whole style. */",
    "",
    buildExportCss(resolvePdfStyle(normalized), normalized),
    "",
  ].join("\n");
}
