// The print CSS of an export: page box, typography, headings and the marks the HTML renderer
// puts into the text. Style values come from presets but also from the user's synced
// overrides, so each one is neutralised before it goes into the print page's style element.
import type { EmbeddedFont, HeadingStyle, PdfExportOptions, PdfStyle } from "./pdf_style";
import { headingLevels } from "./pdf_style";

/**
 * A value made safe to place after a property name: nothing that could end the declaration,
 * the rule or the style element (";", braces, "<", ">"), open a comment or break the line.
 */
export function cssValue(value: unknown): string {
  return String(value ?? "")
    .replace(/\/\*|\*\//g, "")
    .replace(/[;{}<>\\\u0000-\u001f\u007f]/g, "")
    .trim();
}

function cssString(value: string): string {
  return `"${String(value)
    .replace(/[\\"]/g, "")
    .replace(/[<>\u0000-\u001f\u007f]/g, "")}"`;
}

function pageSizeKeyword(size: string): string {
  if (size === "letter") return "letter";
  if (size === "digest") return "5.5in 8.5in";
  return "A4";
}

function fontFormat(format: string): string {
  if (format === "opentype") return "otf";
  if (format === "truetype") return "ttf";
  return format;
}

function rule(selector: string, declarations: string[], indent = ""): string[] {
  return [`${indent}${selector} {`, ...declarations.map((line) => `${indent}  ${line}`), `${indent}}`];
}

function fontFaceRules(fonts: EmbeddedFont[]): string[] {
  return fonts.flatMap((font) => {
    const format = cssValue(font.format).replace(/[^A-Za-z0-9-]/g, "");
    const data = String(font.dataBase64).replace(/[^A-Za-z0-9+/=]/g, "");
    return rule("@font-face", [
      `font-family: ${cssString(font.family)};`,
      `font-style: ${cssValue(font.style)};`,
      `font-weight: ${cssValue(font.weight)};`,
      `src: url(data:font/${fontFormat(format)};base64,${data}) format("${format}");`,
    ]);
  });
}

function numberBox(box: string, style: PdfStyle, indent: string): string[] {
  return rule(
    `@${box}`,
    [
      "content: counter(page);",
      `font-family: ${cssValue(style.pageNumber.fontFamily) || "inherit"};`,
      `font-size: ${cssValue(style.pageNumber.fontSize)};`,
      `color: ${cssValue(style.pageNumber.color)};`,
    ],
    indent,
  );
}

function pageRules(style: PdfStyle, options: PdfExportOptions): string[] {
  const { page } = style;
  const placement = options.pageNumbers;
  const lines = [
    "@page {",
    `  size: ${pageSizeKeyword(page.size)};`,
    `  margin: ${cssValue(page.marginTop)} ${cssValue(page.marginOuter)} ${cssValue(page.marginBottom)} ${cssValue(page.marginInner)};`,
  ];
  if (placement === "footer-center") lines.push(...numberBox("bottom-center", style, "  "));
  lines.push("}");
  if (placement === "footer-outer") {
    lines.push("@page :left {", ...numberBox("bottom-left", style, "  "), "}");
    lines.push("@page :right {", ...numberBox("bottom-right", style, "  "), "}");
  }
  if (placement !== "none" && !options.showFirstPageNumber) {
    lines.push("@page :first {");
    if (placement === "footer-outer") lines.push("  @bottom-left { content: none; }", "  @bottom-right { content: none; }");
    else lines.push("  @bottom-center { content: none; }");
    lines.push("}");
  }
  return lines;
}

function breakRules(before: boolean, after: boolean, avoidInside: boolean): string[] {
  return [
    `break-before: ${before ? "page" : "auto"};`,
    `page-break-before: ${before ? "always" : "auto"};`,
    `break-after: ${after ? "page" : "auto"};`,
    `page-break-after: ${after ? "always" : "auto"};`,
    `break-inside: ${avoidInside ? "avoid" : "auto"};`,
    `page-break-inside: ${avoidInside ? "avoid" : "auto"};`,
  ];
}

function count(value: unknown, fallback: number): number {
  const n = Number(value);
  return Number.isFinite(n) && n >= 1 ? Math.floor(n) : fallback;
}

function headingRules(level: string, heading: HeadingStyle): string[] {
  return rule(level, [
    `font-family: ${cssValue(heading.fontFamily) || "inherit"};`,
    `font-size: ${cssValue(heading.fontSize)};`,
    `line-height: ${cssValue(heading.lineHeight)};`,
    `font-weight: ${cssValue(heading.fontWeight)};`,
    `font-style: ${cssValue(heading.fontStyle)};`,
    `text-align: ${cssValue(heading.textAlign)};`,
    `text-transform: ${cssValue(heading.textTransform)};`,
    `margin: ${cssValue(heading.marginTop)} 0 ${cssValue(heading.marginBottom)};`,
    ...breakRules(
      Boolean(heading.pageBreakBefore || heading.sectionBreakBefore),
      Boolean(heading.pageBreakAfter || heading.sectionBreakAfter),
      Boolean(heading.breakInsideAvoid),
    ),
    `widows: ${count(heading.widows, 2)};`,
    `orphans: ${count(heading.orphans, 2)};`,
    "text-indent: 0;",
  ]);
}

// The rules for what the renderer marks in the text; the bare CSS keeps the first two too.
const footnoteRefRule = rule(".footnote-ref", ["font-size: 0.68em;", "line-height: 0;", "vertical-align: super;"]);
const footnoteLabelRule = rule(".footnote-label", ["display: none;"]);
const pageBreakRule = rule(".quorvel-page-break", ["break-before: page;", "page-break-before: always;", "height: 0;"]);

/** The print CSS of a style and its options. */
export function buildExportCss(style: PdfStyle, options: PdfExportOptions): string {
  const { typography: type, paragraph: para, document: doc = {} } = style;
  const hyphens = type.hyphenation ? "auto" : "none";
  const paragraphAvoid = para.breakInsideAvoid ? "avoid" : "auto";
  const documentBefore = Boolean(doc.pageBreakBefore || doc.sectionBreakBefore);
  const documentAfter = Boolean(doc.pageBreakAfter || doc.sectionBreakAfter);
  const documentAvoid = doc.breakInsideAvoid ? "avoid" : "auto";
  const lines = [
    ...fontFaceRules(options.embeddedFonts),
    ...pageRules(style, options),
    ...rule("html", [`font-family: ${cssValue(type.fontFamily)};`, `font-size: ${cssValue(type.fontSize)};`]),
    ...rule("body", [
      "margin: 0;",
      `line-height: ${cssValue(type.lineHeight)};`,
      `text-align: ${cssValue(type.textAlign)};`,
      `-webkit-hyphens: ${hyphens};`,
      `hyphens: ${hyphens};`,
      "hyphenate-character: '-';",
      "word-break: normal;",
      "color: #171511;",
      "background: white;",
    ]),
    ...rule("p", [
      `font-family: ${cssValue(para.fontFamily) || "inherit"};`,
      `margin: ${cssValue(para.marginTop)} 0 ${cssValue(para.marginBottom)};`,
      `text-indent: ${cssValue(para.firstLineIndent)};`,
      `break-inside: ${paragraphAvoid};`,
      `page-break-inside: ${paragraphAvoid};`,
      `widows: ${count(para.widows, 2)};`,
      `orphans: ${count(para.orphans, 2)};`,
    ]),
    ...rule("p:first-child", ["text-indent: 0;"]),
    ...footnoteRefRule,
    ...rule(".footnotes", [
      "margin-top: 2.5em;",
      "padding-top: 0.75em;",
      "border-top: 0.5pt solid #d8d2c6;",
      "font-size: 0.85em;",
      "line-height: 1.45;",
    ]),
    ...rule(".footnotes ol", ["margin: 0;", "padding-left: 1.5em;"]),
    ...rule(".footnotes li", ["margin: 0 0 0.45em;", "text-indent: 0;"]),
    ...footnoteLabelRule,
    ...pageBreakRule,
    ...rule("blockquote", ["margin: 1.2em 2em;"]),
    ...rule("blockquote p, li p", ["text-indent: 0;"]),
    ...rule("blockquote .attribution", ["margin-top: 0.4em;", "text-align: right;"]),
    ...rule("blockquote .attribution::before", ['content: "\\2014\\00a0";']),
    ...rule("ul, ol", ["margin: 0.8em 0;", "padding-left: 1.6em;"]),
    ...rule("li p", ["margin: 0;"]),
    ...rule("pre", ["margin: 1em 0;", "font-size: 0.85em;", "white-space: pre-wrap;"]),
    ...rule(".export-document", [
      `break-before: ${documentBefore ? "page" : "auto"};`,
      `page-break-before: ${documentBefore ? "always" : "auto"};`,
      `break-after: ${documentAfter ? "page" : "auto"};`,
      `page-break-after: ${documentAfter ? "always" : "auto"};`,
      `break-inside: ${documentAvoid};`,
      `page-break-inside: ${documentAvoid};`,
    ]),
    ...rule(".export-document:first-child", ["break-before: auto;", "page-break-before: auto;"]),
    // WebKit honours a forced break before the very first element with a blank first page,
    // which every manuscript opening with a chapter heading would get.
    ...rule(".export-document:first-child > :first-child", ["break-before: auto;", "page-break-before: auto;"]),
    ...headingLevels.flatMap((level) => headingRules(level, style.headings[level])),
  ];
  if (!para.firstAfterHeadingIndent) {
    lines.push(...rule("h1 + p, h2 + p, h3 + p, h4 + p, h5 + p, h6 + p", ["text-indent: 0;"]));
  }
  return lines.join("\n");
}

/** The print CSS under a user stylesheet that is the whole style: page box and text marks only. */
export function buildBareExportCss(options: PdfExportOptions): string {
  return [
    ...fontFaceRules(options.embeddedFonts),
    ...rule("@page", [`size: ${pageSizeKeyword(options.pageSize)};`, "margin: 20mm;"]),
    ...rule("body", ["margin: 0;", "background: white;"]),
    ...footnoteRefRule,
    ...footnoteLabelRule,
    ...pageBreakRule,
  ].join("\n");
}

/** Removes every comment of a stylesheet ("/*" to the next "*\/"). */
function withoutComments(css: string): string {
  return css.replace(/\/\*[\s\S]*?(\*\/|$)/g, "");
}

/**
 * A user stylesheet as it joins the print CSS: comments removed, @page rules with a selector
 * (":first", ":left"…) cut out, and "</style" made unable to end the style element.
 */
export function stylesheetForPrint(css: string): string {
  const text = withoutComments(css);
  let out = "";
  let at = 0;
  const pageRule = /@page([^{};]*)\{/gi;
  for (let match = pageRule.exec(text); match; match = pageRule.exec(text)) {
    if (match[1].trim() === "") continue;
    let depth = 1;
    let end = match.index + match[0].length;
    while (end < text.length && depth > 0) {
      if (text[end] === "{") depth += 1;
      else if (text[end] === "}") depth -= 1;
      end += 1;
    }
    out += text.slice(at, match.index);
    at = end;
    pageRule.lastIndex = end;
  }
  out += text.slice(at);
  return out.replace(/<\/style/gi, (found) => `<\\/${found.slice(2)}`);
}
