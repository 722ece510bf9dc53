import { describe, expect, it } from "vitest";
import {
  buildStampOptions,
  buildStarterStylesheet,
  parseCssLength,
  parsePageRules,
  pageNumberFontFamily,
  starterStylesheet,
} from "./page_rules";
import { normalizePdfExportOptions, resolvePdfStyle, type PdfExportOptions } from "./pdf_style";
import { stylesheetForPrint } from "./print_css";
import { parseColor } from "./stamp_page_numbers";

const optionsWith = (partial: Partial<PdfExportOptions>, css?: string, base: "preset" | "none" = "preset") =>
  normalizePdfExportOptions({ styleId: "manuscript", ...partial, stylesheet: css === undefined ? null : { css, base } });

const stampFor = (partial: Partial<PdfExportOptions>, css?: string, base: "preset" | "none" = "preset") => {
  const options = optionsWith(partial, css, base);
  return buildStampOptions(resolvePdfStyle(options), options, null);
};

describe("reading a stylesheet's @page rules", () => {
  it.each([
    ["shorthand with two values", "@page { margin: 10mm 5mm; }", { top: "10mm", right: "5mm", bottom: "10mm", left: "5mm" }],
    [
      "shorthand then a longhand",
      "@page { margin: 1in; margin-left: 2cm !important }",
      { top: "1in", right: "1in", bottom: "1in", left: "2cm" },
    ],
    ["a selector's rule is not read", "@page :left { margin: 40mm }", {}],
    ["comments are not rules", "/* @page { margin: 9mm } */ @page { margin-top: 3mm }", { top: "3mm" }],
  ])("%s", (_name, css, margins) => {
    expect(parsePageRules(css).margins).toEqual(margins);
  });

  it("reads a margin box's template, font, colour, alignment and padding", () => {
    const rules = parsePageRules(
      `@page { @bottom-right { content: "Page " counter(page) ' of ' counter(pages); font-size: 8pt; font-family: "Inter"; color: #777; vertical-align: TOP; padding: 2mm 1mm; } }`,
    );
    expect(rules.numbers).toEqual({
      off: false,
      position: "bottom-right",
      template: "Page {page} of {pages}",
      fontSize: "8pt",
      fontFamily: '"Inter"',
      color: "#777",
      verticalAlign: "top",
      padding: { top: "2mm", right: "1mm", bottom: "2mm", left: "1mm" },
    });
  });

  it.each([
    [
      "none drops what an earlier box set",
      "@page { @top-left { content: counter(page) } @bottom-center { content: none } }",
      { off: true },
    ],
    ["an empty template is no number", `@page { @bottom-center { content: "" } }`, { off: true }],
    ["escapes in strings are resolved", `@page { @top-center { content: "\\2014  " counter(page) "\\"" } }`],
  ])("%s", (_name, css, numbers?) => {
    const rules = parsePageRules(css);
    if (numbers) expect(rules.numbers).toEqual(numbers);
    else expect(rules.numbers?.template).toBe('— {page}"');
  });

  it.each([
    ["@page :first { @bottom-center { content: none; } }", false],
    ["@page :FIRST { @bottom-center { content: counter(page) } }", true],
    ["@page :first { margin: 0 }", undefined],
  ])("%s decides the first page: %s", (css, first) => {
    expect(parsePageRules(css).numberOnFirstPage).toBe(first);
  });

  it("ignores what it cannot read, and a rule that never closes ends the reading", () => {
    expect(parsePageRules("this is not css {{{ ;;; @page")).toEqual({ margins: {} });
    expect(parsePageRules("@page { margin: 1mm } @page { margin: 9mm").margins).toEqual({
      top: "1mm",
      right: "1mm",
      bottom: "1mm",
      left: "1mm",
    });
  });
});

describe("lengths and colours", () => {
  it.each([
    ["1in", 12, 72],
    ["25.4mm", 12, 72],
    ["2.54cm", 12, 72],
    ["1pc", 12, 12],
    ["4px", 12, 3],
    ["2em", 9, 18],
    ["1.5REM", 10, 15],
    ["-2pt", 12, -2],
    ["50%", 12, 0],
    ["12", 12, 0],
    ["auto", 12, 0],
  ])("%s with base %s is %s pt", (text, base, points) => {
    expect(parseCssLength(text, base)).toBeCloseTo(points, 6);
  });

  it("#777, #777777 and rgb(119 119 119) are the same grey; a colour name is the default grey", () => {
    const grey = 119 / 255;
    for (const color of ["#777", "#777777", "rgb(119, 119, 119)", "rgba(119 119 119 / 50%)"])
      expect(parseColor(color)).toEqual([grey, grey, grey]);
    expect(parseColor("grey")).toEqual([0.4, 0.4, 0.4]);
    expect(parseColor("rgb(300, 0, 0)")).toEqual([1, 0, 0]);
  });
});

describe("which setting places the number", () => {
  it.each([
    ["the dialog's centre, page 1 skipped", {}, undefined, { vertical: "bottom", horizontal: "center", showFirstPageNumber: false }],
    [
      "the dialog's outer placement and first-page box",
      { pageNumbers: "footer-outer", showFirstPageNumber: true },
      undefined,
      { horizontal: "outer", showFirstPageNumber: true },
    ],
    [
      "a stylesheet's box beats the dialog's none and numbers page 1",
      { pageNumbers: "none" },
      "@page { @bottom-right { content: counter(page) } }",
      { vertical: "bottom", horizontal: "right", template: "{page}", showFirstPageNumber: true },
    ],
    [
      "a :first rule alone keeps the dialog's placement and decides page 1",
      { pageNumbers: "footer-outer", showFirstPageNumber: true },
      "@page :first { @bottom-center { content: none; } }",
      { horizontal: "outer", showFirstPageNumber: false },
    ],
    [
      "a top box with a :first rule that numbers page 1",
      {},
      "@page { @top-left { content: counter(page) } } @page :first { @top-left { content: counter(page) } }",
      { vertical: "top", horizontal: "left", showFirstPageNumber: true },
    ],
  ] as const)("%s", (_name, partial, css, expected) => {
    expect(stampFor(partial as Partial<PdfExportOptions>, css)).toMatchObject(expected);
  });

  it.each([
    ["the dialog says none", { pageNumbers: "none" as const }, undefined],
    [
      "the stylesheet says none whatever the dialog says",
      { pageNumbers: "footer-center" as const },
      "@page { @bottom-center { content: none } }",
    ],
  ])("no numbers when %s", (_name, partial, css) => {
    expect(stampFor(partial, css)).toBeNull();
  });

  it("takes the style's margins, 20mm under the bare base, and the stylesheet's sides over either", () => {
    const mm = (n: number) => (n * 72) / 25.4;
    expect(stampFor({})).toMatchObject({ marginTopPt: mm(25), marginBottomPt: mm(25), marginLeftPt: mm(25), marginRightPt: mm(25) });
    expect(stampFor({}, "@page { margin-bottom: 1in }", "none")).toMatchObject({
      marginTopPt: mm(20),
      marginBottomPt: 72,
      marginLeftPt: mm(20),
    });
    // A :left rule is cut from the print too, so it moves nothing.
    expect(stampFor({}, "@page :left { margin: 40mm }")).toMatchObject({ marginLeftPt: mm(25), marginRightPt: mm(25) });
  });

  it("sizes padding in the number's own em and never below zero; an unreadable size becomes 9pt", () => {
    const stamp = stampFor(
      {},
      "@page { @bottom-center { content: counter(page); font-size: 9pt; padding-top: 2em; padding-bottom: -3mm } }",
    );
    expect(stamp).toMatchObject({ fontSizePt: 9, paddingTopPt: 18, paddingBottomPt: 0 });
    expect(stampFor({}, "@page { @bottom-center { content: counter(page); font-size: large } }")?.fontSizePt).toBe(9);
  });

  it("chooses the number's family from the box, then the stylesheet's root, then the style, then the fallback", () => {
    const style = resolvePdfStyle(optionsWith({}));
    const family = (css?: string) => pageNumberFontFamily(style, optionsWith({}, css), "Georgia, serif");
    expect(family()).toBe("Georgia, serif");
    expect(family("body { font-family: Inter } html { font-family: 'Noto Serif' }")).toBe("'Noto Serif'");
    expect(family("html { font-family: Inter } @page { @bottom-center { font-family: inherit } }")).toBe("Inter");
    expect(family("@page { @bottom-center { font-family: Lato } } :root { font-family: Inter }")).toBe("Lato");
    expect(family("p html { font-family: Inter }")).toBe("Georgia, serif");
  });
});

describe("the stylesheet in the print CSS", () => {
  it("keeps @page rules without a selector, cuts the others, and cannot close the style element", () => {
    const css = stylesheetForPrint(
      `/* a note */ @page { margin: 1in; @bottom-center { content: counter(page) } } @page :first { @bottom-center { content: none } } p::after { content: "</STYLE><script>" }`,
    );
    expect(css).toContain("@page { margin: 1in; @bottom-center { content: counter(page) } }");
    expect(css).not.toContain(":first");
    expect(css).not.toContain("a note");
    expect(css).not.toMatch(/<\/style/i);
    expect(css).toContain("<\\/STYLE>");
  });
});

describe("a new stylesheet's text", () => {
  it("is the starter alone for an empty one, all of it a comment", () => {
    expect(buildStarterStylesheet("empty", {})).toBe(starterStylesheet);
    expect(starterStylesheet.startsWith("/* A Quorvel stylesheet.")).toBe(true);
    expect(starterStylesheet.endsWith("*/\n")).toBe(true);
    expect(parsePageRules(starterStylesheet)).toEqual({ margins: {} });
  });

  it("writes out the current settings after the starter, without fonts or a stylesheet", () => {
    const text = buildStarterStylesheet("current", {
      styleId: "paperback-draft",
      pageSize: "a4",
      embeddedFonts: [{ family: "X", weight: 400, style: "normal", dataBase64: "AAAA", format: "truetype" }],
    });
    expect(
      text.startsWith(starterStylesheet.replace(/\n$/, '\n\n/* The current settings, written out. Choose "Nothing" as the base')),
    ).toBe(true);
    expect(text).toContain("  size: A4;");
    expect(text).toContain("margin: 18mm 16mm 20mm 22mm;");
    expect(text).not.toContain("@font-face");
    expect(text.endsWith("}\n")).toBe(true);
  });
});

describe("a stylesheet that is not CSS", () => {
  it("of 5 MB is read without failing: nothing in it places a number, and it cannot close the style element", () => {
    const junk = "{{@page ;; }} </style><b> @bottom-center { content: counter(page) } @page :first { ".repeat(64_000);
    expect(junk.length).toBeGreaterThan(5_000_000);
    expect(parsePageRules(junk)).toEqual({ margins: {} });
    expect(stylesheetForPrint(junk)).not.toMatch(/<\/style/i);
    expect(stampFor({ pageNumbers: "footer-center" }, junk)).toMatchObject({ horizontal: "center", template: "{page}" });
  });
});
