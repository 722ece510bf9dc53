// The stand-in's exported files, checked with the programs that read them: Debian's epubcheck
// for the EPUB, unzip for the Word file and the archive, and the Word file's own text.
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { strFromU8, unzipSync } from "fflate";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { exportFile, type ExportCover } from "../service/rest/export_files";
import { RestStore } from "../service/rest/store";
import { treeOrder, type StoredNode, type StoredProject } from "../service/rest/state";
import { doc, h, p, t } from "../support/content_trees";

// A PNG of one pixel.
const png = Uint8Array.from(
  Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64"),
);

let dir: string;
let project: StoredProject;
let documents: StoredNode[];

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), "quorvel-export-files-"));
  const store = new RestStore({});
  project = store.makeProject({
    name: "The Salt Road",
    language: "en",
    publishingJson: JSON.stringify({
      isbn: "978-0-306-40615-7",
      publisher: "Harbour & Sons",
      publicationDate: "2026-08",
      seriesName: "Tides",
      seriesIndex: 2,
      description: "A road of salt <and> sorrow.",
    }),
  });
  store.makeNode(project, {
    title: "Harbour",
    contentJson: JSON.stringify(doc(h(1, "Harbour"), p("Mira counted ", t("the gulls", "bold"), " twice."), p("The tide came in."))),
    contentText: "",
  });
  store.makeNode(project, {
    title: "Lanterns & Ash",
    contentJson: "not json",
    contentText: "Plain text of the second chapter.\n\nIts second paragraph.",
  });
  documents = treeOrder(project).filter((d) => d.nodeKind === "document");
});

afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

async function saved(format: string, cover: ExportCover | null = null, title = "") {
  const file = await exportFile(project, documents, format, { title, author: "Ada Quill", cover, whole: true });
  if ("error" in file) throw new Error(file.error);
  const path = join(dir, file.name);
  await writeFile(path, file.bytes);
  return { ...file, path };
}

const run = (tool: string, ...args: string[]) => execFileSync(tool, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
// Debian's epubcheck is a jar; its /usr/bin entry needs the kernel's jar launcher, which a
// container may lack, so the jar is run by java itself.
const epubcheck = (file: string) => run("java", "-jar", "/usr/share/java/epubcheck.jar", file);

describe("the stand-in's export files", () => {
  it("makes an EPUB 3 that epubcheck passes, carrying the title, author, details and cover it was sent", async () => {
    const book = await saved("epub", { type: "image/png", bytes: png }, "Salt & Sorrow");
    expect(book.name).toBe("Salt & Sorrow.epub");
    epubcheck(book.path);
    const files = unzipSync(book.bytes);
    expect(Object.keys(files)[0]).toBe("mimetype");
    const opf = strFromU8(files["OEBPS/content.opf"]);
    expect(opf).toContain("<dc:title>Salt &amp; Sorrow</dc:title>");
    expect(opf).toContain("<dc:creator>Ada Quill</dc:creator>");
    expect(opf).toContain("urn:isbn:9780306406157");
    expect(opf).toContain("<dc:publisher>Harbour &amp; Sons</dc:publisher>");
    expect(opf).toContain("<dc:date>2026-08</dc:date>");
    expect(opf).toContain("A road of salt &lt;and&gt; sorrow.");
    expect(opf).toMatch(/belongs-to-collection" id="series">Tides<.*group-position">2</s);
    expect(opf).toContain('properties="cover-image"');
    expect(files["OEBPS/cover.png"]).toEqual(png);
    const chapter = strFromU8(files["OEBPS/chapter-001.xhtml"]);
    expect(chapter).toContain("<p>Mira counted <strong>the gulls</strong> twice.</p>");
  }, 60_000);

  it("passes epubcheck without a cover or details too", async () => {
    const bare = { ...project, publishingJson: "{}" };
    const file = await exportFile(bare, documents, "epub", { title: "", author: "", cover: null, whole: true });
    if ("error" in file) throw new Error(file.error);
    const path = join(dir, "bare.epub");
    await writeFile(path, file.bytes);
    epubcheck(path);
  }, 60_000);

  it.each([
    [
      "a renamed PDF",
      { type: "image/png", bytes: new TextEncoder().encode("%PDF-1.7\n%\u00e2\u00e3") },
      "The cover is not a PNG or JPEG image.",
    ],
    [
      "a 10 MB picture",
      { type: "image/png", bytes: new Uint8Array(10 * 1024 * 1024).fill(1, 0, 8).map((v, i) => (i < 4 ? png[i] : v)) },
      "The cover is larger than 3 MB.",
    ],
  ])("refuses %s as the cover, writing no file", async (_name, cover, error) => {
    expect(await exportFile(project, documents, "epub", { title: "", author: "", cover, whole: true })).toEqual({ error });
  });

  it("makes a Word file that unzip tests whole and that holds the documents' text", async () => {
    const word = await saved("docx");
    run("unzip", "-tq", word.path);
    const body = strFromU8(unzipSync(word.bytes)["word/document.xml"]);
    const text = [...body.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((m) => m[1]).join(" ");
    for (const words of [
      "Harbour",
      "Mira counted",
      "the gulls",
      "Lanterns &amp; Ash",
      "Plain text of the second chapter.",
      "Its second paragraph.",
    ]) {
      expect(text).toContain(words);
    }
    expect(body).toMatch(/<w:b\/>[\s\S]*the gulls/);
  });

  it("makes a project archive that unzip tests whole", async () => {
    const archive = await saved("zip");
    run("unzip", "-tq", archive.path);
    expect(Object.keys(unzipSync(archive.bytes))).toContain("project.json");
  });

  it("makes HTML and Markdown from the rich text, escaped", async () => {
    const html = strFromU8((await saved("html")).bytes);
    expect(html).toContain("<p>Mira counted <strong>the gulls</strong> twice.</p>");
    expect(html).toContain("<h1>Lanterns &amp; Ash</h1>");
    const markdown = strFromU8((await saved("markdown")).bytes);
    expect(markdown).toContain("# Harbour\n\nMira counted **the gulls** twice.");
    expect(markdown).toContain("# Lanterns & Ash\n\nPlain text of the second chapter.");
  });
});
