import { describe, expect, it } from "vitest";
import { answerFramesWhileHidden, type FrameSource } from "./hidden_frames";

/** A window whose own frames never come, as in a hidden web view, and only count as asked for. */
function windowWithoutFrames(visibilityState: DocumentVisibilityState) {
  const asked: number[] = [];
  const cancelled: number[] = [];
  const target: FrameSource & { document: { visibilityState: DocumentVisibilityState } } = {
    requestAnimationFrame: () => asked.push(asked.length + 1),
    cancelAnimationFrame: (id) => void cancelled.push(id),
    document: { visibilityState },
  };
  answerFramesWhileHidden(target);
  return { target, asked, cancelled };
}

const aTurn = () => new Promise((done) => setTimeout(done, 20));

describe("frames of a hidden page", () => {
  it("come from the task queue, in order, and a cancelled one never comes", async () => {
    const { target, asked } = windowWithoutFrames("hidden");
    const ran: string[] = [];
    target.requestAnimationFrame(() => ran.push("first"));
    const dropped = target.requestAnimationFrame(() => ran.push("cancelled"));
    target.requestAnimationFrame((time) => ran.push(typeof time === "number" ? "third" : "no time"));
    target.cancelAnimationFrame(dropped);
    expect(ran).toEqual([]);
    await aTurn();
    expect(ran).toEqual(["first", "third"]);
    expect(asked).toEqual([]);
  });

  it("are the browser's own once the page is visible, and cancelling reaches the browser", async () => {
    const { target, asked, cancelled } = windowWithoutFrames("hidden");
    const ran: string[] = [];
    const early = target.requestAnimationFrame(() => ran.push("hidden"));
    target.document.visibilityState = "visible";
    const own = target.requestAnimationFrame(() => ran.push("visible"));
    expect(own).toBeGreaterThan(0);
    expect(early).toBeLessThan(0);
    target.cancelAnimationFrame(own);
    await aTurn();
    expect(ran).toEqual(["hidden"]);
    expect(asked).toEqual([1]);
    expect(cancelled).toEqual([own]);
  });
});
