// The files the stand-in makes and reads: exports (Markdown, HTML, DOCX, EPUB, the project
// archive), the PDF manuscript the page prints, and the archive import. They are plain but
// real files, so a saved export opens in the program it is meant for.
import { createHash } from "node:crypto";
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { iso, treeOrder, type StoredNode, type StoredProject } from "./state";

export interface ExportedFile {
  name: string;
  type: string;
  bytes: Uint8Array;
}

export interface ExportExtras {
  title: string;
  author: string;
  cover: { type: string; bytes: Uint8Array } | null;
  /** The whole project was asked for, not a selection. */
  whole: boolean;
}

const archiveFormat = "quorvel-archive";

const escapeXml = (value: string) => value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

const paragraphs = (text: string) => text.split(/\n{2,}/).filter((block) => block.trim() !== "");

function htmlBody(nodes: StoredNode[]): string {
  return nodes
    .map(
      (d) =>
        `<h1>${escapeXml(d.title)}</h1>\n${paragraphs(d.contentText)
          .map((p) => `<p>${escapeXml(p)}</p>`)
          .join("\n")}`,
    )
    .join("\n");
}

function markdown(nodes: StoredNode[]): string {
  return nodes.map((d) => `# ${d.title}\n\n${d.contentText.trim()}\n`).join("\n");
}

function docx(nodes: StoredNode[]): Uint8Array {
  const para = (text: string, style?: string) =>
    `<w:p>${style ? `<w:pPr><w:pStyle w:val="${style}"/></w:pPr>` : ""}<w:r><w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r></w:p>`;
  const body = nodes
    .map(
      (d) =>
        para(d.title, "Heading1") +
        paragraphs(d.contentText)
          .map((p) => para(p))
          .join(""),
    )
    .join("");
  return zipSync({
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    "word/document.xml": strToU8(
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>${body}</w:body></w:document>`,
    ),
  });
}

function epub(p: StoredProject, nodes: StoredNode[], extras: ExportExtras): Uint8Array {
  const title = extras.title || p.name;
  const chapters = nodes.map((d, i) => ({ file: `chapter-${i + 1}.xhtml`, node: d }));
  const cover = extras.cover && { file: extras.cover.type === "image/png" ? "cover.png" : "cover.jpg", ...extras.cover };
  const xhtml = (heading: string, inner: string) =>
    `<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>${escapeXml(heading)}</title></head><body>${inner}</body></html>`;
  const files: Zippable = {
    mimetype: [strToU8("application/epub+zip"), { level: 0 }],
    "META-INF/container.xml": strToU8(
      '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
    ),
    "OEBPS/content.opf": strToU8(
      `<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:quorvel:${escapeXml(p.id)}</dc:identifier><dc:title>${escapeXml(title)}</dc:title><dc:creator>${escapeXml(extras.author)}</dc:creator><dc:language>${p.language === "auto" ? "en" : p.language}</dc:language><meta property="dcterms:modified">${new Date().toISOString().slice(0, 19)}Z</meta></metadata><manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>${cover ? `<item id="cover" href="${cover.file}" media-type="${cover.type}" properties="cover-image"/>` : ""}${chapters.map((c, i) => `<item id="c${i + 1}" href="${c.file}" media-type="application/xhtml+xml"/>`).join("")}</manifest><spine>${chapters.map((_c, i) => `<itemref idref="c${i + 1}"/>`).join("")}</spine></package>`,
    ),
    "OEBPS/nav.xhtml": strToU8(
      xhtml(
        title,
        `<nav xmlns:epub="http://www.idpf.org/2007/ops" epub:type="toc"><ol>${chapters.map((c) => `<li><a href="${c.file}">${escapeXml(c.node.title)}</a></li>`).join("")}</ol></nav>`,
      ),
    ),
  };
  for (const c of chapters) files[`OEBPS/${c.file}`] = strToU8(xhtml(c.node.title, htmlBody([c.node])));
  if (cover) files[`OEBPS/${cover.file}`] = cover.bytes;
  return zipSync(files);
}

/** The project as an archive the import reads back: project.json plus one Markdown file a document. */
function archive(p: StoredProject, nodes: StoredNode[]): Uint8Array {
  const project = {
    format: archiveFormat,
    version: 1,
    project: { name: p.name, kind: p.kind, language: p.language, publishingJson: p.publishingJson },
    documents: nodes.map((d) => ({
      id: d.id,
      parentId: d.parentId,
      nodeKind: d.nodeKind,
      systemRole: d.systemRole,
      title: d.title,
      status: d.status,
      contentJson: d.contentJson,
      contentText: d.contentText,
      synopsis: d.synopsis,
    })),
  };
  const files: Zippable = { "project.json": strToU8(JSON.stringify(project, null, 2)) };
  nodes.forEach((d, i) => {
    if (d.nodeKind === "document")
      files[`documents/${String(i + 1).padStart(3, "0")} ${d.title.replace(/[/\\]/g, "-")}.md`] = strToU8(markdown([d]));
  });
  return zipSync(files);
}

export function exportFile(p: StoredProject, nodes: StoredNode[], format: string, extras: ExportExtras): ExportedFile | { error: string } {
  const base = (extras.title || p.name).trim() || "quorvel";
  switch (format) {
    case "markdown":
    case "md":
      return { name: `${base}.md`, type: "text/markdown; charset=utf-8", bytes: strToU8(markdown(nodes)) };
    case "html":
      return {
        name: `${base}.html`,
        type: "text/html; charset=utf-8",
        bytes: strToU8(
          `<!doctype html><html><head><meta charset="utf-8"><title>${escapeXml(base)}</title></head><body>\n${htmlBody(nodes)}\n</body></html>`,
        ),
      };
    case "docx":
      return { name: `${base}.docx`, type: "application/vnd.openxmlformats-officedocument.wordprocessingml.document", bytes: docx(nodes) };
    case "epub":
      return { name: `${base}.epub`, type: "application/epub+zip", bytes: epub(p, nodes, extras) };
    case "zip": {
      const chosen = new Set(nodes.map((d) => d.id));
      const tree = treeOrder(p);
      // A selection keeps its folders, so the archive imports with the same shape.
      const kept = extras.whole ? tree : tree.filter((d) => chosen.has(d.id) || d.nodeKind === "folder");
      return { name: `${p.name}.zip`, type: "application/zip", bytes: archive(p, kept) };
    }
    default:
      return { error: format ? `The format ${format} cannot be exported.` : "The export has no format." };
  }
}

/** The answer to the PDF pipeline's manuscript request, with an ETag of its content. */
export function manuscriptOf(p: StoredProject, nodes: StoredNode[], format: string) {
  const body = {
    manuscript: {
      projectName: p.name,
      language: p.language,
      documents: nodes.map((d) => ({
        id: d.id,
        parentId: d.parentId,
        title: d.title,
        status: d.status,
        contentJson: d.contentJson,
        contentText: d.contentText,
        createdAt: iso(d.createdAt),
        updatedAt: iso(d.updatedAt),
      })),
    },
    filename: `${p.name}.${format === "pdf" ? "pdf" : format}`,
  };
  const etag = `"${createHash("sha1").update(JSON.stringify(body)).digest("hex")}"`;
  return { body, etag };
}

export interface ImportedProject {
  name: string;
  kind: string;
  language: string;
  publishingJson: string;
  documents: Pick<
    StoredNode,
    "id" | "parentId" | "nodeKind" | "systemRole" | "title" | "status" | "contentJson" | "contentText" | "synopsis"
  >[];
}

export function importArchive(bytes: Uint8Array): { project: ImportedProject } | { error: string } {
  let entries: Record<string, Uint8Array>;
  try {
    entries = unzipSync(bytes);
  } catch {
    return { error: "The file is not a ZIP archive." };
  }
  const name = Object.keys(entries).find((path) => path === "project.json" || path.endsWith("/project.json"));
  if (!name) return { error: "This ZIP has no project.json, so it is not a Quorvel archive." };
  let parsed: { format?: string; project?: Partial<ImportedProject>; documents?: ImportedProject["documents"] };
  try {
    parsed = JSON.parse(strFromU8(entries[name]));
  } catch {
    return { error: "The archive's project.json is not valid JSON." };
  }
  if (parsed.format !== archiveFormat || !parsed.project || !Array.isArray(parsed.documents)) {
    return { error: "The archive's project.json is not one Quorvel wrote." };
  }
  const documents = parsed.documents.filter((d) => d && typeof d.id === "string" && typeof d.title === "string");
  return {
    project: {
      name: typeof parsed.project.name === "string" && parsed.project.name.trim() ? parsed.project.name : "Imported project",
      kind: parsed.project.kind ?? "fiction",
      language: parsed.project.language ?? "auto",
      publishingJson: parsed.project.publishingJson ?? "{}",
      documents: documents.map((d) => ({
        ...d,
        nodeKind: d.nodeKind === "folder" ? "folder" : "document",
        contentJson: typeof d.contentJson === "string" ? d.contentJson : "",
        contentText: typeof d.contentText === "string" ? d.contentText : "",
        systemRole: d.systemRole ?? null,
        status: d.status ?? "draft",
        synopsis: d.synopsis ?? null,
      })),
    },
  };
}
