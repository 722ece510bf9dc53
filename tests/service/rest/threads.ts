// A project's conversations with the assistant: listed newest first, searched by the words of
// their titles and messages, renamed, deleted and branched. The chat stream (./chat) writes
// them; these routes only read and manage them.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, type AiThread } from "./state";
import type { RestStore } from "./store";

const snippetReach = 60;

function messageText(message: AiThread["messages"][number]): string {
  const parts = Array.isArray(message.parts) ? (message.parts as { type?: unknown; text?: unknown }[]) : [];
  return parts
    .filter((part) => part.type === "text")
    .map((part) => text(part.text))
    .join("");
}

function occurrences(haystack: string, needle: string): number[] {
  const found: number[] = [];
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) found.push(at);
  return found;
}

function snippetAround(body: string, at: number, length: number): string {
  const start = Math.max(0, at - snippetReach);
  const end = Math.min(body.length, at + length + snippetReach);
  return `${start > 0 ? "…" : ""}${body.slice(start, end).replace(/\s+/g, " ").trim()}${end < body.length ? "…" : ""}`;
}

const newestFirst = (a: AiThread, b: AiThread) => (b.updatedAt ?? 0) - (a.updatedAt ?? 0);

export function addThreadRoutes(route: Route, store: RestStore): void {
  const thread = (id: string) => store.state.aiThreads.find((t) => t.id === id) ?? refuse(404, "Thread not found.");
  const projectThreads = (projectId: string) => {
    store.project(projectId);
    return store.state.aiThreads.filter((t) => t.projectId === projectId).sort(newestFirst);
  };

  route("GET", `${v1}/quorvel/chat-threads`, (request) => ({
    threads: projectThreads(request.url.searchParams.get("projectId") ?? "").map((t) => ({
      id: t.id,
      title: t.title,
      updatedAt: iso(t.updatedAt ?? 0),
      messageCount: t.messages.length,
    })),
  }));

  route("GET", `${v1}/quorvel/chat-search`, (request) => {
    const query = (request.url.searchParams.get("q") ?? "").trim().toLowerCase();
    const threads = projectThreads(request.url.searchParams.get("projectId") ?? "");
    if (!query) return { results: [] };
    const results = [];
    for (const t of threads) {
      let matchCount = 0;
      let first: { messageId: string; snippet: string } | null = null;
      for (const message of t.messages) {
        const body = messageText(message);
        const found = occurrences(body.toLowerCase(), query);
        matchCount += found.length;
        if (found.length > 0 && !first) first = { messageId: message.id, snippet: snippetAround(body, found[0], query.length) };
      }
      const titleMatch = t.title.toLowerCase().includes(query);
      if (!first && !titleMatch) continue;
      results.push({
        threadId: t.id,
        title: t.title,
        snippet: first?.snippet ?? "",
        updatedAt: iso(t.updatedAt ?? 0),
        matchCount,
        ...(first ? { matchMessageId: first.messageId } : {}),
      });
    }
    return { results };
  });

  route("DELETE", `${v1}/ai/threads/:id`, (request) => {
    const t = thread(request.params.id);
    store.state.aiThreads = store.state.aiThreads.filter((x) => x !== t);
    store.save();
    return { ok: true, deletedId: t.id };
  });

  route("PATCH", `${v1}/ai/threads/:id`, (request, body) => {
    const t = thread(request.params.id);
    t.title = text(body.title, t.title);
    t.updatedAt = store.stamp();
    store.save();
    return { ok: true, thread: { id: t.id, title: t.title } };
  });

  route("POST", `${v1}/ai/threads/branch`, (_request, body) => {
    const t = thread(text(body.threadId));
    const upto = t.messages.findIndex((m) => m.id === body.uptoMessageId);
    if (upto < 0) refuse(404, "Message not found.");
    const branch: AiThread = {
      id: store.newId("thr"),
      projectId: t.projectId,
      title: `${t.title} (branch)`,
      messages: structuredClone(t.messages.slice(0, upto + 1)),
      updatedAt: store.stamp(),
    };
    store.state.aiThreads.push(branch);
    store.save();
    return { threadId: branch.id, title: branch.title };
  });
}
