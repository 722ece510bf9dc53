import { describe, expect, it } from "vitest";
import { strToU8, zipSync } from "fflate";
import { docxBytes, para, run } from "../../../tests/support/docx";
import { ArchiveLimitError, unzipBounded } from "./bounded_unzip";
import { comparePaths, isJunkPath, normalizeImportPath, removeCommonRoot } from "./import_paths";
import { inspectArchive, planImport, readImportBytes, readZip, splitLongDocument } from "./import_reading";
import { detectTextKind, importText } from "./text_import";

const windows1252 = (text: string) => Uint8Array.from([...text].map((c) => ({ é: 0xe9, "’": 0x92, ü: 0xfc })[c] ?? c.charCodeAt(0)));

describe("readImportBytes", () => {
  it.each([
    ["notes.md", strToU8("# Title\n\nBody"), { ok: true, encoding: "utf-8", title: "Title" }],
    ["old.txt", windows1252("Caf\u00e9 d\u2019\u00fcber"), { ok: true, encoding: "windows-1252", text: "Café d’über" }],
    ["wide.txt", new Uint8Array([0x68, 0, 0x69, 0]), { ok: false, reason: "The file does not look like readable text." }],
    ["blank.md", strToU8(" \n\n "), { ok: false, reason: "The file is empty." }],
    ["old.doc", strToU8("x"), { ok: false, reason: "Legacy Word documents are not supported yet." }],
    ["book.PAGES", strToU8("x"), { ok: false, reason: "Export from Pages as Markdown, text, or DOCX first." }],
    ["broken.docx", docxBytes({ body: "<w:p>" }), { ok: false, reason: expect.stringContaining('in "broken.docx"') }],
  ] as [string, Uint8Array, { ok: boolean; encoding?: string; title?: string; text?: string; reason?: unknown }][])(
    "%s",
    (path, bytes, expected) => {
      const read = readImportBytes(path, bytes);
      expect(read.ok).toBe(expected.ok);
      if (read.ok) {
        expect(read.encoding).toBe(expected.encoding);
        if ("title" in expected) expect(read.document.title).toBe(expected.title);
        if ("text" in expected) expect(read.document.contentText).toBe(expected.text);
      } else expect(read.reason).toEqual(expected.reason);
    },
  );
});

describe("text and Markdown", () => {
  it("reads Markdown headings and paragraphs without their markers", () => {
    const document = importText(
      "a.md",
      "\uFEFF# Big *news* #\r\nline one\r\nline **two** and [a link](http://x) \\*kept\\* snake_case_name\r\n\r\n- item\r\n",
      "markdown",
    );
    expect(document.contentJson.content).toEqual([
      { type: "heading", attrs: { level: 1 }, content: [{ type: "text", text: "Big news" }] },
      { type: "paragraph", content: [{ type: "text", text: "line one line two and a link *kept* snake_case_name" }] },
      { type: "paragraph", content: [{ type: "text", text: "- item" }] },
    ]);
    expect(document.title).toBe("Big news");
    expect(document.contentText).toBe("Big news\n\nline one line two and a link *kept* snake_case_name\n\n- item");
  });

  it("reads plain text as paragraphs between blank lines, and names an empty one from its file", () => {
    expect(importText("x.txt", "one\ntwo\n\n\nthree", "plain").contentText).toBe("one two\n\nthree");
    expect(importText("my-first_draft.txt", "", "plain")).toEqual({
      title: "my first draft",
      contentJson: { type: "doc", content: [{ type: "paragraph" }] },
      contentText: "",
    });
  });

  it.each([
    ["a.txt", "## Heading", "markdown"],
    ["a.txt", "  * point", "markdown"],
    ["a.txt", "see [this](https://x.org)", "markdown"],
    ["a.txt", "very __strong__", "markdown"],
    ["a.MKDN", "nothing", "markdown"],
    ["a.txt", "#hashtag and 3.5 apples", "plain"],
  ])("detectTextKind(%s, %j) is %s", (path, text, kind) => expect(detectTextKind(path, text)).toBe(kind));
});

describe("splitLongDocument", () => {
  const chapter = (n: number) => `## Chapter ${n}\n\n${"word ".repeat(2500)}`;

  it("cuts a long manuscript at its repeated level, the opening joining the first part", () => {
    const document = importText("Book.md", `# The Book\n\nOpening words.\n\n${[1, 2, 3, 4].map(chapter).join("\n\n")}`, "markdown");
    const parts = splitLongDocument(document);
    expect(parts.map((part) => part.title)).toEqual(["The Book", "Chapter 2", "Chapter 3", "Chapter 4"]);
    expect(parts[0].contentText.startsWith("The Book\n\nOpening words.\n\nChapter 1")).toBe(true);
    const plan = planImport([{ ok: true, path: "Drafts/Book.md", document, encoding: "utf-8" }]);
    expect(plan.folders).toEqual(["Drafts", "Drafts/Book"]);
    expect(plan.documents.map((d) => [d.path, d.parentPath])).toEqual([
      ["Drafts/Book/1 The Book", "Drafts/Book"],
      ["Drafts/Book/2 Chapter 2", "Drafts/Book"],
      ["Drafts/Book/3 Chapter 3", "Drafts/Book"],
      ["Drafts/Book/4 Chapter 4", "Drafts/Book"],
    ]);
  });

  it("keeps a long text whole when no heading level repeats, and a short one always", () => {
    const whole = importText("a.md", `# One\n\n${"word ".repeat(5000)}\n\n## Two\n\n${"word ".repeat(100)}`, "markdown");
    expect(splitLongDocument(whole)).toEqual([whole]);
    const short = importText("a.md", "## A\n\nx\n\n## B\n\ny", "markdown");
    expect(splitLongDocument(short)).toEqual([short]);
  });
});

describe("paths", () => {
  it("normalises, drops clutter and removes a shared root", () => {
    expect(normalizeImportPath(" \\\\Book\\\\ch//01.md ")).toBe("Book/ch/01.md");
    expect(["__MACOSX/Book/a.md", "Book/._a.md", "Book/.DS_Store", "Thumbs.db", "Book/a.md"].filter((p) => !isJunkPath(p))).toEqual([
      "Book/a.md",
    ]);
    expect(removeCommonRoot(["Book/01.md", "Book/sub/02.md"])).toEqual(["01.md", "sub/02.md"]);
    expect(removeCommonRoot(["Book/01.md", "02.md"])).toEqual(["Book/01.md", "02.md"]);
    expect(["b/10.md", "b/2.md", "z.md", "B/1.md"].sort(comparePaths)).toEqual(["z.md", "B/1.md", "b/2.md", "b/10.md"]);
  });
});

describe("archives", () => {
  it("unpacks a folder archive into folders and documents, skipping what it cannot read", () => {
    const result = readZip(
      zipSync({
        "Book/": new Uint8Array(),
        "Book/Part 2/10.md": strToU8("Ten"),
        "Book/Part 2/2.md": strToU8("Two"),
        "Book/01.txt": windows1252("caf\u00e9"),
        "Book/cover.png": new Uint8Array([137, 80, 78, 71]),
        "Book/empty.md": strToU8(""),
        "Book/letter.docx": docxBytes({ body: para(run("Dear reader")) }),
        "__MACOSX/Book/._01.txt": strToU8("junk"),
      }),
    );
    expect(result.folders).toEqual(["Part 2"]);
    expect(result.documents.map((d) => [d.path, d.parentPath, d.contentText])).toEqual([
      ["01.txt", null, "café"],
      ["letter.docx", null, "Dear reader"],
      ["Part 2/2.md", "Part 2", "Two"],
      ["Part 2/10.md", "Part 2", "Ten"],
    ]);
    expect(result.skipped).toEqual([
      { path: "cover.png", reason: "Only Markdown, text, DOCX, and Ulysses text files are imported from ZIP." },
      { path: "empty.md", reason: "The file is empty." },
    ]);
    expect(result.reencoded).toEqual(["01.txt"]);
  });

  it("tells the app's own archives from folder archives", () => {
    expect(inspectArchive(zipSync({ "export/project.json": strToU8("{}") }))).toEqual({ appArchive: true });
    expect(inspectArchive(zipSync({ "project.json.md": strToU8("x") }))).toEqual({ appArchive: false });
    expect(inspectArchive(strToU8("not a zip"))).toEqual({ appArchive: false });
  });

  it("refuses an archive past the total or the expansion limit before unpacking it", () => {
    const zeros = zipSync({ "a.md": new Uint8Array(4 * 1024 * 1024) }, { level: 9 });
    expect(() => unzipBounded(zeros)).toThrow(ArchiveLimitError);
    expect(() => unzipBounded(zeros)).toThrow(/grow more than 100 times/);
    expect(() => readZip(zeros)).toThrow(/grow more than 100 times/);
    expect(() => inspectArchive(zeros)).toThrow(ArchiveLimitError);
    const text = zipSync({ "a.md": strToU8("word ".repeat(1000)), "b.md": strToU8("more ".repeat(1000)) }, { level: 0 });
    expect(() => unzipBounded(text, undefined, { totalBytes: 6000, expansion: 100 })).toThrow(/more than 0 MiB/);
    expect(Object.keys(unzipBounded(text, undefined, { totalBytes: 10_000, expansion: 100 }))).toEqual(["a.md", "b.md"]);
    const bomb = docxBytes({ body: para(run("x")), raw: { "word/styles.xml": new Uint8Array(8 * 1024 * 1024) } });
    expect(readImportBytes("bomb.docx", bomb)).toMatchObject({ ok: false, reason: expect.stringMatching(/grow more than 100 times/) });
  });
});
