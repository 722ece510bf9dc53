import { describe, expect, test } from "vitest";
import { PendingSave } from "./pending_save";

/** An autosave that runs its pending work only when the test fires it, as its timer would. */
function setup(slicesToRead = 1) {
  const state = { open: "d1" as string | undefined, text: "one", saves: [] as string[], log: [] as string[] };
  let pending: (() => Promise<void> | void) | null = null;
  const frames: (() => void)[] = [];
  const timers: (() => void)[] = [];
  const saves = new PendingSave({
    autosave: {
      changeWith: (run) => {
        pending = run;
      },
      cancel: () => {
        state.log.push("cancel");
        pending = null;
      },
      flush: async () => {
        state.log.push("flush");
        await fire();
      },
    },
    openDocumentId: () => state.open,
    markdown: () => state.text,
    parseAndSave: async (markdown, quiet) => {
      state.saves.push(`${quiet ? "quiet" : "save"} ${markdown}`);
    },
    prepareReading: (markdown) => {
      let slices = 0;
      return () => {
        state.log.push(`read ${markdown}`);
        return (slices += 1) >= slicesToRead;
      };
    },
    now: () => 0,
    requestFrame: (run) => frames.push(run),
    cancelFrame: (frame) => {
      frames[frame - 1] = () => undefined;
    },
    setTimer: (run) => timers.push(run),
  });
  const fire = async () => {
    const run = pending;
    pending = null;
    await run?.();
  };
  const drawFrame = () => {
    for (const run of frames.splice(0)) run();
    runTimers();
  };
  /** Runs the timers set so far; those they set wait for the next call. */
  const runTimers = () => {
    for (const run of timers.splice(0)) run();
  };
  return { saves, state, fire, drawFrame, runTimers };
}

describe("the text surfaces' pending save", () => {
  test("reads the text as it is when the autosave fires, and saves it quietly", async () => {
    const { saves, state, fire } = setup();
    saves.scheduleText();
    state.text = "one two";
    await fire();
    expect(state.saves).toEqual(["quiet one two"]);
  });

  test("does nothing when another document is open by the time it fires", async () => {
    const { saves, state, fire } = setup();
    saves.scheduleText();
    state.open = "d2";
    await fire();
    expect(state.saves).toEqual([]);
  });

  test("leaving with the text last saved sends nothing; a new text is saved at once in place of the pending one", async () => {
    const { saves, state, fire } = setup();
    saves.committed = "one";
    expect(saves.leaveText("one")).toBe(false);
    saves.scheduleText();
    expect(saves.leaveText("one!")).toBe(true);
    await fire();
    expect(state.saves).toEqual(["save one!"]);
    expect(state.log).toEqual(["cancel"]);
    expect(saves.leaveText("one!")).toBe(false);
  });
});

describe("an undo's save held for the next frame", () => {
  test("waits for the frame, then goes out once, for the document it was made for", async () => {
    const { saves, state, drawFrame } = setup();
    saves.holdUntilFrame(async () => void state.saves.push("tree"));
    expect(state.saves).toEqual([]);
    drawFrame();
    await Promise.resolve();
    expect(state.saves).toEqual(["tree"]);
    expect(state.log).toEqual(["flush"]);
  });

  test("a second undo before the frame sends only its own state", async () => {
    const { saves, state, drawFrame } = setup();
    saves.holdUntilFrame(async () => void state.saves.push("first"));
    saves.holdUntilFrame(async () => void state.saves.push("second"));
    drawFrame();
    await Promise.resolve();
    expect(state.saves).toEqual(["second"]);
    expect(state.log).toEqual(["flush"]);
  });

  test("on a text surface the held save is the text's quiet save", async () => {
    const { saves, state, drawFrame } = setup();
    saves.holdUntilFrame();
    state.text = "restored";
    drawFrame();
    await Promise.resolve();
    await Promise.resolve();
    expect(state.saves).toEqual(["quiet restored"]);
  });

  test("a text surface's held save is read a slice at a time after the frame, then sent", async () => {
    const { saves, state, drawFrame, runTimers } = setup(3);
    state.text = "restored";
    saves.holdUntilFrame();
    drawFrame();
    runTimers();
    expect(state.log).toEqual(["read restored", "read restored"]);
    expect(state.saves).toEqual([]);
    runTimers();
    await Promise.resolve();
    await Promise.resolve();
    expect(state.log).toEqual(["read restored", "read restored", "read restored", "flush"]);
    expect(state.saves).toEqual(["quiet restored"]);
  });

  test("typing while the held text is read stops the reading and leaves the typing's save to its timer", async () => {
    const { saves, state, drawFrame, runTimers, fire } = setup(3);
    saves.holdUntilFrame();
    drawFrame();
    state.text = "one typed";
    saves.scheduleText();
    runTimers();
    runTimers();
    expect(state.log).toEqual(["read one"]);
    expect(state.saves).toEqual([]);
    await fire();
    expect(state.saves).toEqual(["quiet one typed"]);
  });

  test("a stopped frame sends nothing; the save stays pending for the close", async () => {
    const { saves, state, drawFrame, fire } = setup();
    saves.holdUntilFrame(async () => void state.saves.push("tree"));
    saves.stopFrame();
    drawFrame();
    expect(state.log).toEqual([]);
    await fire();
    expect(state.saves).toEqual(["tree"]);
  });
});
