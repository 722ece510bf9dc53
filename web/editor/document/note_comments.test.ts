import { describe, expect, it } from "vitest";
import {
  embedNoteComments,
  escapeNoteBody,
  firstOccurrences,
  noteComment,
  rewriteNoteComment,
  stripNoteComments,
  type NoteComment,
} from "./note_comments";
import { seededRandom } from "../../../tests/support/random";

describe("note comments", () => {
  it("escapes a body onto one line", () => {
    expect(escapeNoteBody("  a --> b\n\n c\t")).toBe("a --&gt; b c");
  });

  it("places each note after its quote, or at the end when the quote is gone", () => {
    const markdown = embedNoteComments("The cat sat.\n\nThe dog ran.", [
      { id: "n1", body: "cats", quote: " cat " },
      { id: "n2", body: "gone", quote: "bird" },
      { id: "n3", body: "", quote: "" },
    ]);
    expect(markdown).toBe(
      "The cat <!-- quorvel-note:n1 cats --> sat.\n\nThe dog ran.\n\n<!-- quorvel-note:n2 gone -->\n\n<!-- quorvel-note:n3  -->",
    );
    expect(stripNoteComments(markdown)).toBe("The cat sat.\n\nThe dog ran.\n\n");
  });

  it("never places a note inside fenced code or inside another note's comment", () => {
    const markdown = embedNoteComments("```\nneedle\n```\n\nneedle", [
      { id: "a", body: "about the needle", quote: "needle" },
      { id: "b", body: "second", quote: "the needle" },
    ]);
    expect(markdown).toBe("```\nneedle\n```\n\nneedle <!-- quorvel-note:a about the needle -->\n\n<!-- quorvel-note:b second -->");
    expect(embedNoteComments("~~~\nneedle\n~~~\nneedle", [{ id: "a", body: "b", quote: "needle" }])).toBe(
      "~~~\nneedle\n~~~\nneedle <!-- quorvel-note:a b -->",
    );
    // Nor inside a code span, where it would be the code's text.
    expect(embedNoteComments("`needle` and needle", [{ id: "a", body: "b", quote: "needle" }])).toBe(
      "`needle` and needle <!-- quorvel-note:a b -->",
    );
  });

  it("strips only whole one-line comments outside fenced code", () => {
    expect(stripNoteComments("a <!-- quorvel-note:x open\nkept text -->\nb")).toBe("a <!-- quorvel-note:x open\nkept text -->\nb");
    expect(stripNoteComments("```\n<!-- quorvel-note:x in code -->\n```")).toBe("```\n<!-- quorvel-note:x in code -->\n```");
    expect(stripNoteComments("end <!-- quorvel-note:x y -->\nnext")).toBe("end\nnext");
  });

  it("leaves the characters of a comment that a writer typed, escaped or in code", () => {
    for (const text of [
      "typed \\<!-- quorvel-note:x y --> here",
      "code `<!-- quorvel-note:x y -->` here",
      "a\\\\`<!-- quorvel-note:x y -->`",
    ]) {
      expect(stripNoteComments(text)).toBe(text);
    }
    // A line of two notes with text between them keeps the text.
    expect(stripNoteComments("<!-- quorvel-note:a 1 --> kept <!-- quorvel-note:b 2 -->")).toBe(" kept");
  });

  it("rewrites the comment of one note id and nothing else", () => {
    const markdown = "a <!-- quorvel-note:ab other --> b <!-- quorvel-note:a old --> c";
    expect(rewriteNoteComment(markdown, "a", "new --> text")).toBe(
      "a <!-- quorvel-note:ab other --> b <!-- quorvel-note:a new --&gt; text --> c",
    );
    expect(rewriteNoteComment(markdown, "missing", "x")).toBe(markdown);
    expect(rewriteNoteComment("<!-- quorvel-note:a open\n-->", "a", "x")).toBe("<!-- quorvel-note:a open\n-->");
  });
});

// The quotes are found in one pass over the text: each first occurrence must be the one a search
// from the start finds, and each note must land right after its quote.
describe("finding the quotes of many notes at once", () => {
  const pieces = [
    "a",
    "ab",
    "aba",
    "b",
    " ",
    "\n",
    "\n\n",
    "```",
    "\n```\n",
    "\n~~~\n",
    "é",
    "😀",
    "<!-- quorvel-note:x y -->",
    "the",
    "then",
  ];

  it("finds each first occurrence as a search from the start does", () => {
    for (let seed = 1; seed <= 300; seed += 1) {
      const next = seededRandom(seed);
      const text = Array.from({ length: next(40) }, () => pieces[next(pieces.length)]).join("");
      const quotes = Array.from({ length: 1 + next(8) }, () => {
        if (next(5) === 0) return ["", "missing", "😀", "a"][next(4)];
        const at = next(text.length + 1);
        return text.slice(at, at + 1 + next(12));
      });
      expect(firstOccurrences(text, quotes), `seed ${seed}`).toEqual(quotes.map((quote) => (quote ? text.indexOf(quote) : -1)));
    }
  });

  it("places each note right after an occurrence of its quote, leaving the text as it was around it", () => {
    for (let seed = 1; seed <= 300; seed += 1) {
      const next = seededRandom(seed);
      const text = Array.from({ length: next(40) }, () => pieces[next(pieces.length)]).join("");
      const notes: NoteComment[] = Array.from({ length: 1 + next(6) }, (_, i) => {
        const at = next(text.length + 1);
        return { id: `n${i}`, body: "b", quote: next(6) === 0 ? " " : text.slice(at, at + 1 + next(10)) };
      });
      let rest = embedNoteComments(text, notes);
      let appended = "";
      for (const note of notes) {
        const comment = noteComment(note.id, note.body);
        const at = rest.indexOf(` ${comment}`);
        if (at < 0) {
          appended += `\n\n${comment}`;
          continue;
        }
        // The quote stands right before the comment, once the other notes' comments are out.
        const before = notes.reduce((t, other) => t.replace(` ${noteComment(other.id, other.body)}`, ""), rest.slice(0, at));
        expect(before.endsWith(note.quote.trim()), `seed ${seed}: ${JSON.stringify(note.quote)}`).toBe(true);
        rest = rest.slice(0, at) + rest.slice(at + comment.length + 1);
      }
      // The notes whose quote is not in the text follow it, in their order.
      expect(rest, `seed ${seed}`).toBe(text + appended);
    }
  });
});
