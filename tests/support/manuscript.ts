// A deterministic long manuscript for benchmarks and load tests: chapters with headings,
// paragraphs with marks and links, lists, quotations, footnotes, page and section breaks, and
// notes quoting passages of the text. Importable; it has no side effects.

import type { ContentMark, ContentNode } from "../../web/editor/document/document_content";
import type { NoteComment } from "../../web/editor/document/note_comments";
import type { Manuscript as PrintManuscript } from "../../web/export/print_html";
import { seededFraction } from "./random";

export type ManuscriptOptions = {
  words?: number;
  footnotes?: number;
  breaks?: number;
  notes?: number;
  seed?: number;
  /** Every fourth paragraph opens with a number, a quotation mark or a word in another script. */
  openings?: boolean;
};
export type Manuscript = { tree: ContentNode; notes: NoteComment[]; words: number };

// Openings that a Markdown writer must escape or a reader may take for syntax.
const OPENINGS = ["12. ", "3) ", "1:4 ", "2024. ", "“", '"', "«", "‘", "Ελένη ", "Светлана ", "東京で ", "איתן "];

const VOCABULARY = (
  "the a of and to in was he she it that his her with as had for on at by not but from they which " +
  "lantern harbour winter letter river silence morning window garden memory stranger promise shadow " +
  "quietly never always almost suddenly carefully remembered whispered walked waited listened answered " +
  "old small bright cold distant familiar heavy narrow empty golden restless ordinary hidden"
).split(" ");

export function generateManuscript(options: ManuscriptOptions = {}): Manuscript {
  const target = options.words ?? 200_000;
  const footnoteCount = options.footnotes ?? 300;
  const breakCount = options.breaks ?? 60;
  const noteCount = options.notes ?? 100;
  const next = seededFraction(options.seed ?? 1);
  const pick = <T>(list: T[]) => list[Math.floor(next() * list.length)];
  let words = 0;

  const sentence = () => {
    const length = 8 + Math.floor(next() * 13);
    const parts = Array.from({ length }, () => pick(VOCABULARY));
    parts[0] = parts[0][0].toUpperCase() + parts[0].slice(1);
    words += length;
    return `${parts.join(" ")}${pick([".", ".", ".", "?", "!", ";"])}`;
  };
  const marks: ContentMark[][] = [
    [{ type: "bold" }],
    [{ type: "italic" }],
    [{ type: "bold" }, { type: "italic" }],
    [{ type: "strike" }],
    [{ type: "underline" }],
    [{ type: "highlight" }],
    [{ type: "superscript" }],
    [{ type: "code" }],
    [
      {
        type: "link",
        attrs: {
          href: "https://example.org/notes_(draft)",
          target: "_blank",
          rel: "noopener noreferrer nofollow",
          class: null,
          title: null,
        },
      },
    ],
  ];

  // Footnotes, breaks and notes are spread evenly over the paragraphs.
  const paragraphTotal = Math.ceil(target / 70);
  const every = (count: number) => (count > 0 ? Math.max(1, Math.floor(paragraphTotal / count)) : Infinity);
  const footnoteEvery = every(footnoteCount);
  const breakEvery = every(breakCount);
  const noteEvery = every(noteCount);
  let footnotes = 0;
  let breaks = 0;
  const notes: NoteComment[] = [];
  let paragraphs = 0;

  const paragraph = (): ContentNode => {
    paragraphs += 1;
    const content: ContentNode[] = [];
    const count = 3 + Math.floor(next() * 4);
    for (let i = 0; i < count; i += 1) {
      const text = sentence();
      if (next() < 0.35) {
        const words = text.split(" ");
        const cut = 1 + Math.floor(next() * (words.length - 2));
        content.push({ type: "text", text: `${words.slice(0, cut).join(" ")} ` });
        content.push({ type: "text", text: words[cut], marks: pick(marks) });
        content.push({ type: "text", text: ` ${words.slice(cut + 1).join(" ")} ` });
      } else {
        content.push({ type: "text", text: `${text} ` });
      }
    }
    if (footnotes < footnoteCount && paragraphs % footnoteEvery === 0) {
      footnotes += 1;
      content.push({ type: "footnoteReference", attrs: { id: `fn-${footnotes}`, body: sentence(), label: String(footnotes) } });
    }
    const last = content[content.length - 1];
    if (last.type === "text" && !last.marks) last.text = last.text!.trimEnd();
    if (options.openings && paragraphs % 4 === 0 && content[0].type === "text" && !content[0].marks) {
      content[0].text = pick(OPENINGS) + content[0].text;
    }
    if (notes.length < noteCount && paragraphs % noteEvery === 0) {
      const plain = content.find((node) => node.type === "text" && !node.marks)?.text ?? "";
      notes.push({
        id: `note-${notes.length + 1}`,
        body: `Check this passage (${notes.length + 1}).`,
        quote: plain.split(" ").slice(0, 6).join(" "),
      });
    }
    return { type: "paragraph", attrs: { textAlign: null }, content: content.filter((node) => node.text !== "") };
  };

  const blocks: ContentNode[] = [];
  let chapter = 0;
  while (words < target) {
    chapter += 1;
    words += 2;
    blocks.push({ type: "heading", attrs: { textAlign: null, level: 1 }, content: [{ type: "text", text: `Chapter ${chapter}` }] });
    for (let section = 0; section < 4 && words < target; section += 1) {
      if (section > 0) {
        words += 3;
        blocks.push({
          type: "heading",
          attrs: { textAlign: null, level: 2 },
          content: [{ type: "text", text: `Part ${chapter}.${section}` }],
        });
      }
      for (let i = 0; i < 10 && words < target; i += 1) {
        const roll = next();
        if (roll < 0.05) {
          blocks.push({ type: "blockquote", content: [paragraph()] });
        } else if (roll < 0.09) {
          const ordered = next() < 0.5;
          const items = Array.from({ length: 3 }, () => ({ type: "listItem", content: [paragraph()] }));
          blocks.push(
            ordered ? { type: "orderedList", attrs: { start: 1, type: null }, content: items } : { type: "bulletList", content: items },
          );
        } else {
          blocks.push(paragraph());
        }
        if (breaks < breakCount && paragraphs % breakEvery === 0) {
          breaks += 1;
          blocks.push({ type: "pageBreak", attrs: { kind: breaks % 3 === 0 ? "section" : "page" } });
        }
      }
    }
  }
  blocks.push({ type: "paragraph", attrs: { textAlign: null } });
  return { tree: { type: "doc", content: blocks }, notes, words };
}

/** The manuscript as a project keeps it for printing: one document per chapter. */
export function manuscriptByChapter(tree: ContentNode): PrintManuscript {
  const documents: PrintManuscript["documents"] = [];
  let blocks: ContentNode[] = [];
  const flush = () => {
    if (blocks.length === 0) return;
    documents.push({
      id: `chapter-${documents.length + 1}`,
      contentJson: JSON.stringify({ type: "doc", content: blocks }),
      contentText: "",
    });
    blocks = [];
  };
  for (const block of tree.content ?? []) {
    if (block.type === "heading" && block.attrs?.level === 1) flush();
    blocks.push(block);
  }
  flush();
  return { projectName: "Benchmark", language: "en", documents };
}
