import { describe, expect, it } from "vitest";
import {
  buildChatRequestBody,
  confirmationChoiceOf,
  confirmationChoices,
  contextLabelItems,
  costTierOf,
  formatCostEstimate,
  isEmptyReply,
  parseChatError,
  pendingStatus,
  runningToolLabel,
  safeLinkTarget,
  waitsForUser,
  type ChatDefaults,
  type ChatMessage,
} from "./chat_model";

const reply = (parts: unknown[], metadata?: ChatMessage["metadata"]): ChatMessage => ({
  id: "a",
  role: "assistant",
  parts: parts as ChatMessage["parts"],
  metadata,
});
const user = (text: string): ChatMessage => ({ id: "u", role: "user", parts: [{ type: "text", text }] });

describe("the request body", () => {
  const defaults: ChatDefaults = {
    projectId: "p",
    documentId: "d",
    threadId: null,
    newThread: true,
    selectedText: null,
    config: null,
    researchConfig: null,
    language: "en",
    useQuorvelRouter: true,
  };

  it("puts the call's own fields over the defaults, and the messages first", () => {
    const body = buildChatRequestBody([user("hi")], defaults, { selectedText: "chosen", language: "it", retryVariation: true });
    expect(Object.keys(body)[0]).toBe("messages");
    expect(body).toMatchObject({ selectedText: "chosen", language: "it", retryVariation: true, newThread: true, projectId: "p" });
  });
});

describe("parseChatError", () => {
  it.each([
    ['quorvel-chat-error:{"code":"context_window","model":"m"}', { code: "context_window", model: "m" }],
    ["quorvel-chat-error:not json", null],
    ['quorvel-chat-error:{"code":7}', null],
    ['quorvel-chat-error:["code"]', null],
    ['{"code":"context_window"}', null],
  ])("%s", (text, expected) => expect(parseChatError(text)).toEqual(expected));
});

describe("empty replies", () => {
  it.each([
    ["only a step marker and blank text", reply([{ type: "step-start" }, { type: "text", text: "  \n" }]), true],
    ["no parts at all", reply([]), true],
    ["some text", reply([{ type: "step-start" }, { type: "text", text: "Yes." }]), false],
    ["a tool call", reply([{ type: "tool-search_project", toolCallId: "c", state: "output-available", input: {} }]), false],
    ["the user's own message", { ...user(""), parts: [] } as ChatMessage, false],
  ])("%s: %s", (_name, message, empty) => expect(isEmptyReply(message)).toBe(empty));

  it("a reply waiting for an approval or offering a checklist item waits for the user", () => {
    expect(waitsForUser(reply([{ type: "tool-read_document", toolCallId: "c", state: "approval-requested", input: {} }]))).toBe(true);
    expect(waitsForUser(reply([{ type: "tool-suggest_checklist_item", toolCallId: "c", state: "output-available", input: {} }]))).toBe(
      true,
    );
    expect(waitsForUser(reply([{ type: "tool-read_document", toolCallId: "c", state: "output-available", input: {} }]))).toBe(false);
  });
});

describe("the waiting line", () => {
  const tool = (name: string, input: unknown, state = "input-available") => ({ type: `tool-${name}`, toolCallId: name, state, input });

  it.each([
    [[tool("read_document", { title: "Prologue" })], "Reading from the project: “Prologue”"],
    [[tool("get_project_memory", { kind: "characters" })], "Consulting project memory: characters"],
    [[tool("search_sources", { query: 7 })], "Searching the web"],
    [[tool("mystery_tool", {})], "Working"],
    // The newest tool counts; suggestions and pending approvals are not work in progress.
    [[tool("list_documents", {}), tool("search_project", { query: "tide" })], "Searching the project: “tide”"],
    [
      [tool("list_documents", {}), tool("suggest_document", { title: "x" }), tool("read_document", {}, "approval-requested")],
      "Checking the document map",
    ],
  ])("%j reads %s", (parts, label) => expect(runningToolLabel(reply(parts))).toBe(label));

  it.each([
    ["use full project", "Preparing the project-wide memory..."],
    ["  Use Active Document ", "Preparing the document read..."],
    ["use project memory", "Preparing the project memory..."],
    ["use sélected text", "Reading the selected passage..."],
    ["anything else", "Thinking..."],
  ])("after %j, with nothing else to say: %s", (text, label) => expect(pendingStatus(true, [user(text)], null)).toBe(label));

  it("prefers a running tool, then the service's status", () => {
    const working = [user("q"), reply([tool("list_documents", {})])];
    expect(pendingStatus(true, working, "Reading the project...")).toBe("Checking the document map");
    expect(pendingStatus(true, [user("q")], "Reading the project...")).toBe("Reading the project...");
  });
});

describe("costs", () => {
  it.each([
    [null, null],
    [0.00001, "<$0.0001"],
    [0.0042, "~$0.0042"],
    [0.01, "~$0.01"],
    [1.234, "~$1.23"],
  ])("%s costs %s", (cost, text) => expect(formatCostEstimate(cost)).toBe(text));

  it.each([
    [{ totalTokens: 0 }, null],
    [{ estimatedCostUsd: 0.02, totalTokens: 10 }, "medium"],
    [{ estimatedCostUsd: 0.05 }, "heavy"],
    [{ totalTokens: 700 }, "light"],
    [{ totalTokens: 699 }, "cheap"],
    [{ totalTokens: 9000 }, "heavy"],
    [{ costTier: "confirm", totalTokens: 10 }, "confirm"],
  ])("%j is %s", (usage, tier) => expect(costTierOf(usage)).toBe(tier));
});

describe("context labels", () => {
  it("splits read labels, keeps documents teal and drops repeats", () => {
    expect(contextLabelItems(["Read: Prologue", "Read: Prologue", "Current document", " "], "light")).toEqual([
      { text: "Read", tone: "plain" },
      { text: "Prologue", tone: "document" },
      { text: "Current document", tone: "document" },
    ]);
    expect(contextLabelItems(["Document:   Chapter 2", "Brief"], "medium")).toEqual([
      { text: "Chapter 2", tone: "document" },
      { text: "Brief", tone: "plain" },
    ]);
    expect(contextLabelItems(["Brief"], "cheap")).toEqual([]);
  });
});

describe("confirmations", () => {
  const confirm = (text: string, usedContext: string[]) => reply([{ type: "text", text }], { usedContext, usage: { costTier: "confirm" } });

  it("offers only the selected text when the reply asks about it", () => {
    expect(confirmationChoices(confirm("Uso il passaggio selezionato?", ["Selected text"])).map((c) => c.label)).toEqual([
      "Use selected text",
    ]);
    expect(confirmationChoices(confirm("How much should I read?", ["Selected text"])).map((c) => c.label)).toEqual([
      "Active document",
      "Project memory",
      "Full project",
    ]);
  });

  it("reads the choice from the user's next message even when none was clicked here", () => {
    expect(confirmationChoiceOf(confirm("How much?", []), user("use active document"))).toBe("Active document");
    expect(confirmationChoiceOf(confirm("How much?", []), user("something else"))).toBeNull();
    expect(confirmationChoiceOf(reply([{ type: "text", text: "x" }]), user("use active document"))).toBeNull();
  });
});

describe("answer links", () => {
  it.each([
    ["https://example.org/a", "https://example.org/a"],
    ["http://example.org", "http://example.org/"],
    ["javascript:alert(1)", null],
    ["JaVaScRiPt:alert(1)", null],
    ["data:text/html,<script>", null],
    ["file:///etc/passwd", null],
    ["/relative", null],
    [undefined, null],
  ])("%s opens %s", (href, target) => expect(safeLinkTarget(href)).toBe(target));
});
