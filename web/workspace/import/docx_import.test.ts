import { describe, expect, it } from "vitest";
import { strToU8, zipSync } from "fflate";
import type { ContentMark, ContentNode } from "@/editor/document/document_content";
import { docxBytes, para, run, type DocxParts } from "../../../tests/support/docx";
import { importDocx } from "./docx_import";

const linkMark = (href: string) => ({
  type: "link",
  attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null, title: null },
});
const text = (value: string, ...marks: (string | ContentMark)[]): ContentNode => ({
  type: "text",
  text: value,
  ...(marks.length ? { marks: marks.map((m) => (typeof m === "string" ? { type: m } : m)) } : {}),
});
const paragraph = (...content: ContentNode[]): ContentNode => ({ type: "paragraph", ...(content.length ? { content } : {}) });
const heading = (level: number, ...content: ContentNode[]): ContentNode => ({ type: "heading", attrs: { level }, content });

const read = (parts: DocxParts) => importDocx("Draft", docxBytes(parts));

describe("importDocx reads what a reader of the page sees", () => {
  const cases: { name: string; parts: DocxParts; blocks: ContentNode[]; text: string }[] = [
    {
      name: "runs inside a hyperlink keep their link",
      parts: {
        body: para(run("See ") + `<w:hyperlink r:id="rId5">${run("the site")}</w:hyperlink>` + run(".")),
        links: { rId5: "https://example.org/a" },
      },
      blocks: [paragraph(text("See "), text("the site", linkMark("https://example.org/a")), text("."))],
      text: "See the site.",
    },
    {
      name: "a javascript link keeps its text but not the link",
      parts: { body: para(`<w:hyperlink r:id="rId1">${run("click")}</w:hyperlink>`), links: { rId1: "javascript:alert(1)" } },
      blocks: [paragraph(text("click"))],
      text: "click",
    },
    {
      name: "inserted text is read and deleted text is left out",
      parts: {
        body: para(
          run("Kept ") +
            `<w:ins w:id="1" w:author="Ann">${run("added ")}</w:ins>` +
            `<w:del w:id="2" w:author="Ann"><w:r><w:delText>gone </w:delText></w:r></w:del>` +
            run("end"),
        ),
      },
      blocks: [paragraph(text("Kept added end"))],
      text: "Kept added end",
    },
    {
      name: "smart tags, content controls and simple fields hold ordinary text",
      parts: {
        body: para(
          `<w:smartTag w:uri="urn:x" w:element="place">${run("Paris")}</w:smartTag>` +
            `<w:sdt><w:sdtPr/><w:sdtContent>${run(" in ")}</w:sdtContent></w:sdt>` +
            `<w:fldSimple w:instr=" DATE ">${run("May")}</w:fldSimple>`,
        ),
      },
      blocks: [paragraph(text("Paris in May"))],
      text: "Paris in May",
    },
    {
      name: "a content control around whole paragraphs and a table's cells are read",
      parts: {
        body:
          `<w:sdt><w:sdtContent>${para(run("Inside control"))}</w:sdtContent></w:sdt>` +
          `<w:tbl><w:tr><w:tc>${para(run("Cell one"))}</w:tc><w:tc>${para(run("Cell two"))}</w:tc></w:tr></w:tbl>`,
      },
      blocks: [paragraph(text("Inside control")), paragraph(text("Cell one")), paragraph(text("Cell two"))],
      text: "Inside control\n\nCell one\n\nCell two",
    },
    {
      name: "on/off properties follow their value",
      parts: {
        body: para(
          run("a", '<w:b w:val="0"/>') +
            run("b", '<w:i w:val="false"/>') +
            run("c", '<w:strike w:val="off"/>') +
            run("d", '<w:u w:val="none"/>') +
            run("B", '<w:b w:val="1"/>') +
            run("I", "<w:i/>") +
            run("S", '<w:strike w:val="true"/>') +
            run("U", '<w:u w:val="single"/>'),
        ),
      },
      blocks: [paragraph(text("abcd"), text("B", "bold"), text("I", "italic"), text("S", "strike"), text("U", "underline"))],
      text: "abcdBISU",
    },
    {
      name: "headings come from named styles in several languages and from outline levels",
      parts: {
        styles:
          '<w:style w:type="paragraph" w:styleId="Titolo2"><w:name w:val="heading 2"/></w:style>' +
          '<w:style w:type="paragraph" w:styleId="Berschrift1"><w:name w:val="Überschrift 1"/></w:style>' +
          '<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="Chapter"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>' +
          '<w:style w:type="paragraph" w:styleId="Body"><w:name w:val="Body"/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>',
        body:
          para(run("Due"), '<w:pStyle w:val="Titolo2"/>') +
          para(run("Eins"), '<w:pStyle w:val="Berschrift1"/>') +
          para(run("One"), '<w:pStyle w:val="Chapter"/>') +
          para(run("Plain body"), '<w:pStyle w:val="Body"/>') +
          para(run("Three"), '<w:outlineLvl w:val="2"/>') +
          para("", '<w:pStyle w:val="Titolo2"/>'),
      },
      blocks: [
        heading(2, text("Due")),
        heading(1, text("Eins")),
        heading(1, text("One")),
        paragraph(text("Plain body")),
        heading(3, text("Three")),
        paragraph(),
      ],
      text: "Due\n\nEins\n\nOne\n\nPlain body\n\nThree",
    },
    {
      name: "list paragraphs keep their text",
      parts: {
        body:
          para(run("First item"), '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>') +
          para(run("Second item"), '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr>'),
      },
      blocks: [paragraph(text("First item")), paragraph(text("Second item"))],
      text: "First item\n\nSecond item",
    },
    {
      name: "page, line and section breaks and tabs",
      parts: {
        body:
          para(run("One") + '<w:r><w:tab/><w:t>two</w:t><w:br/><w:t>three</w:t><w:br w:type="page"/></w:r>') +
          para(run("End of part"), "<w:sectPr/>") +
          para(run("Next")),
      },
      blocks: [
        paragraph(text("One\ttwo"), { type: "hardBreak" }, text("three")),
        { type: "pageBreak", attrs: { kind: "page" } },
        paragraph(text("End of part")),
        { type: "pageBreak", attrs: { kind: "section" } },
        paragraph(text("Next")),
      ],
      text: "One\ttwo\nthree\n\nEnd of part\n\nNext",
    },
  ];

  it.each(cases)("$name", ({ parts, blocks, text: expected }) => {
    const document = read(parts);
    expect(document.contentJson).toEqual({ type: "doc", content: blocks });
    expect(document.contentText).toBe(expected);
  });

  it("footnotes, endnotes and comments become footnotes labelled per kind, a repeated note keeping its label", () => {
    const note = (kind: string, id: string, body: string, extra = "") => `<w:${kind} w:id="${id}"${extra}>${para(run(body))}</w:${kind}>`;
    const document = read({
      footnotes:
        note("footnote", "-1", "separator") +
        note("footnote", "0", "continuation") +
        note("footnote", "2", "First note") +
        note("footnote", "3", "Second note"),
      endnotes: note("endnote", "1", "An endnote"),
      comments: note("comment", "4", "Check this", ' w:author="Ann"'),
      body: para(
        run("A") +
          '<w:r><w:footnoteReference w:id="3"/></w:r>' +
          run("B") +
          '<w:r><w:footnoteReference w:id="2"/></w:r>' +
          '<w:r><w:endnoteReference w:id="1"/></w:r>' +
          '<w:r><w:commentReference w:id="4"/></w:r>' +
          '<w:r><w:footnoteReference w:id="3"/></w:r>' +
          '<w:r><w:footnoteReference w:id="9"/></w:r>',
      ),
    });
    const references = (document.contentJson.content![0].content ?? []).filter((node) => node.type === "footnoteReference");
    expect(references.map((node) => node.attrs)).toEqual([
      { id: "docx-footnote-3", body: "Second note", label: "1" },
      { id: "docx-footnote-2", body: "First note", label: "2" },
      { id: "docx-endnote-1", body: "An endnote", label: "1" },
      { id: "docx-comment-4", body: "Ann: Check this", label: "C1" },
      { id: "docx-footnote-3", body: "Second note", label: "1" },
    ]);
    expect(document.contentText).toContain("Footnotes:");
    expect(document.contentText).toContain("Ann: Check this");
  });

  it("takes the title from the first text and falls back to the file name", () => {
    expect(read({ body: para("") + para(run("  The   opening  line ")) }).title).toBe("The opening line");
    expect(importDocx("my_long-draft.docx", docxBytes({ body: para("") })).title).toBe("my long draft");
    expect(importDocx("my_long-draft.docx", docxBytes({ body: para("") })).contentJson).toEqual({ type: "doc", content: [paragraph()] });
  });
});

describe("importDocx refuses what it cannot read", () => {
  it.each([
    ["a package without a body part", zipSync({ "word/other.xml": strToU8("<x/>") }), /does not contain a document body/],
    [
      "a body part without a body",
      docxBytes({ body: "", raw: { "word/document.xml": '<w:document xmlns:w="x"/>' } }),
      /readable paragraphs/,
    ],
    [
      "malformed XML, naming the file and the part",
      docxBytes({ body: "<w:p><w:r></w:p>" }),
      /could not be parsed: word\/document\.xml in "Draft"/,
    ],
    ["an unknown entity", docxBytes({ body: para(run("&bogus;")) }), /could not be parsed/],
    ["a file that is no ZIP", strToU8("PK not really a zip at all"), /not a readable ZIP/],
  ])("%s", (_name, bytes, reason) => {
    expect(() => importDocx("Draft", bytes)).toThrow(reason);
  });

  it("expands no entity declared in the file", () => {
    const body = para(run("&lt;kept&gt; &#233;"));
    const document = importDocx("Draft", docxBytes({ body, raw: {} }));
    expect(document.contentText).toBe("<kept> é");
    const hostile = `<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY big "xxxxxxxx">]><w:document xmlns:w="x"><w:body>${para(run("&big;"))}</w:body></w:document>`;
    expect(() => importDocx("Draft", docxBytes({ body: "", raw: { "word/document.xml": hostile } }))).toThrow(/could not be parsed/);
  });
});
