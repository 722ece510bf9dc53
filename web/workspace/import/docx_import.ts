// Word files read into the editor's document: the text of every run a reader of the page would
// see (inserted, linked, tagged, field and content-control text included; deleted text left
// out), bold, italic, underline and strike as Word means them, headings from the styles, breaks,
// and the footnotes, endnotes and comments as the editor's footnotes.

import { strFromU8 } from "fflate";
import { appendFootnotesText, type ContentMark, type ContentNode } from "@/editor/document/document_content";
import { unzipBounded } from "./bounded_unzip";
import { compactTitle } from "./import_paths";
import { fallbackTitle, type ImportedDocument } from "./text_import";
import { childElements, firstChild, parseXml, XmlSyntaxError, type XmlElement } from "./xml_tree";

export class DocxReadError extends Error {}

const parts = {
  document: "word/document.xml",
  styles: "word/styles.xml",
  footnotes: "word/footnotes.xml",
  endnotes: "word/endnotes.xml",
  comments: "word/comments.xml",
  relations: "word/_rels/document.xml.rels",
};
const wantedParts = new Set(Object.values(parts));
const keepSpace = new Set(["t"]);

/** Word's on/off properties: present means on, unless its value says otherwise. */
function isOn(property: XmlElement | undefined): boolean {
  if (!property) return false;
  const value = property.attrs.val;
  return value === undefined || !["0", "false", "off", "none"].includes(value.toLowerCase());
}

const headingWords = /(?:heading|titolo|titre|überschrift|encabezado)\s*([1-6])/i;

/** Outline levels 0 to 8 are heading levels; 9 is Word's "body text". */
function outlineHeading(properties: XmlElement | undefined): number | null {
  const value = Number(firstChild(properties, "outlineLvl")?.attrs.val);
  return Number.isInteger(value) && value >= 0 && value <= 8 ? Math.min(6, value + 1) : null;
}

function headingStyles(styles: XmlElement | undefined): Map<string, number> {
  const levels = new Map<string, number>();
  for (const style of styles ? childElements(styles, "style") : []) {
    const id = style.attrs.styleId;
    if (style.attrs.type !== "paragraph" || !id) continue;
    const named = headingWords.exec(`${id} ${firstChild(style, "name")?.attrs.val ?? ""}`);
    const level = named ? Number(named[1]) : outlineHeading(firstChild(style, "pPr"));
    if (level) levels.set(id, level);
  }
  return levels;
}

function noteText(note: XmlElement): string {
  let text = "";
  const visit = (element: XmlElement) => {
    for (const child of element.children) {
      if (typeof child === "string") continue;
      if (child.name === "t") text += child.children.filter((c) => typeof c === "string").join("");
      else if (child.name === "tab") text += "\t";
      else if (child.name === "br") text += "\n";
      else if (child.name === "p" && text) {
        text += "\n";
        visit(child);
      } else if (child.name !== "del" && child.name !== "moveFrom") visit(child);
    }
  };
  visit(note);
  return text
    .replace(/[ \t]+\n/g, "\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}

type NoteKind = "footnote" | "endnote" | "comment";

function readNotes(part: XmlElement | undefined, kind: NoteKind): Map<string, string> {
  const notes = new Map<string, string>();
  for (const note of part ? childElements(part, kind) : []) {
    const id = note.attrs.id;
    if (!id || id === "-1" || id === "0") continue;
    const body = noteText(note);
    if (!body) continue;
    notes.set(id, kind === "comment" && note.attrs.author ? `${note.attrs.author}: ${body}` : body);
  }
  return notes;
}

/** Only links a writer can follow safely: a "javascript:" target in a file is never kept. */
function safeHref(target: string | undefined): string | null {
  if (!target) return null;
  return /^(https?:|mailto:)/i.test(target.trim()) ? target.trim() : null;
}

function linkTargets(relations: XmlElement | undefined): Map<string, string> {
  const targets = new Map<string, string>();
  for (const relation of relations ? childElements(relations, "Relationship") : []) {
    const href = /\/hyperlink$/.test(relation.attrs.Type ?? "") ? safeHref(relation.attrs.Target) : null;
    if (relation.attrs.Id && href) targets.set(relation.attrs.Id, href);
  }
  return targets;
}

/** Containers whose runs are shown as ordinary text of the paragraph. */
const transparent = new Set(["ins", "moveTo", "smartTag", "sdt", "sdtContent", "fldSimple", "customXml", "bdo", "dir"]);
const referenceKinds: Record<string, NoteKind> = {
  footnoteReference: "footnote",
  endnoteReference: "endnote",
  commentReference: "comment",
};

interface Reader {
  headings: Map<string, number>;
  notes: Record<NoteKind, Map<string, string>>;
  labels: Record<NoteKind, Map<string, string>>;
  links: Map<string, string>;
}

function runMarks(properties: XmlElement | undefined, href: string | null): ContentMark[] {
  const marks: ContentMark[] = [];
  if (href) marks.push({ type: "link", attrs: { href, target: "_blank", rel: "noopener noreferrer nofollow", class: null, title: null } });
  if (isOn(firstChild(properties, "b"))) marks.push({ type: "bold" });
  if (isOn(firstChild(properties, "i"))) marks.push({ type: "italic" });
  if (isOn(firstChild(properties, "strike")) || isOn(firstChild(properties, "dstrike"))) marks.push({ type: "strike" });
  if (isOn(firstChild(properties, "u"))) marks.push({ type: "underline" });
  return marks;
}

const sameMarks = (a: ContentMark[] | undefined, b: ContentMark[]) => JSON.stringify(a ?? []) === JSON.stringify(b);

class ParagraphBuilder {
  inline: ContentNode[] = [];
  pageBreak = false;

  text(text: string, marks: ContentMark[]) {
    if (!text) return;
    const last = this.inline[this.inline.length - 1];
    if (last?.type === "text" && sameMarks(last.marks, marks)) last.text += text;
    else this.inline.push(marks.length ? { type: "text", text, marks } : { type: "text", text });
  }

  plain(): string {
    return this.inline.map((node) => node.text ?? "").join("");
  }
}

function readRun(run: XmlElement, href: string | null, reader: Reader, out: ParagraphBuilder) {
  const marks = runMarks(firstChild(run, "rPr"), href);
  for (const child of run.children) {
    if (typeof child === "string") continue;
    switch (child.name) {
      case "t":
        out.text(child.children.filter((c) => typeof c === "string").join(""), marks);
        break;
      case "tab":
        out.text("\t", marks);
        break;
      case "noBreakHyphen":
        out.text("-", marks);
        break;
      case "br":
        if (child.attrs.type === "page") out.pageBreak = true;
        else out.inline.push({ type: "hardBreak" });
        break;
      case "cr":
        out.inline.push({ type: "hardBreak" });
        break;
      default: {
        const kind = referenceKinds[child.name];
        if (kind) reference(kind, child.attrs.id, reader, out);
      }
    }
  }
}

function reference(kind: NoteKind, id: string | undefined, reader: Reader, out: ParagraphBuilder) {
  const body = id ? reader.notes[kind].get(id) : undefined;
  if (!id || !body) return;
  const labels = reader.labels[kind];
  let label = labels.get(id);
  if (!label) {
    label = kind === "comment" ? `C${labels.size + 1}` : String(labels.size + 1);
    labels.set(id, label);
  }
  out.inline.push({ type: "footnoteReference", attrs: { id: `docx-${kind}-${id}`, body, label } });
}

function readInline(container: XmlElement, href: string | null, reader: Reader, out: ParagraphBuilder) {
  for (const child of container.children) {
    if (typeof child === "string") continue;
    if (child.name === "r") readRun(child, href, reader, out);
    else if (child.name === "hyperlink") {
      const target = child.attrs.id ? (reader.links.get(child.attrs.id) ?? null) : null;
      readInline(child, target ?? href, reader, out);
    } else if (transparent.has(child.name)) readInline(child, href, reader, out);
  }
}

function readParagraph(paragraph: XmlElement, reader: Reader, blocks: ContentNode[]) {
  const out = new ParagraphBuilder();
  const properties = firstChild(paragraph, "pPr");
  readInline(paragraph, null, reader, out);
  const style = firstChild(properties, "pStyle")?.attrs.val;
  const level = out.plain().trim() ? (outlineHeading(properties) ?? (style ? reader.headings.get(style) : undefined)) : undefined;
  const content = out.inline.length ? { content: out.inline } : {};
  blocks.push(level ? { type: "heading", attrs: { level }, ...content } : { type: "paragraph", ...content });
  if (out.pageBreak) blocks.push({ type: "pageBreak", attrs: { kind: "page" } });
  if (firstChild(properties, "sectPr")) blocks.push({ type: "pageBreak", attrs: { kind: "section" } });
}

/** Tables and content controls hold paragraphs too; their text is the writer's as much as any. */
function readBlocks(container: XmlElement, reader: Reader, blocks: ContentNode[]) {
  for (const child of container.children) {
    if (typeof child === "string") continue;
    if (child.name === "p") readParagraph(child, reader, blocks);
    else if (["tbl", "tr", "tc", "sdt", "sdtContent", "customXml", "ins", "moveTo"].includes(child.name)) readBlocks(child, reader, blocks);
  }
}

function blockPlainText(node: ContentNode): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "hardBreak") return "\n";
  return (node.content ?? []).map(blockPlainText).join("");
}

/** Blocks a blank line apart; footnote bodies go to the appendix every stored text carries. */
function plainText(blocks: ContentNode[]): string {
  return blocks
    .map((node) =>
      blockPlainText(node)
        .replace(/[ \t]+\n/g, "\n")
        .trim(),
    )
    .filter(Boolean)
    .join("\n\n");
}

export function importDocx(name: string, bytes: Uint8Array): ImportedDocument {
  let files: Record<string, Uint8Array>;
  try {
    files = unzipBounded(bytes, (path) => wantedParts.has(path));
  } catch (error) {
    throw new DocxReadError(error instanceof Error ? error.message : "The DOCX file could not be opened.");
  }
  if (!files[parts.document]) throw new DocxReadError("This DOCX file does not contain a document body.");
  const parse = (path: string): XmlElement | undefined => {
    if (!files[path]) return undefined;
    try {
      return parseXml(strFromU8(files[path]), keepSpace);
    } catch (error) {
      if (error instanceof XmlSyntaxError || error instanceof RangeError) {
        throw new DocxReadError(`The DOCX XML could not be parsed: ${path} in "${name}" (${error.message}).`);
      }
      throw error;
    }
  };
  const document = parse(parts.document)!;
  const reader: Reader = {
    headings: headingStyles(parse(parts.styles)),
    notes: {
      footnote: readNotes(parse(parts.footnotes), "footnote"),
      endnote: readNotes(parse(parts.endnotes), "endnote"),
      comment: readNotes(parse(parts.comments), "comment"),
    },
    labels: { footnote: new Map(), endnote: new Map(), comment: new Map() },
    links: linkTargets(parse(parts.relations)),
  };
  const body = firstChild(document, "body");
  if (!body) throw new DocxReadError("This DOCX file does not contain readable paragraphs.");
  const blocks: ContentNode[] = [];
  readBlocks(body, reader, blocks);
  const tree: ContentNode = { type: "doc", content: blocks.length ? blocks : [{ type: "paragraph" }] };
  const titled = blocks.find((node) => node.type !== "pageBreak" && node.type !== "horizontalRule" && blockPlainText(node).trim());
  return {
    title: (titled && compactTitle(blockPlainText(titled))) || fallbackTitle(name, /\.docx$/i),
    contentJson: tree,
    contentText: appendFootnotesText(tree, plainText(blocks)),
  };
}
