// Benchmark of the document conversions on a 200,000-word manuscript (and one whose paragraphs
// often open with numbers, quotation marks and other scripts), each against the rich-text
// library's own bare conversion of the same document (no extensions of ours), read warm (the
// editor that read the text before) and cold (a new editor each round), and of reading a
// 4-million-character text whose paragraphs start with numbers (verses, numbered lines), which
// once took time that grew with the square of its size.
// Run: source scripts/env.sh && npx tsx bench/content_bench.ts

import { JSDOM } from "jsdom";

const dom = new JSDOM("<!doctype html><html><body></body></html>");
const globals = globalThis as Record<string, unknown>;
for (const name of [
  "window",
  "document",
  "Node",
  "HTMLElement",
  "Element",
  "DOMParser",
  "MutationObserver",
  "getComputedStyle",
  "navigator",
]) {
  if (!(name in globals) || name === "window" || name === "document") {
    const value = (dom.window as unknown as Record<string, unknown>)[name];
    Object.defineProperty(globalThis, name, { value: name === "window" ? dom.window : value, configurable: true, writable: true });
  }
}

const { Editor } = await import("@tiptap/core");
const { StarterKit } = await import("@tiptap/starter-kit");
const { Highlight } = await import("@tiptap/extension-highlight");
const { Subscript } = await import("@tiptap/extension-subscript");
const { Superscript } = await import("@tiptap/extension-superscript");
const { TextAlign } = await import("@tiptap/extension-text-align");
const { Markdown } = await import("@tiptap/markdown");
const { createHeadlessEditor } = await import("../web/editor/extensions/editor_extensions");
const { markdownToDocument } = await import("../web/editor/document/markdown_reader");
const { serializeDocumentMarkdown } = await import("../web/editor/document/markdown_writer");
const { documentContentText, documentPlainText } = await import("../web/editor/document/document_content");
type ContentNode = import("../web/editor/document/document_content").ContentNode;
const { generateManuscript } = await import("../tests/support/manuscript");

const { tree, notes, words } = generateManuscript();
const ours = createHeadlessEditor();
const bare = bareEditor();
ours.commands.setContent(tree, { emitUpdate: false });
const loaded = ours.getJSON();
// The bare schema has no footnotes or breaks: the same document with breaks as rules, notes left out.
const withoutOwnNodes = (node: ContentNode): ContentNode[] => {
  if (node.type === "footnoteReference") return [];
  if (node.type === "pageBreak") return [{ type: "horizontalRule" }];
  return [{ ...node, ...(node.content ? { content: node.content.flatMap(withoutOwnNodes) } : {}) }];
};
bare.commands.setContent(withoutOwnNodes(loaded)[0], { emitUpdate: false });

// The fastest of several rounds, ours and the bare conversion taking turns: the machine is shared,
// and slower rounds measure the neighbours more than the code.
function measurePair(ours: () => unknown, bare: () => unknown, rounds = 9): [number, number] {
  ours();
  bare();
  const best = [Infinity, Infinity];
  for (let i = 0; i < rounds; i += 1) {
    [ours, bare].forEach((run, side) => {
      const start = performance.now();
      run();
      best[side] = Math.min(best[side], performance.now() - start);
    });
  }
  return [best[0], best[1]];
}

// A reading takes again the tokens of the text the same parser read last; reading another text
// first makes each round read the whole text, as a first reading does.
function freshReading(markdown: string): () => unknown {
  return () => {
    markdownToDocument("Another text.", ours);
    return markdownToDocument(markdown, ours);
  };
}

function bareReading(markdown: string): () => unknown {
  return () => {
    bare.commands.setContent(bare.markdown!.parse(markdown), { emitUpdate: false });
    return bare.getJSON();
  };
}

/** Paragraphs that start with numbers: chapter and verse, and every fifth a numbered item. */
function numberedText(characters: number): string {
  const words = "and the word went on through the land in those days as it was written before".split(" ");
  const paragraphs: string[] = [];
  let length = 0;
  for (let i = 0; length < characters; i += 1) {
    const text = Array.from({ length: 12 + (i % 9) }, (_, j) => words[(i * 7 + j * 3) % words.length]).join(" ");
    const paragraph = i % 5 === 4 ? `${i + 1}. ${text}.` : `${Math.floor(i / 30) + 1}:${(i % 30) + 1} ${text}.`;
    paragraphs.push(paragraph);
    length += paragraph.length + 2;
  }
  return paragraphs.join("\n\n");
}

// Texts of 1 MB made to be hard to read: every list item a line, every character a possible start
// of a link or a tag, inline syntax of every kind run together. The bare library's tokenizers of
// underline and highlight search the rest of the paragraph at every piece of text, so its side
// takes minutes on some of them and is measured once, on request.
function adversarialTexts(size = 1_000_000): [string, string][] {
  const fill = (unit: string) => unit.repeat(Math.ceil(size / unit.length)).slice(0, size);
  const words = "alpha bravo charlie delta echo foxtrot golf hotel".split(" ");
  const syntax = ["*", "**", "_", "`", "[", "](u) ", "<u>", "</u>", "~~", "==", "<", "\\", " "];
  let mixed = "";
  for (let i = 0; mixed.length < size; i += 1) {
    mixed += syntax[(i * 7) % syntax.length] + words[i % words.length];
    if (i % 40 === 39) mixed += "\n\n";
  }
  let items = "";
  for (let i = 0; items.length < size; i += 1) items += `- item ${words[i % words.length]} ${i}\n`;
  return [
    ["one-line list items", items],
    ["links", fill("[alpha](http://x.org/a) ")],
    ['"<"', fill("<")],
    ['"["', fill("[")],
    ["mixed inline syntax", mixed],
  ];
}

function measure(run: () => unknown, rounds = 9): number {
  return measurePair(run, () => undefined, rounds)[0];
}

// A text built by appending is only materialised when first read; every text here is sent, so both
// sides are measured with that first read included.
const flat = (text: string) => text.charCodeAt(0) + text.length;

const ourMarkdown = serializeDocumentMarkdown(loaded, notes);
const bareMarkdown = bare.markdown!.serialize(bare.getJSON());
const numbered = numberedText(4_000_000);
const opened = generateManuscript({ openings: true });
const bareHard = process.env.BENCH_BARE_HARD === "1";

function measureOurs(ours: () => unknown, bare: () => unknown): [number, number] {
  const [ourMs] = measurePair(ours, () => undefined, 5);
  if (!bareHard) return [ourMs, Number.NaN];
  const start = performance.now();
  bare();
  return [ourMs, performance.now() - start];
}
const openedMarkdown = serializeDocumentMarkdown(opened.tree, opened.notes);

// The rich-text library with the schema's marks and nodes and its own Markdown, none of ours.
function bareEditor() {
  return new Editor({
    element: null,
    extensions: [
      StarterKit.configure({ undoRedo: false }),
      Highlight,
      Subscript,
      Superscript,
      TextAlign.configure({ types: ["heading", "paragraph"] }),
      Markdown,
    ],
  });
}

// Cold: what a reading costs in an editor that has read nothing yet, the set-up included.
function coldReading(markdown: string): () => unknown {
  return () => {
    const editor = createHeadlessEditor();
    try {
      return markdownToDocument(markdown, editor);
    } finally {
      editor.destroy();
    }
  };
}

function coldBareReading(markdown: string): () => unknown {
  return () => {
    const editor = bareEditor();
    try {
      editor.commands.setContent(editor.markdown!.parse(markdown), { emitUpdate: false });
      return editor.getJSON();
    } finally {
      editor.destroy();
    }
  };
}

const rows: [string, number, number][] = [
  [
    "serializeDocumentMarkdown (with 100 notes)",
    ...measurePair(
      () => serializeDocumentMarkdown(loaded, notes),
      () => bare.markdown!.serialize(bare.getJSON()),
    ),
  ],
  ["markdownToDocument (parse, load, contentText)", ...measurePair(freshReading(ourMarkdown), bareReading(bareMarkdown), 5)],
  ["markdownToDocument, cold", ...measurePair(coldReading(ourMarkdown), coldBareReading(bareMarkdown), 5)],
  // The bare library takes seconds to minutes on the varied openings (its list tokenizer); its side
  // runs only when asked for (BENCH_BARE_HARD=1).
  ["markdownToDocument, varied openings", ...measureOurs(freshReading(openedMarkdown), bareReading(openedMarkdown))],
  ["markdownToDocument, varied openings, cold", ...measureOurs(coldReading(openedMarkdown), coldBareReading(openedMarkdown))],
  [
    `markdownToDocument, ${(numbered.length / 1e6).toFixed(1)} M chars of numbered paragraphs`,
    ...measurePair(freshReading(numbered), bareReading(numbered), 3),
  ],
  [
    "documentPlainText",
    ...measurePair(
      () => flat(documentPlainText(loaded)),
      () => flat(bare.state.doc.textBetween(0, bare.state.doc.content.size, "\n\n")),
    ),
  ],
  [
    "documentContentText (plain text + appendix)",
    ...measurePair(
      () => flat(documentContentText(loaded)),
      () => flat(bare.getText({ blockSeparator: "\n\n" })),
    ),
  ],
];

// The bare side of these takes minutes, so it runs only when asked for (BENCH_BARE_HARD=1).
for (const [name, text] of adversarialTexts()) {
  const [ourMs] = measurePair(freshReading(text), () => undefined, 3);
  const start = performance.now();
  if (bareHard) bareReading(text)();
  rows.push([`markdownToDocument, 1 MB of ${name}`, ourMs, bareHard ? performance.now() - start : Number.NaN]);
}

ours.commands.setContent(loaded, { emitUpdate: false });
const autosave = measure(() => {
  const contentJson = ours.getJSON();
  const contentText = documentContentText(contentJson);
  return JSON.stringify({ contentJson, contentText });
});

console.log(`manuscript: ${words} words, ${ourMarkdown.length} Markdown characters, ${notes.length} notes`);
for (const [name, ourMs, bareMs] of rows) {
  console.log(
    `${name.padEnd(48)} ${ourMs.toFixed(1).padStart(8)} ms   bare ${bareMs.toFixed(1).padStart(8)} ms   ratio ${(ourMs / bareMs).toFixed(2)}`,
  );
}
console.log(`${"autosave serialisation (getJSON + contentText + JSON)".padEnd(48)} ${autosave.toFixed(1).padStart(8)} ms`);
ours.destroy();
bare.destroy();
