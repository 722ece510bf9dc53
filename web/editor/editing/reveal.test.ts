import { describe, expect, test, vi } from "vitest";
import { ExcerptReveal, planReveal, revealClearMs, RevealedSearches, type RevealRequest } from "./reveal";

describe("reading a reveal request", () => {
  const base: RevealRequest = { key: 1, documentId: "d1" };
  test.each<[string, RevealRequest | null, ReturnType<typeof planReveal>]>([
    ["no request", null, null],
    ["another document's", { ...base, documentId: "d2", query: "cat" }, null],
    [
      "a query, case ignored",
      { ...base, query: "Cat", ordinal: 3, caseSensitive: true },
      { kind: "search", search: { documentId: "d1", query: "Cat", ordinal: 3 } },
    ],
    [
      "a query without ordinal starts at the first match",
      { ...base, query: "cat" },
      { kind: "search", search: { documentId: "d1", query: "cat", ordinal: 0 } },
    ],
    [
      "a blank query falls back to the excerpt",
      { ...base, query: "  ", excerpt: " the cat ", hold: true },
      { kind: "excerpt", excerpt: "the cat", hold: true },
    ],
    ["a blank excerpt asks nothing", { ...base, excerpt: " \n" }, null],
  ])("%s", (_name, request, expected) => {
    expect(planReveal(request, "d1")).toEqual(expected);
  });
});

/** Frames run only when the test says so, like a page that has not laid out the text yet. */
function harness(foundOnTry: number | null) {
  const frames = new Map<number, () => void>();
  let nextFrame = 1;
  let tries = 0;
  const cleared = vi.fn();
  const reveal = new ExcerptReveal({
    requestFrame: (run) => {
      frames.set(nextFrame, run);
      return nextFrame++;
    },
    cancelFrame: (frame) => frames.delete(frame),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer),
    select: () => ++tries === foundOnTry,
    clearSelection: cleared,
  });
  const runFrames = (count: number) => {
    for (let i = 0; i < count; i += 1) {
      const [frame, run] = [...frames][0] ?? [];
      if (!run) return;
      frames.delete(frame!);
      run();
    }
  };
  return { reveal, runFrames, cleared, tries: () => tries, pendingFrames: () => frames.size };
}

describe("revealing an excerpt", () => {
  test("an excerpt the text does not hold reports false once, after nine tries on nine frames", () => {
    const { reveal, runFrames, tries, pendingFrames } = harness(null);
    const complete = vi.fn();
    reveal.start("gone", false, complete);
    runFrames(8);
    expect(complete).not.toHaveBeenCalled();
    runFrames(5);
    expect(tries()).toBe(9);
    expect(complete.mock.calls).toEqual([[false]]);
    expect(pendingFrames()).toBe(0);
  });

  test.each([
    [false, 1],
    [true, 0],
  ])("an excerpt found on a later frame is reported once; with hold %s the selection is cleared %i times", (hold, clears) => {
    vi.useFakeTimers();
    const { reveal, runFrames, cleared } = harness(3);
    const complete = vi.fn();
    reveal.start("here", hold, complete);
    runFrames(9);
    expect(complete.mock.calls).toEqual([[true]]);
    vi.advanceTimersByTime(revealClearMs - 1);
    expect(cleared).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(cleared).toHaveBeenCalledTimes(clears);
    vi.useRealTimers();
  });

  test("a new excerpt stops the search before it and keeps its own selection from the earlier clearing", () => {
    vi.useFakeTimers();
    const { reveal, runFrames, cleared, pendingFrames } = harness(1);
    reveal.start("first", false);
    runFrames(1);
    vi.advanceTimersByTime(revealClearMs / 2);
    const second = vi.fn();
    reveal.start("second", true, second);
    expect(pendingFrames()).toBe(1);
    vi.advanceTimersByTime(revealClearMs);
    expect(cleared).not.toHaveBeenCalled();
    vi.useRealTimers();
  });

  test("a stopped search never reports", () => {
    const { reveal, runFrames } = harness(null);
    const complete = vi.fn();
    reveal.start("gone", false, complete);
    runFrames(3);
    reveal.stop();
    runFrames(20);
    expect(complete).not.toHaveBeenCalled();
  });
});

test("a reveal search is shown once per search and surface", () => {
  const shown = new RevealedSearches();
  const search = { documentId: "d1", query: "cat", ordinal: 0 };
  expect(shown.isShown(search, "hybrid")).toBe(false);
  shown.markShown(search, "hybrid");
  expect(shown.isShown(search, "hybrid")).toBe(true);
  expect(shown.isShown(search, "markup")).toBe(false);
  expect(shown.isShown({ ...search }, "hybrid")).toBe(false);
});
