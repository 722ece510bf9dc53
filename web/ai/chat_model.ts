// The chat's rules as plain data and functions: what a request carries, how a failed request
// explains itself, which reply counts as empty, what the waiting line says, and how tools,
// costs and tiers read. The chat and its cards are thin over these.
import type { UIMessage } from "ai";
import type { AiActiveConfig, AiResearchConfig } from "./settings_store";

export type CostTier = "cheap" | "light" | "medium" | "heavy" | "confirm";

export interface ChatUsage {
  costTier?: CostTier | string;
  contextLabels?: string[];
  modelRole?: string;
  estimatedCostUsd?: number;
  totalTokens?: number;
}

export interface ChatMessageMetadata {
  usedContext?: string[];
  usage?: ChatUsage;
  provider?: string;
  model?: string;
  /** Set on this device when the user picked a confirmation choice under the reply. */
  confirmationChoice?: string;
}

export type ChatMessage = UIMessage<ChatMessageMetadata>;
type Part = ChatMessage["parts"][number];

export interface ConfirmedContext {
  scope: string;
  originalRequest: string | null;
}

export interface ScanRequest {
  documentId: string | null;
  prompt: string | null;
}

/** What every request of the chat carries besides the messages (the chat's defaults). */
export interface ChatDefaults {
  projectId: string;
  documentId: string | null;
  threadId: string | null;
  newThread: boolean;
  selectedText: string | null;
  config: AiActiveConfig | null;
  researchConfig: AiResearchConfig | null;
  language: string;
  useQuorvelRouter: boolean;
}

/** The fields of one call: a send, a regeneration or an automatic send. */
export interface ChatCallFields {
  selectedText?: string | null;
  language?: string;
  boundedTurn?: boolean;
  confirmedContext?: ConfirmedContext | null;
  scan?: ScanRequest | null;
  retryVariation?: boolean;
}

export type ChatRequestBody = { messages: ChatMessage[] } & ChatDefaults & ChatCallFields;

/** The body posted to the chat endpoint: the messages, then the defaults, then the call's own fields. */
export function buildChatRequestBody(messages: ChatMessage[], defaults: ChatDefaults, call: object | undefined): ChatRequestBody {
  return { messages, ...defaults, ...(call as ChatCallFields | undefined) };
}

/** A blank text counts as none. */
export function nonBlank(value: string | null | undefined): string | null {
  return value && value.trim() !== "" ? value : null;
}

// ---------------------------------------------------------------------------------------------
// Failed requests

export const chatErrorPrefix = "quorvel-chat-error:";

export interface ChatErrorPayload {
  code: string;
  provider?: string;
  model?: string;
  limit?: number;
  requested?: number;
  fallback?: string;
  detail?: string;
}

export function parseChatError(text: string): ChatErrorPayload | null {
  if (!text.startsWith(chatErrorPrefix)) return null;
  try {
    const payload: unknown = JSON.parse(text.slice(chatErrorPrefix.length));
    if (typeof payload !== "object" || payload === null) return null;
    return typeof (payload as { code?: unknown }).code === "string" ? (payload as ChatErrorPayload) : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------------------------
// Messages

export function messageText(message: ChatMessage): string {
  return message.parts.map((part) => (part.type === "text" ? part.text : "")).join("");
}

export interface ToolPart {
  type: string;
  toolCallId: string;
  state: string;
  input?: unknown;
  output?: unknown;
  errorText?: string;
  approval?: { id: string; approved?: boolean };
}

export function isToolPart(part: Part): part is Part & ToolPart {
  return part.type.startsWith("tool-");
}

export const toolNameOf = (part: ToolPart): string => part.type.slice("tool-".length);

export const suggestionTools = new Set(["suggest_checklist_item", "suggest_document", "suggest_research", "offer_document_scan"]);

/** A reply with nothing to read: only step markers and blank texts, and not cut short. */
export function isEmptyReply(message: ChatMessage): boolean {
  return (
    message.role === "assistant" &&
    message.parts.every((part) => part.type === "step-start" || (part.type === "text" && part.text.trim() === ""))
  );
}

/** A reply that waits for the user (an approval) or offers a checklist item is never retried or reloaded. */
export function waitsForUser(message: ChatMessage): boolean {
  return message.parts.some(
    (part) => (isToolPart(part) && part.state === "approval-requested") || part.type === "tool-suggest_checklist_item",
  );
}

const inQuotes = (value: unknown): string | null => (typeof value === "string" ? `“${value}”` : null);

const toolLabels: Record<string, { label: string; detail?: (input: Record<string, unknown>) => string | null }> = {
  list_documents: { label: "Checking the document map" },
  read_document: { label: "Reading from the project", detail: (input) => inQuotes(input.title) },
  search_project: { label: "Searching the project", detail: (input) => inQuotes(input.query) },
  search_sources: { label: "Searching the web", detail: (input) => inQuotes(input.query) },
  save_source: { label: "Saving to Sources", detail: (input) => inQuotes(input.title) },
  get_project_memory: { label: "Consulting project memory", detail: (input) => (typeof input.kind === "string" ? input.kind : null) },
};

export function toolProgressLabel(part: ToolPart): string {
  const known = toolLabels[toolNameOf(part)];
  if (!known) return "Working";
  const input = typeof part.input === "object" && part.input !== null ? (part.input as Record<string, unknown>) : {};
  const detail = known.detail?.(input) ?? null;
  return detail ? `${known.label}: ${detail}` : known.label;
}

/** The newest tool at work in a message, for the waiting line. */
export function runningToolLabel(message: ChatMessage): string | null {
  for (let i = message.parts.length - 1; i >= 0; i--) {
    const part = message.parts[i];
    if (!isToolPart(part)) continue;
    if (suggestionTools.has(toolNameOf(part)) || part.state === "approval-requested") continue;
    return toolProgressLabel(part);
  }
  return null;
}

export function normalizeChoiceText(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .normalize("NFD")
    .replace(/\p{Diacritic}/gu, "");
}

const pendingByChoice: Record<string, string> = {
  "use full project": "Preparing the project-wide memory...",
  "use active document": "Preparing the document read...",
  "use project memory": "Preparing the project memory...",
  "use selected text": "Reading the selected passage...",
};

export function pendingStatusLabel(messages: ChatMessage[]): string {
  const lastUser = [...messages].reverse().find((m) => m.role === "user");
  return pendingByChoice[normalizeChoiceText(lastUser ? messageText(lastUser) : "")] ?? "Thinking...";
}

/** The line shown while a turn waits: the running tool, else the service's status, else the conversation's guess. */
export function pendingStatus(running: boolean, messages: ChatMessage[], statusText: string | null): string {
  const last = messages.at(-1);
  if (running && last?.role === "assistant" && messageText(last) === "") {
    const tool = runningToolLabel(last);
    if (tool) return tool;
  }
  return statusText ?? pendingStatusLabel(messages);
}

// ---------------------------------------------------------------------------------------------
// Costs

export function formatCostEstimate(cost: number | null | undefined): string | null {
  if (cost === null || cost === undefined || !Number.isFinite(cost)) return null;
  if (cost < 0.0001) return "<$0.0001";
  if (cost < 0.01) return `~$${cost.toFixed(4)}`;
  return `~$${cost.toFixed(2)}`;
}

export const costTierLabels: Record<CostTier, string> = {
  cheap: "Cheap",
  light: "Light",
  medium: "Medium",
  heavy: "Heavy",
  confirm: "Confirm",
};

export function costTierOf(usage: ChatUsage | undefined): string | null {
  if (!usage) return null;
  if (usage.costTier) return usage.costTier;
  const cost = usage.estimatedCostUsd;
  if (typeof cost === "number") {
    if (cost >= 0.05) return "heavy";
    if (cost >= 0.01) return "medium";
    if (cost >= 0.001) return "light";
  }
  const tokens = usage.totalTokens ?? 0;
  if (tokens === 0) return null;
  if (tokens >= 9000) return "heavy";
  if (tokens >= 2500) return "medium";
  if (tokens >= 700) return "light";
  return "cheap";
}

// ---------------------------------------------------------------------------------------------
// Answers' links

/** The address an answer's link may open: http and https only, anything else is not a link. */
export function safeLinkTarget(href: string | null | undefined): string | null {
  if (!href) return null;
  try {
    const url = new URL(href);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------------------------
// What a reply used, and the choices of a costly one

export interface ContextItem {
  text: string;
  tone: "plain" | "document";
}

/** The context labels as the reply's line shows them: words and document names apart, no repeats. */
export function contextLabelItems(labels: string[], tier: string | null): ContextItem[] {
  if (tier === "cheap") return [];
  const items: ContextItem[] = [];
  const add = (item: ContextItem) => {
    if (!items.some((known) => known.text === item.text && known.tone === item.tone)) items.push(item);
  };
  for (const raw of new Set(labels.map((label) => label.trim()).filter(Boolean))) {
    const named = /^(Read|Scan|Offered scan): (.+)$/.exec(raw);
    if (named) {
      add({ text: named[1], tone: "plain" });
      add({ text: named[2], tone: "document" });
    } else if (raw === "Current document" || raw.startsWith("Document:")) {
      add({ text: raw.replace(/^Document:\s*/, ""), tone: "document" });
    } else add({ text: raw, tone: "plain" });
  }
  return items;
}

export interface ConfirmationChoice {
  label: string;
  value: string;
  scope: string;
  primary?: boolean;
}

export function confirmationChoices(message: ChatMessage): ConfirmationChoice[] {
  const labels = message.metadata?.usedContext ?? message.metadata?.usage?.contextLabels ?? [];
  const text = normalizeChoiceText(messageText(message));
  const selected = labels.some((label) => normalizeChoiceText(label) === "selected text");
  if (selected && ["selected", "selezion", "passaggio"].some((word) => text.includes(word))) {
    return [{ label: "Use selected text", value: "Use selected text", scope: "selected_text", primary: true }];
  }
  return [
    { label: "Active document", value: "Use active document", scope: "active_document", primary: true },
    { label: "Project memory", value: "Use project memory", scope: "project_memory" },
    { label: "Full project", value: "Use full project", scope: "full_project" },
  ];
}

export function replyTier(message: ChatMessage): string | null {
  const usage = message.metadata?.usage;
  return usage?.costTier ?? costTierOf(usage);
}

/** The choice the user made under a confirm reply, read from the message that followed it. */
export function confirmationChoiceOf(message: ChatMessage, next: ChatMessage | undefined): string | null {
  if (message.role !== "assistant" || replyTier(message) !== "confirm" || next?.role !== "user") return null;
  const answer = normalizeChoiceText(messageText(next));
  return confirmationChoices(message).find((choice) => normalizeChoiceText(choice.value) === answer)?.label ?? null;
}

/** The text of the nearest earlier user message that has one: what a confirmation confirms. */
export function originalRequestOf(messages: ChatMessage[], replyIndex: number): string | null {
  for (let i = replyIndex - 1; i >= 0; i--) {
    if (messages[i].role !== "user") continue;
    const text = messageText(messages[i]).trim();
    if (text) return text;
  }
  return null;
}
