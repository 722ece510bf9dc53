// Word files built in tests: the body XML is given, the rest of the package is filled in, so a
// fixture shows only the markup it is about.

import { strToU8, zipSync, type Zippable } from "fflate";

const ns =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';

export interface DocxParts {
  body: string;
  styles?: string;
  footnotes?: string;
  endnotes?: string;
  comments?: string;
  /** Hyperlink targets by relationship id. */
  links?: Record<string, string>;
  /** Extra or replacing package entries, as written. */
  raw?: Record<string, string | Uint8Array>;
}

const xml = (root: string, inner: string) =>
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:${root} ${ns}>${inner}</w:${root}>`;

export function docxBytes(parts: DocxParts): Uint8Array {
  const files: Zippable = {
    "[Content_Types].xml": strToU8('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    "word/document.xml": strToU8(xml("document", `<w:body>${parts.body}</w:body>`)),
  };
  if (parts.styles) files["word/styles.xml"] = strToU8(xml("styles", parts.styles));
  if (parts.footnotes) files["word/footnotes.xml"] = strToU8(xml("footnotes", parts.footnotes));
  if (parts.endnotes) files["word/endnotes.xml"] = strToU8(xml("endnotes", parts.endnotes));
  if (parts.comments) files["word/comments.xml"] = strToU8(xml("comments", parts.comments));
  if (parts.links) {
    const relations = Object.entries(parts.links)
      .map(
        ([id, target]) =>
          `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="${target}" TargetMode="External"/>`,
      )
      .join("");
    files["word/_rels/document.xml.rels"] = strToU8(
      `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${relations}</Relationships>`,
    );
  }
  for (const [name, value] of Object.entries(parts.raw ?? {})) files[name] = typeof value === "string" ? strToU8(value) : value;
  return zipSync(files);
}

/** A run of text, with run properties when given ("<w:b/>"). */
export const run = (text: string, properties = "") =>
  `<w:r>${properties ? `<w:rPr>${properties}</w:rPr>` : ""}<w:t xml:space="preserve">${text}</w:t></w:r>`;
export const para = (inner: string, properties = "") => `<w:p>${properties ? `<w:pPr>${properties}</w:pPr>` : ""}${inner}</w:p>`;
