// The AI assistant's routes that are neither chat streams nor threads (./chat, ./threads): web
// research, and the suggestions the page accepts or dismisses.
import { documentOfText } from "../../support/content_trees";
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, type Card } from "./state";
import type { RestStore } from "./store";
import { newCard } from "./cards";

export function addAiRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/projects/:id/research`, (request) => {
    store.project(request.params.id);
    if (!store.state.researchResults) return { ok: false, error: { message: "The stand-in service cannot search the web." } };
    return { ok: true, results: store.state.researchResults };
  });

  route("DELETE", `${v1}/reader-messages/:id/suggestion`, (request) => {
    const member = ({ checklist: "checklistSuggestion", charter: "charterSuggestion", research: "researchRequest" } as const)[
      String(request.url.searchParams.get("kind")) as "checklist"
    ];
    if (!member) refuse(400, "Unknown suggestion kind.");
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
