import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { LexAhead, typingPauseMs } from "./lex_ahead";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A reading that takes `slices` slices, of the text the surface holds when it starts. */
function setup(slices: number) {
  const surface = { text: "" };
  const readings: { text: string; slices: number }[] = [];
  const lexing = new LexAhead({
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer),
    startReading: () => {
      const reading = { text: surface.text, slices: 0 };
      readings.push(reading);
      return () => ++reading.slices >= slices;
    },
  });
  const type = (text: string, committed: string) => {
    surface.text = text;
    lexing.typed(committed);
  };
  return { lexing, readings, type };
}

describe("lexing ahead of the saves", () => {
  test("starts only once the typing pauses, with the text as it is then", () => {
    const { readings, type } = setup(1);
    type("a", "saved");
    for (const text of ["ab", "abc", "abcd"]) {
      vi.advanceTimersByTime(typingPauseMs - 10);
      type(text, "saved");
    }
    expect(readings).toEqual([]);
    vi.advanceTimersByTime(typingPauseMs - 1);
    expect(readings).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(readings).toEqual([{ text: "abcd", slices: 1 }]);
  });

  test("reads in slices until done, and waits again when typing resumes between them", () => {
    const { readings, type } = setup(4);
    type("a", "saved");
    vi.advanceTimersByTime(typingPauseMs);
    expect(readings[0].slices).toBe(1);
    vi.advanceTimersToNextTimer();
    expect(readings[0].slices).toBe(2);
    type("ab", "saved");
    vi.advanceTimersByTime(typingPauseMs - 1);
    expect(readings[0].slices).toBe(2);
    vi.advanceTimersByTime(1000);
    expect(readings).toEqual([{ text: "a", slices: 4 }]);
  });

  test("one saved text is read ahead once; a newly saved one starts again", () => {
    const { readings, type } = setup(1);
    type("a", "saved");
    vi.advanceTimersByTime(1000);
    type("ab", "saved");
    vi.advanceTimersByTime(1000);
    expect(readings.map((r) => r.text)).toEqual(["a"]);
    type("abc", "ab");
    vi.advanceTimersByTime(1000);
    expect(readings.map((r) => r.text)).toEqual(["a", "abc"]);
  });

  test("a stop leaves the text unread", () => {
    const { lexing, readings, type } = setup(1);
    type("a", "saved");
    lexing.stop();
    vi.advanceTimersByTime(1000);
    expect(readings).toEqual([]);
  });
});
