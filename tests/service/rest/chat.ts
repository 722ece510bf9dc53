// The project chat's stream and the routes around it: a scripted assistant that answers in the
// AI SDK's UI message stream (an event stream of JSON chunks, "[DONE]" at the end), the thread
// the chat opens, and the read estimate asked before a costly Scan. No model is called: what
// the assistant does is chosen by words in the user's last message, so a test picks the reply
// by what it types.
//
//   "structured error"  a 429 whose body is a structured chat error (context window)
//   "plain error"       a 500 whose body is plain text
//   "empty"             a reply with no text; asked again with retryVariation it answers
//   "tool"              a read_document call through every input state, then its output
//   "long read"         a read_document call that asks for approval; the next turn reads or not
//   "suggest"           one of each suggestion card
//   "slow"              text that keeps coming for a minute, for stopping
//   "benchmark answer"  40,000 words in 4,000 pieces, as fast as they can go
//   "reason"            a reasoning part before the text
//   "echo: …"           the rest of the message, verbatim, as the answer's Markdown
//   anything else       a short answer in a few pieces, with usage metadata
import { refuse, text, v1 } from "./request";
import { reply, type Route } from "./route";
import type { AiThread } from "./state";
import type { RestStore } from "./store";

/** One answered chat request, as the stand-in saw its stream end. */
export interface ChatStreamRecord {
  /** The user's last text in the request. */
  prompt: string;
  /** True when the client hung up before the stream was finished. */
  closedEarly: boolean;
  /** Chunks written before the end. */
  chunksSent: number;
  /** When the last chunk was written (ms since the epoch), for timing the page's final render. */
  lastChunkAt: number | null;
}

const streamLogs = new WeakMap<RestStore, ChatStreamRecord[]>();

/** The chat streams served so far, oldest first; a reset of the store starts a new list. */
export function chatStreamLog(store: RestStore): ChatStreamRecord[] {
  let log = streamLogs.get(store);
  if (!log) streamLogs.set(store, (log = []));
  return log;
}

// The SDK's own stream header set; the client reads the body as a UI message stream only with it.
const streamHeaders = {
  "content-type": "text/event-stream",
  "cache-control": "no-cache",
  connection: "keep-alive",
  "x-vercel-ai-ui-message-stream": "v1",
  "x-accel-buffering": "no",
};

export const chatErrorPrefix = "quorvel-chat-error:";

type Chunk = Record<string, unknown> & { type: string };
type Step = Chunk | { pauseMs: number };

interface UiMessage {
  id: string;
  role: string;
  parts: Record<string, unknown>[];
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function messagesOf(body: Record<string, unknown>): UiMessage[] {
  return Array.isArray(body.messages) ? (body.messages as UiMessage[]) : [];
}

function textOf(message: UiMessage | undefined): string {
  return (message?.parts ?? [])
    .filter((p) => p.type === "text")
    .map((p) => text(p.text))
    .join("");
}

function textSteps(id: string, pieces: string[], pauseMs = 15): Step[] {
  const steps: Step[] = [{ type: "text-start", id }];
  for (const delta of pieces) steps.push({ pauseMs }, { type: "text-delta", id, delta });
  steps.push({ type: "text-end", id });
  return steps;
}

const usage = {
  usedContext: ["Current document"],
  usage: { costTier: "light", totalTokens: 900, modelRole: "answer" },
  provider: "gemini",
  model: "gemini-2.5-flash",
};

function suggestion(toolCallId: string, toolName: string, input: unknown): Step[] {
  return [
    { type: "tool-input-start", toolCallId, toolName },
    { type: "tool-input-available", toolCallId, toolName, input },
    { type: "tool-output-available", toolCallId, output: { ok: true } },
  ];
}

/** What the assistant streams for this request, chunk by chunk. */
function script(body: Record<string, unknown>, prompt: string, last: UiMessage | undefined): Step[] {
  const words = prompt.toLowerCase();

  // A turn sent again after an approval answer continues the assistant's message.
  const answered = last?.role === "assistant" ? last.parts.find((p) => p.state === "approval-responded") : undefined;
  if (answered) {
    const approved = (answered.approval as { approved?: boolean } | undefined)?.approved === true;
    const toolCallId = text(answered.toolCallId);
    return approved
      ? [
          { type: "start-step" },
          { type: "tool-output-available", toolCallId, output: { words: 5200 } },
          ...textSteps("t-read", ["I read it ", "in full."]),
          { type: "finish-step" },
        ]
      : [
          { type: "start-step" },
          { type: "tool-output-denied", toolCallId },
          ...textSteps("t-skip", ["Understood, ", "I will not read it."]),
          { type: "finish-step" },
        ];
  }

  if (words.startsWith("echo:")) return [{ type: "start-step" }, ...textSteps("t-echo", [prompt.slice(5).trim()]), { type: "finish-step" }];
  if (words.includes("empty")) {
    return body.retryVariation === true
      ? [{ type: "start-step" }, ...textSteps("t-retry", ["Here is ", "a second try."]), { type: "finish-step" }]
      : [
          { type: "start-step" },
          { type: "text-start", id: "t-blank" },
          { type: "text-delta", id: "t-blank", delta: "  " },
          { type: "text-end", id: "t-blank" },
          { type: "finish-step" },
        ];
  }
  if (words.includes("long read")) {
    return [
      { type: "start-step" },
      { type: "tool-input-start", toolCallId: "call-read", toolName: "read_document" },
      {
        type: "tool-input-available",
        toolCallId: "call-read",
        toolName: "read_document",
        input: { title: "Prologue", documentId: body.documentId ?? null },
      },
      { type: "tool-approval-request", approvalId: "approve-read", toolCallId: "call-read" },
      { type: "finish-step" },
    ];
  }
  if (words.includes("tool")) {
    return [
      { type: "start-step" },
      { type: "tool-input-start", toolCallId: "call-search", toolName: "search_project" },
      { pauseMs: 400 },
      { type: "tool-input-delta", toolCallId: "call-search", inputTextDelta: '{"query":"the ' },
      { pauseMs: 400 },
      { type: "tool-input-delta", toolCallId: "call-search", inputTextDelta: 'lighthouse"}' },
      { type: "tool-input-available", toolCallId: "call-search", toolName: "search_project", input: { query: "the lighthouse" } },
      { pauseMs: 600 },
      { type: "tool-output-available", toolCallId: "call-search", output: { matches: 2 } },
      { type: "finish-step" },
      { type: "start-step" },
      ...textSteps("t-found", ["The lighthouse ", "appears twice."]),
      { type: "finish-step" },
    ];
  }
  if (words.includes("suggest")) {
    return [
      { type: "start-step" },
      ...textSteps("t-ideas", ["A few ideas."]),
      ...suggestion("call-check", "suggest_checklist_item", {
        title: "Tighten the opening",
        description: "The first page wanders.",
        category: "pacing",
      }),
      ...suggestion("call-doc", "suggest_document", {
        kind: "document",
        title: "Harbour notes",
        parentId: null,
        markdown: "# Harbour\n\nThe tide.",
      }),
      ...suggestion("call-folder", "suggest_document", { kind: "folder", title: "Drafts", parentId: null }),
      ...suggestion("call-research", "suggest_research", {
        question: "When was the lighthouse built?",
        query: "lighthouse construction date",
        reason: "Chapter two names a year.",
        sourceType: "article",
      }),
      ...suggestion("call-scan", "offer_document_scan", {}),
      { type: "finish-step" },
    ];
  }
  if (words.includes("benchmark answer")) {
    const pieces = Array.from({ length: 4_000 }, (_, i) => {
      const ten = Array.from({ length: 10 }, (_, k) => `w${i * 10 + k}`).join(" ");
      return i % 10 === 9 ? `${ten}.\n\n` : i % 25 === 3 ? `**${ten}** ` : `${ten} `;
    });
    return [{ type: "start-step" }, ...textSteps("t-bench", pieces, 1), { type: "finish-step" }];
  }
  if (words.includes("slow")) {
    const pieces = Array.from({ length: 600 }, (_, i) => `word${i} `);
    return [{ type: "start-step" }, ...textSteps("t-slow", pieces, 100), { type: "finish-step" }];
  }
  if (words.includes("reason")) {
    return [
      { type: "start-step" },
      { type: "reasoning-start", id: "r-1" },
      { type: "reasoning-delta", id: "r-1", delta: "Weighing the chapter." },
      { type: "reasoning-end", id: "r-1" },
      ...textSteps("t-after", ["Chapter one ", "is the strongest."]),
      { type: "finish-step" },
    ];
  }
  return [
    { type: "data-status", data: { text: "Reading the project..." }, transient: true },
    { type: "start-step" },
    ...textSteps("t-answer", ["The **harbour** ", "scene works ", "because the ", "tide turns."], 120),
    { type: "finish-step" },
  ];
}

async function* chatStream(store: RestStore, body: Record<string, unknown>, record: ChatStreamRecord, thread: AiThread) {
  const messages = messagesOf(body);
  const last = messages.at(-1);
  const continuing = last?.role === "assistant";
  const messageId = continuing ? last.id : store.newId("msg");
  const steps = script(body, record.prompt, last);
  const frame = (chunk: Chunk) => `data: ${JSON.stringify(chunk)}\n\n`;
  let answer = "";
  let finished = false;
  try {
    yield frame({ type: "start", messageId });
    for (const step of steps) {
      if (typeof step.pauseMs === "number") {
        await sleep(step.pauseMs);
        continue;
      }
      if (!("type" in step)) continue;
      if (step.type === "text-delta") answer += text(step.delta);
      record.chunksSent++;
      record.lastChunkAt = Date.now();
      yield frame(step);
    }
    yield frame({ type: "finish", finishReason: "stop", messageMetadata: usage });
    yield "data: [DONE]\n\n";
    finished = true;
  } finally {
    record.closedEarly = !finished;
    const reply = { id: messageId, role: "assistant", parts: [{ type: "step-start" }, { type: "text", text: answer }], metadata: usage };
    thread.messages = [...(continuing ? messages.slice(0, -1) : messages), reply] as AiThread["messages"];
    thread.updatedAt = store.stamp();
    store.save();
  }
}

function threadFor(store: RestStore, body: Record<string, unknown>, projectId: string | null, prompt: string): AiThread {
  const wanted = typeof body.threadId === "string" ? store.state.aiThreads.find((t) => t.id === body.threadId) : undefined;
  if (wanted) return wanted;
  if (body.newThread !== true) {
    const latest = store.state.aiThreads.filter((t) => t.projectId === projectId).at(-1);
    if (latest) return latest;
  }
  const thread: AiThread = { id: store.newId("thr"), projectId, title: prompt.slice(0, 40) || "Quorvel chat", messages: [] };
  // A chat without a project (the welcome chat) keeps no thread.
  if (projectId) store.state.aiThreads.push(thread);
  return thread;
}

export function addChatRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/quorvel/basic-chat`, (_request, body) => {
    const messages = messagesOf(body);
    const prompt = textOf([...messages].reverse().find((m) => m.role === "user"));
    const projectId = typeof body.projectId === "string" ? body.projectId : null;
    if (projectId) store.project(projectId);
    const words = prompt.toLowerCase();
    if (words.includes("structured error")) {
      const payload = {
        code: "context_window",
        provider: "gemini",
        model: "gemini-2.5-flash",
        fallback: "The request was too long.",
        detail: "input 1200000 > 1048576",
      };
      return reply({ status: 429, headers: { "content-type": "text/plain" }, body: chatErrorPrefix + JSON.stringify(payload) });
    }
    if (words.includes("plain error"))
      return reply({ status: 500, headers: { "content-type": "text/plain" }, body: "The provider is down." });

    const record: ChatStreamRecord = { prompt, closedEarly: false, chunksSent: 0, lastChunkAt: null };
    chatStreamLog(store).push(record);
    const thread = threadFor(store, body, projectId, prompt);
    return reply({ status: 200, headers: streamHeaders, stream: chatStream(store, body, record, thread) });
  });

  route("GET", `${v1}/quorvel/chat-thread`, (request) => {
    const projectId = request.url.searchParams.get("projectId") ?? "";
    store.project(projectId);
    const threadId = request.url.searchParams.get("threadId");
    const thread = threadId
      ? (store.state.aiThreads.find((t) => t.id === threadId) ?? refuse(404, "This conversation no longer exists."))
      : store.state.aiThreads.filter((t) => t.projectId === projectId).at(-1);
    if (!thread) return { threadId: null, title: null, messages: [] };
    return { threadId: thread.id, title: thread.title, messages: thread.messages };
  });

  route("GET", `${v1}/quorvel/read-estimate`, (request) => {
    const { node } = store.liveNode(request.url.searchParams.get("documentId") ?? "");
    const content = node.contentText ?? "";
    const words = content.split(/\s+/).filter(Boolean).length;
    const estimatedTokens = Math.ceil(content.length / 4);
    return {
      words,
      characters: content.length,
      estimatedTokens,
      estimatedCostUsd: estimatedTokens * 0.000002,
      scanCached: node.scanState === "scanned",
      needsConsent: words > 2000,
    };
  });
}
