// A small, strict XML reader for the parts of a Word file. It runs in the page's worker and in
// tests where no DOM parser exists, and it expands nothing but the five named entities and
// character references, so an entity declaration in a hostile file can never grow or reach out.

export interface XmlElement {
  /** Local name: "w:p" and "p" are the same element to a reader of Word files. */
  name: string;
  attrs: Record<string, string>;
  children: XmlChild[];
}
export type XmlChild = XmlElement | string;

export class XmlSyntaxError extends Error {}

const named: Record<string, string> = { lt: "<", gt: ">", amp: "&", quot: '"', apos: "'" };

function decodeEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&([^;&\s]*);?/g, (whole, body: string) => {
    if (!whole.endsWith(";")) throw new XmlSyntaxError("bare ampersand");
    if (body in named) return named[body];
    const code = body.startsWith("#x") ? parseInt(body.slice(2), 16) : body.startsWith("#") ? parseInt(body.slice(1), 10) : NaN;
    if (!Number.isFinite(code) || code < 0 || code > 0x10ffff) throw new XmlSyntaxError(`unknown entity &${body};`);
    return String.fromCodePoint(code);
  });
}

const localName = (qualified: string) => qualified.slice(qualified.indexOf(":") + 1);
const attribute = /([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

function parseTag(body: string): { name: string; attrs: Record<string, string> } {
  const nameEnd = body.search(/[\s/]|$/);
  const name = body.slice(0, nameEnd);
  if (!name) throw new XmlSyntaxError("element without a name");
  const attrs: Record<string, string> = {};
  const rest = body.slice(nameEnd);
  let consumed = 0;
  attribute.lastIndex = 0;
  for (let match = attribute.exec(rest); match; match = attribute.exec(rest)) {
    if (rest.slice(consumed, match.index).trim()) throw new XmlSyntaxError(`stray text in <${name}>`);
    attrs[localName(match[1])] = decodeEntities(match[2] ?? match[3]);
    consumed = match.index + match[0].length;
  }
  if (rest.slice(consumed).trim()) throw new XmlSyntaxError(`stray text in <${name}>`);
  return { name: localName(name), attrs };
}

/** Where the tag that opens at `from` ends; a ">" inside a quoted value does not end it. */
function tagEnd(text: string, from: number): number {
  for (let i = from; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c === 62) return i;
    if (c === 34 || c === 39) {
      i = text.indexOf(text[i], i + 1);
      if (i < 0) break;
    }
  }
  throw new XmlSyntaxError("unclosed tag");
}

/**
 * Text that is only white space between elements is layout and is dropped, except inside the
 * elements named in `keepSpaceIn` (a Word text run of one space is a real space).
 */
export function parseXml(text: string, keepSpaceIn: ReadonlySet<string> = new Set()): XmlElement {
  const root: XmlElement = { name: "", attrs: {}, children: [] };
  const stack: XmlElement[] = [root];
  let pos = 0;
  while (pos < text.length) {
    const lt = text.indexOf("<", pos);
    const end = lt < 0 ? text.length : lt;
    if (end > pos) {
      const raw = text.slice(pos, end);
      const parent = stack[stack.length - 1];
      if (stack.length === 1) {
        if (raw.trim()) throw new XmlSyntaxError("text outside the root element");
      } else if (keepSpaceIn.has(parent.name) || raw.trim()) parent.children.push(decodeEntities(raw));
    }
    if (lt < 0) break;
    if (text.startsWith("<!--", lt)) pos = closeOf(text, "-->", lt);
    else if (text.startsWith("<![CDATA[", lt)) {
      const close = text.indexOf("]]>", lt);
      if (close < 0 || stack.length === 1) throw new XmlSyntaxError("bad CDATA section");
      stack[stack.length - 1].children.push(text.slice(lt + 9, close));
      pos = close + 3;
    } else if (text.startsWith("<?", lt)) pos = closeOf(text, "?>", lt);
    else if (text.startsWith("<!", lt)) pos = declarationEnd(text, lt);
    else if (text.startsWith("</", lt)) {
      const gt = tagEnd(text, lt);
      const name = localName(text.slice(lt + 2, gt).trim());
      const open = stack.pop();
      if (!open || stack.length === 0 || open.name !== name) throw new XmlSyntaxError(`unexpected </${name}>`);
      pos = gt + 1;
    } else {
      const gt = tagEnd(text, lt);
      const selfClosing = text.charCodeAt(gt - 1) === 47;
      const element: XmlElement = { ...parseTag(text.slice(lt + 1, selfClosing ? gt - 1 : gt)), children: [] };
      if (stack.length === 1 && root.children.length > 0) throw new XmlSyntaxError("more than one root element");
      stack[stack.length - 1].children.push(element);
      if (!selfClosing) stack.push(element);
      pos = gt + 1;
    }
  }
  if (stack.length !== 1) throw new XmlSyntaxError(`<${stack[stack.length - 1].name}> is not closed`);
  const top = root.children[0];
  if (!top || typeof top === "string") throw new XmlSyntaxError("no root element");
  return top;
}

function closeOf(text: string, marker: string, from: number): number {
  const close = text.indexOf(marker, from);
  if (close < 0) throw new XmlSyntaxError(`unclosed ${text.slice(from, from + 4)}`);
  return close + marker.length;
}

/** A DOCTYPE is skipped whole, internal subset included; nothing in it is applied. */
function declarationEnd(text: string, from: number): number {
  const bracket = text.indexOf("[", from);
  const gt = text.indexOf(">", from);
  if (gt < 0) throw new XmlSyntaxError("unclosed declaration");
  if (bracket < 0 || bracket > gt) return gt + 1;
  return closeOf(text, "]>", bracket);
}

export const childElements = (element: XmlElement, name?: string): XmlElement[] =>
  element.children.filter((child): child is XmlElement => typeof child !== "string" && (name === undefined || child.name === name));

export const firstChild = (element: XmlElement | undefined, name: string): XmlElement | undefined =>
  element?.children.find((child): child is XmlElement => typeof child !== "string" && child.name === name);

/** Every element of that name at any depth, in document order. */
export function descendants(element: XmlElement, name: string, out: XmlElement[] = []): XmlElement[] {
  for (const child of element.children) {
    if (typeof child === "string") continue;
    if (child.name === name) out.push(child);
    descendants(child, name, out);
  }
  return out;
}
