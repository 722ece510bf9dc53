import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { createHeadlessEditor } from "../extensions/editor_extensions";
import { documentContentText } from "../document/document_content";
import { EditorSnapshotHistory, formattedSnapshot, SnapshotScheduler, snapshotSignature, type EditorSnapshot } from "./snapshot_history";
import { doc, fn, p } from "../../../tests/support/content_trees";

const md = (markdownText: string): EditorSnapshot => ({ surface: "markdown", markdownText });
const rich = (text: string): EditorSnapshot => ({ surface: "formatted", contentJson: doc(p(text)), contentText: text });
const textOf = (snapshot: EditorSnapshot | null) =>
  snapshot === null ? null : snapshot.surface === "markdown" ? snapshot.markdownText : snapshot.contentText;

describe("EditorSnapshotHistory", () => {
  test("an empty history has nothing to undo, redo or show", () => {
    const history = new EditorSnapshotHistory();
    expect([history.undo(), history.redo(), history.current()]).toEqual([null, null, null]);
    expect([history.canUndo(), history.canRedo()]).toEqual([false, false]);
  });

  test("entries of both kinds walk back and forth, and a state equal to the current one is not stored", () => {
    const history = new EditorSnapshotHistory();
    history.reset(rich("one"));
    expect(history.record(md("two"))).toBe(true);
    expect(history.record(md("two"))).toBe(false);
    expect(history.record(rich("three"))).toBe(true);
    expect(textOf(history.undo())).toBe("two");
    expect(textOf(history.undo())).toBe("one");
    expect(history.undo()).toBeNull();
    expect(history.canUndo()).toBe(false);
    expect(textOf(history.redo())).toBe("two");
    expect(textOf(history.redo())).toBe("three");
    expect(history.redo()).toBeNull();
    expect(textOf(history.current())).toBe("three");
  });

  test("a new state after an undo drops the newer branch, so redo does nothing", () => {
    const history = new EditorSnapshotHistory();
    history.reset(md("a"));
    history.record(md("b"));
    history.undo();
    history.record(md("c"));
    expect(history.canRedo()).toBe(false);
    expect(history.redo()).toBeNull();
    expect(textOf(history.undo())).toBe("a");
  });

  test("after 61 states the oldest can no longer be reached", () => {
    const history = new EditorSnapshotHistory();
    history.reset(md("state 0"));
    for (let i = 1; i <= 61; i += 1) history.record(md(`state ${i}`));
    let oldest: EditorSnapshot | null = null;
    let steps = 0;
    for (let s = history.undo(); s; s = history.undo()) {
      oldest = s;
      steps += 1;
    }
    expect(steps).toBe(59);
    expect(textOf(oldest)).toBe("state 2");
  });

  test("reset forgets everything but the given state", () => {
    const history = new EditorSnapshotHistory();
    history.reset(md("a"));
    history.record(md("b"));
    history.reset(md("fresh"));
    expect([history.canUndo(), history.canRedo(), textOf(history.current())]).toEqual([false, false, "fresh"]);
  });

  test("the signature tells the two kinds apart even for the same text", () => {
    expect(snapshotSignature(md("x"))).toBe("markdown:x");
    expect(snapshotSignature(rich("x"))).toBe(`formatted:${JSON.stringify(doc(p("x")))}`);
  });
});

describe("Markdown states kept as their differences", () => {
  // The plain history: every state kept whole.
  class WholeStates {
    entries: EditorSnapshot[] = [];
    index = -1;
    constructor(private readonly depth: number) {}
    reset(snapshot: EditorSnapshot) {
      this.entries = [snapshot];
      this.index = 0;
    }
    record(snapshot: EditorSnapshot) {
      const current = this.entries[this.index];
      if (current && snapshotSignature(current) === snapshotSignature(snapshot)) return false;
      this.entries = [...this.entries.slice(0, this.index + 1), snapshot].slice(-this.depth);
      this.index = this.entries.length - 1;
      return true;
    }
    undo() {
      return this.index > 0 ? this.entries[--this.index] : null;
    }
    redo() {
      return this.index < this.entries.length - 1 ? this.entries[++this.index] : null;
    }
  }

  test("walk, record and drop like a history of whole states, through random edits, undos and redos", () => {
    let seed = 11;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    const history = new EditorSnapshotHistory(8);
    const whole = new WholeStates(8);
    let text = "Chapter 1\n\nA first paragraph, “quoted” 🙂.\n\nA second one.";
    history.reset(md(text));
    whole.reset(md(text));
    const edit = (from: string) => {
      const at = random(from.length + 1);
      const cut = random(4);
      return from.slice(0, at) + ["x", "", "🙂", " the", "\n\n"][random(5)] + from.slice(Math.min(from.length, at + cut));
    };
    for (let round = 0; round < 600; round += 1) {
      const kind = random(10);
      const shown = textOf(history.current());
      if (kind < 5) {
        text = edit(shown ?? "");
        expect(history.record(md(text))).toBe(whole.record(md(text)));
      } else if (kind < 6) {
        expect(history.record(rich(`rich ${round}`))).toBe(whole.record(rich(`rich ${round}`)));
      } else if (kind < 8) {
        expect(textOf(history.undo())).toBe(textOf(whole.undo()));
      } else if (kind < 10) {
        expect(textOf(history.redo())).toBe(textOf(whole.redo()));
      }
      expect(textOf(history.current())).toBe(textOf(whole.entries[whole.index]));
      expect([history.canUndo(), history.canRedo()]).toEqual([whole.index > 0, whole.index < whole.entries.length - 1]);
    }
  });

  test("a redo from a formatted state into a run of Markdown states finds the whole text", () => {
    const history = new EditorSnapshotHistory();
    history.reset(rich("start"));
    for (const text of ["a", "ab", "abc"]) history.record(md(text));
    expect([history.undo(), history.undo(), history.undo()].map(textOf)).toEqual(["ab", "a", "start"]);
    expect([history.redo(), history.redo(), history.redo()].map(textOf)).toEqual(["a", "ab", "abc"]);
  });
});

describe("states taken from the editor's document", () => {
  test("write their tree and text only when asked, as the editor would, and compare as documents", () => {
    const editor = createHeadlessEditor(doc(p("One ", fn("n1", "Body", "1")), p("two")));
    try {
      const taken = formattedSnapshot(editor.state.doc);
      expect(taken.surface === "formatted" && taken.contentJson).toEqual(editor.getJSON());
      expect(taken.surface === "formatted" && taken.contentText).toBe(documentContentText(editor.getJSON()));
      expect(textOf(formattedSnapshot(editor.state.doc, "given"))).toBe("given");

      const history = new EditorSnapshotHistory();
      history.reset(formattedSnapshot(editor.state.doc));
      // An equal document built anew is the same state; a tree with the same content is too.
      expect(history.record(formattedSnapshot(editor.schema.nodeFromJSON(editor.getJSON())))).toBe(false);
      expect(history.record({ surface: "formatted", contentJson: editor.getJSON(), contentText: "" })).toBe(false);
      editor.commands.insertContentAt(1, { type: "text", text: "x" });
      expect(history.record(formattedSnapshot(editor.state.doc))).toBe(true);
      expect(history.record(md("One"))).toBe(true);
      const back = history.undo();
      expect(back?.surface === "formatted" && back.doc).toBe(editor.state.doc);
    } finally {
      editor.destroy();
    }
  });
});

describe("SnapshotScheduler", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setUp() {
    const history = new EditorSnapshotHistory();
    history.reset(md(""));
    let text = "";
    const flags = vi.fn();
    const scheduler = new SnapshotScheduler(history, () => md(text), flags);
    return { history, scheduler, flags, type: (next: string) => ((text = next), scheduler.schedule()) };
  }

  test("records once, 500 ms after the last of several changes", () => {
    const { history, flags, type } = setUp();
    type("a");
    vi.advanceTimersByTime(300);
    type("ab");
    vi.advanceTimersByTime(499);
    expect(history.canUndo()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(textOf(history.current())).toBe("ab");
    expect(history.undo()).toEqual(md(""));
    expect(flags).toHaveBeenCalledTimes(1);
  });

  test("undo right after typing records the typing first and steps back over it", () => {
    const { history, scheduler, type } = setUp();
    type("typed");
    expect(textOf(scheduler.step("undo"))).toBe("");
    expect(scheduler.pending).toBe(false);
    expect(textOf(scheduler.step("redo"))).toBe("typed");
    expect(history.canRedo()).toBe(false);
  });

  test("a step with nothing to take only refreshes the flags", () => {
    const { scheduler, flags } = setUp();
    expect(scheduler.step("undo")).toBeNull();
    expect(flags).toHaveBeenCalledTimes(1);
  });
});
