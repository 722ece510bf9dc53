import { describe, expect, test } from "vitest";
import { askKind, askThreadId, askTexts, estimateTokens, readAskStream, type AskPhase } from "./ask_stream";

const encoder = new TextEncoder();

function streamOf(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(chunk);
      controller.close();
    },
  });
}

async function read(chunks: Uint8Array[]) {
  const phases: AskPhase[] = [];
  const partials: string[] = [];
  const result = await readAskStream(streamOf(chunks), {
    onPhase: (phase) => phases.push(phase),
    onPartialAnswer: (answer) => partials.push(answer),
  });
  return { result, phases, partials };
}

const whole = (text: string) => [encoder.encode(text)];

const result = (answer: string) => JSON.stringify({ type: "result", response: { ok: true, threadId: "thr_1", answer } });
const phase = JSON.stringify({ type: "phase", phase: "asking-model" });
const partial = (answer: string) => JSON.stringify({ type: "partial", answer });

describe("reading the ask stream", () => {
  test.each([
    ["LF line ends", `data: ${phase}\n\ndata: ${partial("Ca")}\n\ndata: ${result("Café")}\n\n`],
    ["CRLF line ends", `data: ${phase}\r\n\r\ndata: ${partial("Ca")}\r\n\r\ndata: ${result("Café")}\r\n\r\n`],
    ["bare CR line ends", `data: ${phase}\r\rdata: ${partial("Ca")}\r\rdata: ${result("Café")}\r\r`],
    ["a final event without a blank line", `data: ${phase}\n\ndata: ${partial("Ca")}\n\ndata: ${result("Café")}`],
    ["a final CRLF event with one line end", `data: ${phase}\r\n\r\ndata: ${partial("Ca")}\r\n\r\ndata: ${result("Café")}\r\n`],
    [
      "comments, unknown fields and unknown event kinds",
      `: keep-alive\n\nevent: progress\nid: 7\ndata: ${phase}\nretry: 10\n\n:\ndata: {"type":"mystery"}\n\n` +
        `data: ${partial("Ca")}\n\ndata: ${result("Café")}\n\n`,
    ],
    ["several blank lines between events", `data: ${phase}\n\n\n\ndata: ${partial("Ca")}\n\n\n\ndata: ${result("Café")}\n\n\n`],
  ])("%s", async (_name, text) => {
    const got = await read(whole(text));
    expect(got.result).toMatchObject({ ok: true, threadId: "thr_1", answer: "Café" });
    expect(got.phases).toEqual(["asking-model"]);
    expect(got.partials).toEqual(["Ca"]);
  });

  test("events split across chunks at every byte position read the same", async () => {
    // Multi-byte letters and a CRLF pair are both cut in half somewhere along the way.
    const bytes = encoder.encode(`data: ${phase}\r\n\r\ndata: ${partial("Ca – ")}\r\n\r\ndata: ${result("Café – naïve 🌊")}`);
    for (let cut = 0; cut <= bytes.length; cut++) {
      const halves = await read([bytes.slice(0, cut), bytes.slice(cut)]);
      expect(halves.result, `cut at ${cut}`).toMatchObject({ answer: "Café – naïve 🌊" });
      expect(halves.phases, `cut at ${cut}`).toEqual(["asking-model"]);
      expect(halves.partials, `cut at ${cut}`).toEqual(["Ca – "]);
    }
    const byByte = await read([...bytes].map((byte) => Uint8Array.of(byte)));
    expect(byByte.result).toMatchObject({ answer: "Café – naïve 🌊" });
  });

  test("two data lines are one piece each, joined by a line break", async () => {
    const joined = await read(whole(`data: {"type":"result",\ndata:   "response":{"ok":true,"answer":"a\\nb"}}\n\n`));
    expect(joined.result).toMatchObject({ answer: "a\nb" });
  });

  test("a partial replaces the answer so far, and a later result replaces an error", async () => {
    const error = JSON.stringify({ type: "error", error: { type: "timeout", message: "Slow." } });
    const replaced = await read(whole(`data: ${partial("One")}\n\ndata: ${partial("One two")}\n\ndata: ${error}\n\ndata: ${result("x")}`));
    expect(replaced.partials).toEqual(["One", "One two"]);
    expect(replaced.result).toMatchObject({ ok: true, answer: "x" });
    const erred = await read(whole(`data: ${result("x")}\n\ndata: ${error}\n\n`));
    expect(erred.result).toEqual({ ok: false, error: { type: "timeout", message: "Slow." } });
  });

  test.each([
    ["no result at all", `data: ${phase}\n\ndata: ${partial("Half")}\n\n`, askTexts.noResponse],
    ["an empty body", "", askTexts.noResponse],
    ["a stream that stops mid-event", `data: ${phase}\n\ndata: {"type":"result","response":{"ok":tr`, askTexts.noResponse],
    ["an event that is not JSON", `data: ${phase}\n\ndata: {not json}\n\ndata: ${result("x")}\n\n`, askTexts.unreadable],
    ["an event that is JSON but no object", `data: [1, 2]\n\ndata: ${result("x")}\n\n`, askTexts.unreadable],
    ["a result without its response", `data: {"type":"result"}\n\n`, askTexts.unreadable],
  ])("%s fails with a text", async (_name, text, message) => {
    await expect(read(whole(text))).rejects.toThrow(message);
  });

  test("a result stands when the stream then stops mid-event", async () => {
    const cut = await read(whole(`data: ${result("Done")}\n\ndata: {"type":"par`));
    expect(cut.result).toMatchObject({ answer: "Done" });
  });
});

describe("what an ask sends", () => {
  const threads = [
    { id: "thr_a", messages: [] },
    { id: "thr_b", messages: [] },
  ];

  test.each([
    ["the thread the last answer named", threads, "thr_b", "thr_b"],
    ["the first thread without a last answer", threads, null, "thr_a"],
    ["the first thread when the named one is gone", threads, "thr_gone", "thr_a"],
    ["none for a project without threads", [], "thr_b", null],
  ])("%s", (_name, list, last, expected) => {
    expect(askThreadId(list, last)).toBe(expected);
  });

  test.each([
    [true, "groq", "scan"],
    [false, "groq", "quick"],
    [false, "gemini", "context"],
  ] as const)("review %s with %s is a %s request", (review, provider, kind) => {
    expect(askKind(review, provider)).toBe(kind);
  });

  test("the estimate counts letters, words and the question, rounded up", () => {
    // 9 letters, 3 words, a 5-letter question: ceil((9 + 3 + 5 + 4000) / 4).
    expect(estimateTokens("one two\nthree", "Scan!")).toBe(Math.ceil(4017 / 4));
  });
});
