// The files the stand-in exports: Word (made with the docx library), an EPUB 3 book with its
// publishing details and cover, HTML and Markdown, all from the documents' rich text (their
// plain text when it cannot be read), and the project archive. Real files of their kind, so a
// saved export opens in the program made for it.
import { createHash } from "node:crypto";
import { Document, HeadingLevel, Packer, PageBreak, Paragraph, TextRun } from "docx";
import { strToU8, zipSync, type Zippable } from "fflate";
import { projectArchive } from "./files";
import { treeOrder, type StoredNode, type StoredProject } from "./state";

export interface ExportedFile {
  name: string;
  type: string;
  bytes: Uint8Array;
}

export interface ExportCover {
  type: string;
  bytes: Uint8Array;
}

export interface ExportExtras {
  title: string;
  author: string;
  cover: ExportCover | null;
  /** The whole project was asked for, not a selection. */
  whole: boolean;
}

// ---------------------------------------------------------------------------------------------
// The documents as blocks of styled runs.

interface Run {
  text: string;
  bold?: boolean;
  italic?: boolean;
  code?: boolean;
}
type Block =
  | { kind: "heading"; level: number; runs: Run[] }
  | { kind: "paragraph"; runs: Run[] }
  | { kind: "quote"; runs: Run[] }
  | { kind: "item"; ordered: boolean; runs: Run[] }
  | { kind: "code"; text: string }
  | { kind: "break" };

interface RichNode {
  type?: string;
  text?: string;
  attrs?: Record<string, unknown>;
  marks?: { type?: string }[];
  content?: RichNode[];
}

function runsOf(nodes: RichNode[] | undefined): Run[] {
  const runs: Run[] = [];
  for (const node of nodes ?? []) {
    if (node.type === "text" && node.text) {
      const marks = new Set((node.marks ?? []).map((mark) => mark.type));
      runs.push({ text: node.text, bold: marks.has("bold"), italic: marks.has("italic"), code: marks.has("code") });
    } else if (node.type === "hardBreak") runs.push({ text: "\n" });
    else if (node.type === "footnoteReference") {
      const body = typeof node.attrs?.body === "string" ? node.attrs.body.trim() : "";
      if (body) runs.push({ text: ` [${body}]` });
    } else runs.push(...runsOf(node.content));
  }
  return runs;
}

const plain = (runs: Run[]) => runs.map((run) => run.text).join("");

function blocksOfNode(node: RichNode, into: Block[], quoted = false): void {
  switch (node.type) {
    case "heading": {
      const level = Number(node.attrs?.level);
      into.push({ kind: "heading", level: level >= 1 && level <= 6 ? level : 3, runs: runsOf(node.content) });
      return;
    }
    case "paragraph": {
      const runs = runsOf(node.content);
      if (plain(runs).trim() !== "") into.push({ kind: quoted ? "quote" : "paragraph", runs });
      return;
    }
    case "blockquote":
      for (const child of node.content ?? []) blocksOfNode(child, into, true);
      return;
    case "bulletList":
    case "orderedList":
      for (const item of node.content ?? []) {
        into.push({
          kind: "item",
          ordered: node.type === "orderedList",
          runs: runsOf(item.content?.flatMap((child) => child.content ?? [])),
        });
      }
      return;
    case "codeBlock":
      into.push({ kind: "code", text: plain(runsOf(node.content)) });
      return;
    case "pageBreak":
      into.push({ kind: "break" });
      return;
    case "horizontalRule":
      return;
    default:
      if (node.content) for (const child of node.content) blocksOfNode(child, into, quoted);
  }
}

/** A document's blocks: from its rich text, else from its plain text in paragraphs. */
export function documentBlocks(d: Pick<StoredNode, "contentJson" | "contentText">): Block[] {
  try {
    const tree = JSON.parse(d.contentJson) as RichNode;
    const blocks: Block[] = [];
    for (const node of tree?.content ?? []) blocksOfNode(node, blocks);
    if (blocks.length > 0) return blocks;
  } catch {
    // Unreadable rich text: the plain text below stands in for it.
  }
  return d.contentText
    .split(/\n{2,}/)
    .map((chunk) => chunk.trim())
    .filter(Boolean)
    .map((chunk) => ({ kind: "paragraph", runs: [{ text: chunk }] }));
}

// ---------------------------------------------------------------------------------------------
// HTML and Markdown

export const escapeXml = (value: string) =>
  value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&#39;");

// XML 1.0 has no place for most control characters; an XHTML file holding one is not well formed.
const xmlText = (value: string) => escapeXml(value.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]/g, ""));

function runsHtml(runs: Run[]): string {
  return runs
    .map((run) => {
      if (run.text === "\n") return "<br/>";
      let html = xmlText(run.text);
      if (run.code) html = `<code>${html}</code>`;
      if (run.italic) html = `<em>${html}</em>`;
      if (run.bold) html = `<strong>${html}</strong>`;
      return html;
    })
    .join("");
}

function blocksHtml(blocks: Block[]): string {
  const out: string[] = [];
  let list: "ul" | "ol" | null = null;
  const closeList = () => {
    if (list) out.push(`</${list}>`);
    list = null;
  };
  for (const block of blocks) {
    if (block.kind === "item") {
      const tag = block.ordered ? "ol" : "ul";
      if (list !== tag) {
        closeList();
        out.push(`<${tag}>`);
        list = tag;
      }
      out.push(`<li>${runsHtml(block.runs)}</li>`);
      continue;
    }
    closeList();
    if (block.kind === "heading") out.push(`<h${block.level}>${runsHtml(block.runs)}</h${block.level}>`);
    else if (block.kind === "paragraph") out.push(`<p>${runsHtml(block.runs)}</p>`);
    else if (block.kind === "quote") out.push(`<blockquote><p>${runsHtml(block.runs)}</p></blockquote>`);
    else if (block.kind === "code") out.push(`<pre><code>${xmlText(block.text)}</code></pre>`);
    else out.push(`<hr class="page-break"/>`);
  }
  closeList();
  return out.join("\n");
}

/** A document's section: its title as the top heading, unless its text already opens with one. */
function sectionHtml(d: StoredNode): string {
  const blocks = documentBlocks(d);
  const titled = blocks[0]?.kind === "heading";
  return `<section>\n${titled ? "" : `<h1>${xmlText(d.title)}</h1>\n`}${blocksHtml(blocks)}\n</section>`;
}

function runsMarkdown(runs: Run[]): string {
  return runs
    .map((run) => {
      if (run.text === "\n") return "  \n";
      let text = run.text.replace(/([\\`*_[\]])/g, "\\$1");
      if (run.code) text = `\`${run.text}\``;
      if (run.italic) text = `*${text}*`;
      if (run.bold) text = `**${text}**`;
      return text;
    })
    .join("");
}

function markdownOf(nodes: StoredNode[]): string {
  return nodes
    .map((d) => {
      const blocks = documentBlocks(d);
      const lines = blocks[0]?.kind === "heading" ? [] : [`# ${d.title}`];
      for (const block of blocks) {
        if (block.kind === "heading") lines.push(`${"#".repeat(block.level)} ${runsMarkdown(block.runs)}`);
        else if (block.kind === "paragraph") lines.push(runsMarkdown(block.runs));
        else if (block.kind === "quote") lines.push(`> ${runsMarkdown(block.runs)}`);
        else if (block.kind === "item") lines.push(`${block.ordered ? "1." : "-"} ${runsMarkdown(block.runs)}`);
        else if (block.kind === "code") lines.push(`\`\`\`\n${block.text}\n\`\`\``);
        else lines.push("---");
      }
      return `${lines.join("\n\n")}\n`;
    })
    .join("\n");
}

// ---------------------------------------------------------------------------------------------
// Word

async function docxOf(nodes: StoredNode[], title: string, author: string): Promise<Uint8Array> {
  const headings = [
    HeadingLevel.HEADING_1,
    HeadingLevel.HEADING_2,
    HeadingLevel.HEADING_3,
    HeadingLevel.HEADING_4,
    HeadingLevel.HEADING_5,
    HeadingLevel.HEADING_6,
  ];
  const runs = (list: Run[]) =>
    list.map((run) =>
      run.text === "\n"
        ? new TextRun({ break: 1 })
        : new TextRun({ text: run.text, bold: run.bold, italics: run.italic, font: run.code ? "Courier New" : undefined }),
    );
  const children: Paragraph[] = [];
  nodes.forEach((d, index) => {
    const blocks = documentBlocks(d);
    if (index > 0) children.push(new Paragraph({ children: [new PageBreak()] }));
    if (blocks[0]?.kind !== "heading") children.push(new Paragraph({ heading: HeadingLevel.HEADING_1, children: [new TextRun(d.title)] }));
    for (const block of blocks) {
      if (block.kind === "heading") children.push(new Paragraph({ heading: headings[block.level - 1], children: runs(block.runs) }));
      else if (block.kind === "paragraph") children.push(new Paragraph({ children: runs(block.runs) }));
      else if (block.kind === "quote") children.push(new Paragraph({ indent: { left: 720 }, children: runs(block.runs) }));
      else if (block.kind === "item") children.push(new Paragraph({ bullet: { level: 0 }, children: runs(block.runs) }));
      else if (block.kind === "code") children.push(new Paragraph({ children: [new TextRun({ text: block.text, font: "Courier New" })] }));
      else children.push(new Paragraph({ children: [new PageBreak()] }));
    }
  });
  const document = new Document({ title, creator: author || "Quorvel", sections: [{ children }] });
  return new Uint8Array(await Packer.toBuffer(document));
}

// ---------------------------------------------------------------------------------------------
// EPUB 3

/** The publishing details kept on the project, as far as a book's metadata can use them. */
export interface BookDetails {
  isbn?: string;
  publisher?: string;
  publicationDate?: string;
  seriesName?: string;
  seriesIndex?: number;
  description?: string;
}

export function bookDetailsOf(publishingJson: string): BookDetails {
  let raw: Record<string, unknown>;
  try {
    raw = JSON.parse(publishingJson) as Record<string, unknown>;
  } catch {
    return {};
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return {};
  const text = (key: string, max: number) =>
    typeof raw[key] === "string" && (raw[key] as string).trim() ? (raw[key] as string).trim().slice(0, max) : undefined;
  const date = text("publicationDate", 10);
  const index = Number(raw.seriesIndex);
  return {
    isbn: text("isbn", 24),
    publisher: text("publisher", 160),
    publicationDate: date && /^\d{4}(-\d{2}(-\d{2})?)?$/.test(date) ? date : undefined,
    seriesName: text("seriesName", 160),
    seriesIndex: Number.isFinite(index) && index >= 1 && index <= 999 ? Math.round(index) : undefined,
    description: text("description", 2000),
  };
}

/** The cover's kind from its first bytes: what a file is called proves nothing. */
export function coverKind(bytes: Uint8Array): "png" | "jpeg" | null {
  if (bytes.length > 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return "png";
  if (bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return "jpeg";
  return null;
}

/** The largest cover the stand-in takes, as the page's own limit. */
export const MAX_COVER_BYTES = 3 * 1024 * 1024;

const languageOf = (language: string) => (/^[a-z]{2,3}(-[A-Za-z0-9]+)*$/.test(language) ? language : "en");

function epubOf(
  p: StoredProject,
  nodes: StoredNode[],
  title: string,
  author: string,
  cover: { kind: "png" | "jpeg"; bytes: Uint8Array } | null,
): Uint8Array {
  const details = bookDetailsOf(p.publishingJson);
  const language = languageOf(p.language);
  const isbn = details.isbn?.replace(/[\s-]/g, "");
  const identifier = isbn ? `urn:isbn:${isbn}` : `urn:uuid:${uuidOf(p.id)}`;
  const chapters = nodes.map((d, i) => ({ file: `chapter-${String(i + 1).padStart(3, "0")}.xhtml`, node: d }));
  const xhtml = (heading: string, body: string, extraNs = "") =>
    `<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE html>\n<html xmlns="http://www.w3.org/1999/xhtml"${extraNs} xml:lang="${language}" lang="${language}">\n<head><meta charset="UTF-8"/><title>${xmlText(heading)}</title></head>\n<body>\n${body}\n</body>\n</html>\n`;
  const coverFile = cover ? `cover.${cover.kind === "png" ? "png" : "jpg"}` : null;
  const metadata = [
    `<dc:identifier id="book-id">${xmlText(identifier)}</dc:identifier>`,
    `<dc:title>${xmlText(title)}</dc:title>`,
    author ? `<dc:creator>${xmlText(author)}</dc:creator>` : "",
    `<dc:language>${language}</dc:language>`,
    details.publisher ? `<dc:publisher>${xmlText(details.publisher)}</dc:publisher>` : "",
    details.publicationDate ? `<dc:date>${details.publicationDate}</dc:date>` : "",
    details.description ? `<dc:description>${xmlText(details.description)}</dc:description>` : "",
    details.seriesName ? `<meta property="belongs-to-collection" id="series">${xmlText(details.seriesName)}</meta>` : "",
    details.seriesName ? `<meta refines="#series" property="collection-type">series</meta>` : "",
    details.seriesName && details.seriesIndex ? `<meta refines="#series" property="group-position">${details.seriesIndex}</meta>` : "",
    `<meta property="dcterms:modified">${new Date().toISOString().slice(0, 19)}Z</meta>`,
    coverFile ? `<meta name="cover" content="cover-image"/>` : "",
  ].filter(Boolean);
  const manifest = [
    `<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>`,
    coverFile ? `<item id="cover-image" href="${coverFile}" media-type="image/${cover!.kind}" properties="cover-image"/>` : "",
    coverFile ? `<item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/>` : "",
    ...chapters.map((c, i) => `<item id="c${i + 1}" href="${c.file}" media-type="application/xhtml+xml"/>`),
  ].filter(Boolean);
  const spine = [
    coverFile ? `<itemref idref="cover" linear="no"/>` : "",
    ...chapters.map((_c, i) => `<itemref idref="c${i + 1}"/>`),
  ].filter(Boolean);
  const files: Zippable = {
    mimetype: [strToU8("application/epub+zip"), { level: 0 }],
    "META-INF/container.xml": strToU8(
      `<?xml version="1.0" encoding="UTF-8"?>\n<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>\n`,
    ),
    "OEBPS/content.opf": strToU8(
      `<?xml version="1.0" encoding="UTF-8"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="book-id" xml:lang="${language}">\n<metadata xmlns:dc="http://purl.org/dc/elements/1.1/">\n${metadata.join("\n")}\n</metadata>\n<manifest>\n${manifest.join("\n")}\n</manifest>\n<spine>\n${spine.join("\n")}\n</spine>\n</package>\n`,
    ),
    "OEBPS/nav.xhtml": strToU8(
      xhtml(
        title,
        `<nav epub:type="toc" id="toc"><h1>${xmlText(title)}</h1><ol>${chapters.map((c) => `<li><a href="${c.file}">${xmlText(c.node.title || "Untitled")}</a></li>`).join("")}</ol></nav>`,
        ` xmlns:epub="http://www.idpf.org/2007/ops"`,
      ),
    ),
  };
  for (const c of chapters) files[`OEBPS/${c.file}`] = strToU8(xhtml(c.node.title || title, sectionHtml(c.node)));
  if (coverFile && cover) {
    files[`OEBPS/${coverFile}`] = [cover.bytes, { level: 0 }];
    files["OEBPS/cover.xhtml"] = strToU8(
      xhtml(
        title,
        `<div style="text-align: center"><img src="${coverFile}" alt="${xmlText(title)}" style="max-width: 100%; max-height: 100%"/></div>`,
      ),
    );
  }
  return zipSync(files);
}

/** A stable UUID-shaped identifier of a project, for a book without an ISBN. */
function uuidOf(id: string): string {
  const hex = createHash("sha1").update(`quorvel:${id}`).digest("hex");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-5${hex.slice(13, 16)}-a${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

// ---------------------------------------------------------------------------------------------

export async function exportFile(
  p: StoredProject,
  nodes: StoredNode[],
  format: string,
  extras: ExportExtras,
): Promise<ExportedFile | { error: string }> {
  const title = extras.title.trim() || p.name;
  const base = title.replace(/[/\\:*?"<>|\u0000-\u001f]/g, "-").trim() || "quorvel";
  switch (format) {
    case "markdown":
    case "md":
      return { name: `${base}.md`, type: "text/markdown; charset=utf-8", bytes: strToU8(markdownOf(nodes)) };
    case "html":
      return {
        name: `${base}.html`,
        type: "text/html; charset=utf-8",
        bytes: strToU8(
          `<!doctype html>\n<html lang="${languageOf(p.language)}">\n<head><meta charset="utf-8"><title>${xmlText(title)}</title></head>\n<body>\n${nodes.map(sectionHtml).join("\n")}\n</body>\n</html>\n`,
        ),
      };
    case "docx":
      return {
        name: `${base}.docx`,
        type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        bytes: await docxOf(nodes, title, extras.author),
      };
    case "epub": {
      let cover: { kind: "png" | "jpeg"; bytes: Uint8Array } | null = null;
      if (extras.cover && extras.cover.bytes.length > 0) {
        if (extras.cover.bytes.length > MAX_COVER_BYTES) return { error: "The cover is larger than 3 MB." };
        const kind = coverKind(extras.cover.bytes);
        if (!kind) return { error: "The cover is not a PNG or JPEG image." };
        cover = { kind, bytes: extras.cover.bytes };
      }
      return { name: `${base}.epub`, type: "application/epub+zip", bytes: epubOf(p, nodes, title, extras.author.trim(), cover) };
    }
    case "zip": {
      const chosen = new Set(nodes.map((d) => d.id));
      const tree = treeOrder(p);
      // A selection keeps its folders, so the archive imports with the same shape.
      const kept = extras.whole ? tree : tree.filter((d) => chosen.has(d.id) || d.nodeKind === "folder");
      return { name: `${p.name}.zip`, type: "application/zip", bytes: projectArchive(p, kept) };
    }
    default:
      return { error: format ? `The format ${format} cannot be exported.` : "The export has no format." };
  }
}
