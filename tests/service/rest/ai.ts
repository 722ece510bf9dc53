// The AI assistant's routes that are neither chat streams nor threads (./chat, ./threads): web
// research, and the suggestions the page accepts or dismisses.
import { documentOfText } from "../../support/content_trees";
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, type Card } from "./state";
import type { RestStore } from "./store";
import { newCard } from "./cards";

const researchProviders = ["tavily", "brave", "exa", "perplexity"];

// What the stand-in's search finds: a few fixed pages, so the same query always answers the
// same results in the same order, and a query of other words finds nothing.
const researchLibrary = [
  {
    url: "https://example.org/lighthouses/first-light",
    title: "The first light of the northern lighthouses",
    snippet: "The lighthouse was first lit in 1871, after four years of building on the reef.",
    publishedAt: "2019-05-14",
  },
  {
    url: "https://example.org/keepers/logbooks",
    title: "Keepers' logbooks, 1860–1920",
    snippet: "Daily entries of the lighthouse keepers: weather, lamp oil and passing ships.",
    publishedAt: null,
  },
  {
    url: "https://example.org/harbours/tides",
    title: "Tide tables of the old harbour",
    snippet: "How the harbour's tides were measured before the breakwater was built.",
    publishedAt: "2021-11-02",
  },
  {
    url: "https://example.org/islands/storms",
    title: "Storms on the outer islands",
    snippet: "A record of the great storms and the ships the lighthouse could not save.",
    publishedAt: "2008-01-30",
  },
];

function searchLibrary(query: string, provider: string): unknown[] {
  const words = query.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? [];
  return researchLibrary
    .map((page, order) => {
      const haystack = `${page.title} ${page.snippet}`.toLowerCase();
      return { page, order, score: words.filter((word) => haystack.includes(word)).length };
    })
    .filter((hit) => hit.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .map(({ page }) => ({ ...page, provider }));
}

export function addAiRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/projects/:id/research`, (request, body) => {
    store.project(request.params.id);
    const config = (body.config ?? null) as Record<string, unknown> | null;
    const given = (body.request ?? null) as Record<string, unknown> | null;
    if (!config || typeof config !== "object" || !researchProviders.includes(text(config.provider))) {
      refuse(400, "Choose a research provider.");
    }
    if (!given || typeof given !== "object" || !text(given.question).trim() || !text(given.query).trim()) {
      refuse(400, "A research request needs a question and a query.");
    }
    // A provider that turns the key away answers, and the service passes its words on.
    if (!text(config!.apiKey).trim()) return { ok: false, error: { message: "The research provider needs an API key." } };
    // A test may fix the results instead.
    if (store.state.researchResults) return { ok: true, results: store.state.researchResults };
    return { ok: true, results: searchLibrary(text(given!.query), text(config!.provider)) };
  });

  route("DELETE", `${v1}/reader-messages/:id/suggestion`, (request) => {
    const member = ({ checklist: "checklistSuggestion", charter: "charterSuggestion", research: "researchRequest" } as const)[
      String(request.url.searchParams.get("kind")) as "checklist"
    ];
    if (!member) refuse(400, 'The kind must be "checklist", "charter" or "research".');
    for (const p of store.state.projects) {
      for (const t of p.readerThreads) {
        const message = (t.messages as Card[] | undefined)?.find((m) => m.id === request.params.id);
        if (message) {
          message[member] = null;
          store.touch(p);
          return { ok: true };
        }
      }
    }
    return refuse(404, "Message not found.");
  });

  route("POST", `${v1}/projects/:id/suggestions`, (request, body) => {
    const p = store.project(request.params.id);
    const { kind, ...fields } = body;
    switch (kind) {
      case "document": {
        const markdown = text(fields.markdown);
        const node = store.makeNode(p, {
          title: text(fields.title, "Untitled"),
          nodeKind: fields.nodeKind === "folder" ? "folder" : "document",
          parentId: store.checkParent(p, fields.parentId, null),
          contentText: markdown,
          contentJson: JSON.stringify(documentOfText(markdown)),
        });
        return { created: { id: node.id, parentId: node.parentId, nodeKind: node.nodeKind, title: node.title } };
      }
      case "checklist": {
        const item: Card = {
          id: store.newId("chk"),
          documentId: fields.documentId ?? null,
          title: text(fields.title),
          description: text(fields.description),
          category: text(fields.category, "structure"),
          state: "open",
          createdAt: iso(store.now()),
        };
        p.checklistItems.push(item);
        store.touch(p);
        return { ok: true, item };
      }
      case "charter":
        return { ok: true, item: newCard(store, "charter", p, { ...fields, state: "accepted" }) };
      case "source": {
        const result = (fields.result ?? {}) as Record<string, unknown>;
        const item = newCard(store, "bibliography", p, {
          documentId: fields.documentId ?? null,
          title: text(result.title),
          url: text(result.url),
          author: text(result.author),
          summary: text(result.summary ?? result.snippet),
          type: "web",
          createdBy: "ai",
        });
        return { ok: true, item };
      }
      default:
        return refuse(400, "Unknown suggestion kind.");
    }
  });
}
