// The print HTML and CSS built from a manuscript: the renderer's cases, the style merge and
// the safety of values that reach the style element.
import { describe, expect, it } from "vitest";
import { normalizePdfExportOptions, resolvePdfStyle } from "./pdf_style";
import { buildExportCss, cssValue, stylesheetForPrint } from "./print_css";
import { buildExportHtml, renderExportBlock, type ManuscriptDocument, type RichTextNode } from "./print_html";

const text = (value: string, ...marks: string[]): RichTextNode => ({ type: "text", text: value, marks: marks.map((type) => ({ type })) });
const p = (...content: RichTextNode[]): RichTextNode => ({ type: "paragraph", content });
const br: RichTextNode = { type: "hardBreak" };
const note = (id: string | null, body = ""): RichTextNode => ({ type: "footnoteReference", attrs: { id, body, label: "" } });

function doc(blocks: RichTextNode[] | null, contentText = ""): ManuscriptDocument {
  return { id: "d1", contentJson: blocks ? JSON.stringify({ type: "doc", content: blocks }) : "not json", contentText };
}

describe("renderExportBlock", () => {
  it.each([
    [
      "marks wrap innermost first, text escaped",
      doc([p(text(`<b>"Tom" & 'Jo'`, "bold", "italic"))]),
      `<p><em><strong>&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jo&#39;</strong></em></p>`,
    ],
    [
      "blank paragraphs and headings drop, odd levels become h3",
      doc([
        p(text("  ")),
        { type: "heading", attrs: { level: 9 }, content: [text("Act")] },
        { type: "heading", attrs: { level: 2 }, content: [] },
      ]),
      "<h3>Act</h3>",
    ],
    [
      "page and section breaks",
      doc([{ type: "pageBreak", attrs: { kind: "section" } }, { type: "pageBreak" }]),
      '<div class="quorvel-page-break" data-break-kind="section"></div>\n<div class="quorvel-page-break" data-break-kind="page"></div>',
    ],
    [
      "ordered list keeps a start other than 1",
      doc([
        { type: "orderedList", attrs: { start: 3 }, content: [{ type: "listItem", content: [p(text("x"))] }] },
        { type: "bulletList", content: [] },
      ]),
      '<ol start="3">\n<li><p>x</p></li>\n</ol>',
    ],
    [
      "code blocks escape their text",
      doc([{ type: "codeBlock", content: [text("a < b")] }, { type: "horizontalRule" }]),
      "<pre><code>a &lt; b</code></pre>\n<hr>",
    ],
    [
      "unparsable JSON prints the text, a lone # line as a heading",
      doc(null, "# Title\n\nOne\nline\n\nTwo"),
      "<h1>Title</h1>\n<p>One<br>line</p>\n<p>Two</p>",
    ],
    ["no blocks and no text still gives a paragraph", doc([], ""), "<p></p>"],
  ])("%s", (_name, document, html) => {
    expect(renderExportBlock(document)).toBe(html);
  });

  it("numbers a repeated footnote once and skips a reference without a body", () => {
    const html = renderExportBlock(
      doc([p(text("a"), note("n1", "First"), text("b"), note("n1", "First"), note(null), text("c"), note("n2", "Second <x>"))]),
    );
    expect(html).toBe(
      '<p>a<sup class="footnote-ref">1</sup>b<sup class="footnote-ref">1</sup>c<sup class="footnote-ref">2</sup></p>\n' +
        '<section class="footnotes">\n<ol>\n<li><span class="footnote-label">1</span>First</li>\n' +
        '<li><span class="footnote-label">2</span>Second &lt;x&gt;</li>\n</ol>\n</section>',
    );
  });

  it("takes bodies of references without one from the text's footnote tail, in order", () => {
    const html = renderExportBlock(doc([p(text("a"), note(null), note(null))], "a\n\nFootnotes:\n[1] From the tail\n[2] Another"));
    expect(html).toContain('<li><span class="footnote-label">1</span>From the tail</li>');
    expect(html).toContain('<li><span class="footnote-label">2</span>Another</li>');
  });

  it("turns a closing dash line of a blockquote into its attribution", () => {
    const quote = (paragraphs: RichTextNode[]): RichTextNode => ({ type: "blockquote", content: paragraphs });
    expect(renderExportBlock(doc([quote([p(text("To be.")), p(text("— Hamlet"))])]))).toBe(
      '<blockquote>\n<p>To be.</p>\n<footer class="attribution">Hamlet</footer>\n</blockquote>',
    );
    expect(renderExportBlock(doc([quote([p(text("To be."), br, text(" \u2013 "), text("Hamlet", "italic"))])]))).toBe(
      '<blockquote>\n<p>To be.</p>\n<footer class="attribution"><em>Hamlet</em></footer>\n</blockquote>',
    );
    expect(renderExportBlock(doc([quote([p(text("—  "))])]))).toBe("<blockquote>\n<p>—  </p>\n</blockquote>");
  });
});

describe("buildExportHtml", () => {
  it("wraps each document in its section under the escaped title and language", () => {
    const html = buildExportHtml({ projectName: "A & B</title>", language: 'en"x', documents: [doc([p(text("Hi"))])] });
    expect(
      html.startsWith(
        '<!doctype html>\n<html lang="en&quot;x">\n<head>\n  <meta charset="utf-8">\n  <title>A &amp; B&lt;/title&gt;</title>\n  <style>\n    @page {\n',
      ),
    ).toBe(true);
    expect(
      html.endsWith('<body>\n<section class="export-document" data-document-id="d1">\n<p>Hi</p>\n</section>\n</body>\n</html>\n'),
    ).toBe(true);
    expect(buildExportHtml({ projectName: "", language: "en", documents: [] })).toContain("<body>\n<p></p>\n</body>");
  });

  it("keeps every style value and stylesheet inside the style element", () => {
    const hostile = "serif; } </style><script>alert(1)</script><style> p {";
    const html = buildExportHtml(
      { projectName: "x", language: "en", documents: [] },
      {
        styleOverride: { typography: { fontFamily: hostile }, headings: { h1: { fontSize: "1em /* eats the rest" } } },
        stylesheet: { css: 'p::after { content: "</style><script>x</script>"; }', base: "preset" },
      },
    );
    expect(html.match(/<\/style/gi)).toHaveLength(1);
    expect(html).not.toContain("<script>alert");
    expect(html).not.toMatch(/font-size: 1em \/\*/);
  });
});

describe("styles", () => {
  it("lays an override over its preset section by section; the options decide size and numbers", () => {
    const style = resolvePdfStyle(
      normalizePdfExportOptions({ styleId: "paperback-draft", pageSize: "a4", styleOverride: { headings: { h3: { fontSize: "20pt" } } } }),
    );
    expect(style.headings.h3).toMatchObject({ fontSize: "20pt", lineHeight: "16pt", fontStyle: "italic" });
    expect(style.headings.h2.textTransform).toBe("uppercase");
    expect(style.page).toMatchObject({ size: "a4", marginInner: "22mm", pageNumbers: "footer-center" });
  });

  it("falls back on unknown ids, sizes and placements", () => {
    const options = normalizePdfExportOptions({ styleId: "x" as never, pageSize: "b5" as never, pageNumbers: "top" as never });
    expect(options).toMatchObject({ styleId: "manuscript", pageSize: "a4", pageNumbers: "footer-center", showFirstPageNumber: false });
  });

  it("prints an export without a style in the preset the PDF dialog starts with", () => {
    for (const styleId of [undefined, "x" as never]) {
      const style = resolvePdfStyle(normalizePdfExportOptions({ styleId }));
      expect(style.id).toBe("manuscript");
      expect(style.page).toMatchObject({ marginTop: "25mm", marginInner: "25mm" });
    }
  });

  it("writes the page box with outer numbers and an unnumbered first page", () => {
    const options = normalizePdfExportOptions({ styleId: "paperback-draft", pageSize: "digest", pageNumbers: "footer-outer" });
    const css = buildExportCss(resolvePdfStyle(options), options);
    expect(css).toContain("@page {\n  size: 5.5in 8.5in;\n  margin: 18mm 16mm 20mm 22mm;\n}\n@page :left {\n  @bottom-left {");
    expect(css).toContain("@page :first {\n  @bottom-left { content: none; }\n  @bottom-right { content: none; }\n}");
    expect(css).toContain("h1 + p, h2 + p, h3 + p, h4 + p, h5 + p, h6 + p {\n  text-indent: 0;\n}");
  });

  it("prints with the bare rules and the user's stylesheet alone under the none base", () => {
    const html = buildExportHtml(
      { projectName: "x", language: "en", documents: [] },
      { stylesheet: { css: "body { color: red }", base: "none" } },
    );
    expect(html).toContain("@page {\n      size: A4;\n      margin: 20mm;\n    }");
    expect(html).toContain("body { color: red }");
    expect(html).not.toContain("text-indent");
  });

  it.each([
    ["a; b", "a b"],
    ["x</style>", "x/style"],
    ["12pt /* c */", "12pt  c"],
    ['"Iowan Old Style", serif', '"Iowan Old Style", serif'],
  ])("cssValue(%j) is %j", (value, safe) => {
    expect(cssValue(value)).toBe(safe);
  });

  it("cuts selected @page rules and comments out of a user stylesheet", () => {
    expect(stylesheetForPrint("/* a */@page :left { margin: 40mm; @bottom-left { content: none } }\n@page { margin: 1in }\np{}")).toBe(
      "\n@page { margin: 1in }\np{}",
    );
  });
});
