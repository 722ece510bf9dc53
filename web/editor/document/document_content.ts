// The stored document format: the rich-text tree ("contentJson") and its plain-text rendering
// ("contentText"). Pure functions only; the service, the outbox, the exports and the metrics all read
// documents through these rules, so they must not depend on an editor or a DOM.

export type ContentMark = { type: string; attrs?: Record<string, unknown> };

export type ContentNode = {
  type: string;
  attrs?: Record<string, unknown>;
  content?: ContentNode[];
  text?: string;
  marks?: ContentMark[];
};

export type Footnote = { id: string; label: string; body: string };

const INLINE_TYPES = new Set(["text", "hardBreak", "footnoteReference"]);

export function emptyDocument(): ContentNode {
  return { type: "doc", content: [{ type: "paragraph" }] };
}

export function isBlockNode(node: ContentNode): boolean {
  return !INLINE_TYPES.has(node.type);
}

export function clampHeadingLevel(level: unknown, fallback = 3): number {
  return typeof level === "number" && Number.isInteger(level) && level >= 1 && level <= 6 ? level : fallback;
}

/**
 * The children through `visit`: the same list when every child comes back as it was, so that a
 * walk over a long manuscript that changes nothing allocates nothing.
 */
function mapChanged(children: ContentNode[], visit: (node: ContentNode) => ContentNode): ContentNode[] {
  let mapped: ContentNode[] | null = null;
  for (let i = 0; i < children.length; i += 1) {
    const child = visit(children[i]);
    if (mapped) mapped.push(child);
    else if (child !== children[i]) mapped = [...children.slice(0, i), child];
  }
  return mapped ?? children;
}

export function normalizeHeadingLevels(
  tree: ContentNode,
  options: { markdownLevels?: number[]; fallbackLevel?: number } = {},
): ContentNode {
  const levels = options.markdownLevels ?? [];
  const fallback = options.fallbackLevel ?? 3;
  let index = 0;
  const visit = (node: ContentNode): ContentNode => {
    let result = node;
    if (node.type === "heading") {
      const fromMarkdown = levels[index];
      index += 1;
      const level = fromMarkdown !== undefined ? fromMarkdown : clampHeadingLevel(node.attrs?.level, fallback);
      if (node.attrs?.level !== level) result = { ...node, attrs: { ...node.attrs, level } };
    }
    if (node.content) {
      const content = mapChanged(node.content, visit);
      if (content !== node.content) result = { ...result, content };
    }
    return result;
  };
  return visit(tree);
}

export function parseDocumentJson(contentJson: string | null | undefined): ContentNode {
  if (!contentJson) return emptyDocument();
  let parsed: unknown;
  try {
    parsed = JSON.parse(contentJson);
  } catch {
    return emptyDocument();
  }
  // A stored text that is valid JSON but no tree (a number, a list, a bare string) would crash the
  // editor's schema; it reads as an empty document like any other unreadable content.
  if (!parsed || typeof parsed !== "object" || (parsed as ContentNode).type !== "doc") return emptyDocument();
  return normalizeHeadingLevels(parsed as ContentNode);
}

export const HEADING_LINE = /^\s{0,3}(#{1,6})\s+\S/;

/** Markdown heading levels in order, leaving fenced code out (a "# comment" there is code, not a heading). */
export function headingLevelsFromMarkdown(markdown: string): number[] {
  const levels: number[] = [];
  forEachLineOutsideFences(markdown.replace(/\r\n?/g, "\n"), (line) => {
    const match = HEADING_LINE.exec(line);
    if (match) levels.push(match[1].length);
  });
  return levels;
}

// A run of backticks followed by another backtick on its line is code in the text, not a fence.
const FENCE_OPEN = /^[ \t]*(?:>[ \t]?)*[ \t]*(`{3,}(?=[^`]*$)|~{3,})/;
const FENCE_CLOSE = /^[ \t]*(?:>[ \t]?)*[ \t]*(`{3,}|~{3,})[ \t]*$/;

/**
 * Calls `visit` for every line that is not part of a fenced code block. A fence closes only with a
 * run of the same character at least as long as the one that opened it, as Markdown reads it.
 */
export function forEachLineOutsideFences(markdown: string, visit: (line: string, index: number) => void): void {
  const lines = markdown.split("\n");
  let fence: string | null = null;
  lines.forEach((line, index) => {
    if (fence) {
      const close = FENCE_CLOSE.exec(line);
      if (close && close[1][0] === fence[0] && close[1].length >= fence.length) fence = null;
      return;
    }
    const opener = FENCE_OPEN.exec(line);
    if (opener) {
      fence = opener[1];
      return;
    }
    visit(line, index);
  });
}

/** Lines of a Markdown text with, for each, whether it belongs to fenced code. */
export type MarkdownLines = { lines: string[]; fenced: boolean[] };

export function splitMarkdownLines(markdown: string): MarkdownLines {
  const lines = markdown.split("\n");
  return { lines, fenced: fencedLineFlags(lines) };
}

/** Marks every line index that lies inside (or is a delimiter of) a fenced code block. */
export function fencedLineFlags(lines: string[]): boolean[] {
  const flags = lines.map(() => true);
  forEachLineOutsideFences(lines.join("\n"), (_line, index) => {
    flags[index] = false;
  });
  return flags;
}

function forEachNode(node: ContentNode, visit: (node: ContentNode) => void): void {
  visit(node);
  node.content?.forEach((child) => forEachNode(child, visit));
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === "string" && value.length > 0;
}

export function isFootnote(node: ContentNode): boolean {
  return node.type === "footnoteReference" && nonEmptyText(node.attrs?.id) && nonEmptyText(node.attrs?.body);
}

export function collectFootnotes(tree: ContentNode): Footnote[] {
  const footnotes: Footnote[] = [];
  const seen = new Set<string>();
  forEachNode(tree, (node) => {
    if (!isFootnote(node)) return;
    const id = node.attrs!.id as string;
    if (seen.has(id)) return;
    seen.add(id);
    const label = nonEmptyText(node.attrs!.label) ? (node.attrs!.label as string) : String(footnotes.length + 1);
    footnotes.push({ id, label, body: node.attrs!.body as string });
  });
  return footnotes;
}

/**
 * The plain text and the length of its part before any trailing whitespace. The text is built in
 * place and never re-read: this runs on every autosave of a whole manuscript.
 */
function plainTextWithEnd(tree: ContentNode): { text: string; contentEnd: number } {
  let out = "";
  let contentEnd = 0;
  const append = (piece: string) => {
    const at = out.length;
    out += piece;
    for (let i = piece.length - 1; i >= 0; i -= 1) {
      const c = piece.charCodeAt(i);
      // Printable ASCII is never whitespace; only other characters need the full test.
      if ((c > 32 && c < 127) || (c !== 32 && !/\s/.test(piece[i]))) {
        contentEnd = at + i + 1;
        break;
      }
    }
  };
  const visit = (node: ContentNode, isFirstTopLevel: boolean): void => {
    const type = node.type;
    if (type === "text") {
      append(node.text ?? "");
      return;
    }
    if (type === "hardBreak") {
      out += "\n";
      return;
    }
    if (type === "footnoteReference") return;
    if (!isFirstTopLevel) out += "\n\n";
    const content = node.content;
    if (content) for (let i = 0; i < content.length; i += 1) visit(content[i], false);
  };
  const top = tree.content ?? [];
  for (let i = 0; i < top.length; i += 1) visit(top[i], i === 0);
  return { text: out, contentEnd };
}

export function documentPlainText(tree: ContentNode): string {
  return plainTextWithEnd(tree).text;
}

function withAppendix(body: string, footnotes: Footnote[]): string {
  const items = [body, "Footnotes:", ...footnotes.map((note, i) => `[${i + 1}] ${note.body}`)];
  return items.filter((item) => item.length > 0).join("\n\n");
}

export function appendFootnotesText(tree: ContentNode, text: string): string {
  const footnotes = collectFootnotes(tree);
  return footnotes.length === 0 ? text : withAppendix(text.trimEnd(), footnotes);
}

/** The "contentText" that always travels with a tree. */
export function documentContentText(tree: ContentNode): string {
  const { text, contentEnd } = plainTextWithEnd(tree);
  const footnotes = collectFootnotes(tree);
  if (footnotes.length === 0) return text;
  return withAppendix(contentEnd === text.length ? text : text.slice(0, contentEnd), footnotes);
}

export function readFootnoteBodies(contentText: string | null | undefined): string[] {
  if (!contentText) return [];
  const start = contentText.indexOf("\n\nFootnotes:");
  if (start < 0) return [];
  const bodies: string[] = [];
  for (const line of contentText.slice(start).split("\n")) {
    const match = /^\[(\d+)\]\s+(.+)$/.exec(line);
    if (match) bodies.push(match[2].trim());
  }
  return bodies;
}

export function repairFootnotes(tree: ContentNode, contentText: string | null | undefined): ContentNode {
  const bodies = readFootnoteBodies(contentText);
  let ordinal = 0;
  const visit = (node: ContentNode): ContentNode => {
    let result = node;
    if (node.type === "footnoteReference") {
      const attrs = node.attrs ?? {};
      const repaired = {
        ...attrs,
        id: nonEmptyText(attrs.id) ? attrs.id : `fallback-${ordinal + 1}`,
        body: nonEmptyText(attrs.body) ? attrs.body : (bodies[ordinal] ?? ""),
        label: nonEmptyText(attrs.label) ? attrs.label : String(ordinal + 1),
      };
      ordinal += 1;
      if (repaired.id !== attrs.id || repaired.body !== attrs.body || repaired.label !== attrs.label) {
        result = { ...node, attrs: repaired };
      }
    }
    if (node.content) {
      const content = mapChanged(node.content, visit);
      if (content !== node.content) result = { ...result, content };
    }
    return result;
  };
  return visit(tree);
}

/** Reads stored content the way the editor loads it. */
export function readStoredContent(contentJson: string | null | undefined, contentText: string | null | undefined): ContentNode {
  return repairFootnotes(parseDocumentJson(contentJson), contentText);
}

/**
 * The first top-level blocks of stored content, read from the start of its text: at least `length`
 * characters of it where it has that many, read as `readStoredContent` reads the whole (heading
 * levels and footnotes are set in order, so the first blocks come out as they do in the whole).
 * `continues` tells whether blocks were left out. Null where the text is not a document whose
 * blocks can be told apart from its start; the whole is then read.
 */
export function readStoredContentStart(
  contentJson: string | null | undefined,
  contentText: string | null | undefined,
  length: number,
): { tree: ContentNode; continues: boolean } | null {
  const cut = contentJson ? firstBlocksEnd(contentJson, length) : null;
  if (cut === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(`${contentJson!.slice(0, cut)}]}`);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== "object" || (parsed as ContentNode).type !== "doc") return null;
  return { tree: repairFootnotes(normalizeHeadingLevels(parsed as ContentNode), contentText), continues: true };
}

/**
 * Where the top-level blocks that reach `length` characters into a document's JSON text end, when
 * the text has blocks past them: the top object's "content" list, with the keys before it kept.
 */
function firstBlocksEnd(json: string, length: number): number | null {
  let depth = 0;
  let list = -1;
  let expectList = false;
  for (let at = 0; at < json.length; at += 1) {
    const c = json[at];
    if (c === '"') {
      // A string ends at the next quote not escaped by an odd run of backslashes.
      let end = json.indexOf('"', at + 1);
      while (end > 0) {
        let slashes = 0;
        while (json[end - 1 - slashes] === "\\") slashes += 1;
        if (slashes % 2 === 0) break;
        end = json.indexOf('"', end + 1);
      }
      if (end < 0) return null;
      if (depth === 1 && list < 0 && json.slice(at, end + 1) === '"content"') expectList = true;
      at = end;
      continue;
    }
    if (c === "{" || c === "[") {
      depth += 1;
      if (depth === 2 && expectList) {
        if (c !== "[") return null;
        list = at;
      }
      continue;
    }
    if (c === "}" || c === "]") {
      depth -= 1;
      if (depth < 2 && list >= 0) return null;
      // A block of the list ends here: enough of them, and another one follows.
      if (depth === 2 && list >= 0 && at - list >= length) {
        let next = at + 1;
        while (json[next] === " " || json[next] === "\n" || json[next] === "\r" || json[next] === "\t") next += 1;
        return json[next] === "," ? at + 1 : null;
      }
      continue;
    }
    if (c === ":" || c === " " || c === "\n" || c === "\r" || c === "\t") continue;
    // Any other key or value at the top ends the wait for the list.
    if (depth === 1 && c === ",") expectList = false;
  }
  return null;
}

export function newFootnoteId(): string {
  const crypto = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (crypto?.randomUUID) return crypto.randomUUID();
  const random = Math.random().toString(36).slice(2, 8).padEnd(6, "0");
  return `fn-${Date.now()}-${random}`;
}
