// A document's content: the save with its conflict check, the synopsis, the pulse the page
// polls, and the routes that read or change the content of many documents at once (bulk
// content, find, replace).
import { documentOfText } from "../../support/content_trees";
import { instantOf, refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, treeOrder, type StoredNode, type StoredProject } from "./state";
import type { RestStore } from "./store";
import { autoVersionBeforeSave } from "./versions";
import { nodeView } from "./views";

function documentsOf(store: RestStore, body: Record<string, unknown>): { p: StoredProject; nodes: StoredNode[] } {
  const p = store.project(text(body.projectId));
  const ids = Array.isArray(body.documentIds) ? (body.documentIds as string[]) : null;
  const nodes = treeOrder(p).filter((d) => d.nodeKind === "document" && (!ids || ids.includes(d.id)));
  return { p, nodes };
}

function matcher(body: Record<string, unknown>): RegExp {
  const query = text(body.query);
  if (query === "") refuse(400, "The query is empty.");
  return new RegExp(query.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), body.caseSensitive ? "g" : "gi");
}

const findOccurrenceLimit = 50;

export function addContentRoutes(route: Route, store: RestStore): void {
  route("PUT", `${v1}/documents/:id/content`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    if ("updatedAt" in body && instantOf(body.updatedAt) !== node.updatedAt) {
      refuse(409, "This document was changed elsewhere.", { writtenBy: node.lastWriter, updatedAt: iso(node.updatedAt) });
    }
    if (typeof body.contentText !== "string" || body.contentJson === undefined) {
      refuse(400, "contentJson and contentText are required.");
    }
    const autoVersionCreated = autoVersionBeforeSave(store, node);
    store.writeContent(node, JSON.stringify(body.contentJson), body.contentText as string, null);
    store.touch(p);
    return { ok: true, updatedAt: iso(node.updatedAt), title: node.title, scanState: node.scanState, autoVersionCreated };
  });

  route("POST", `${v1}/documents/find`, (_request, body) => {
    const { nodes } = documentsOf(store, body);
    const pattern = matcher(body);
    const results = nodes
      .map((d) => {
        const matches = [...d.contentText.matchAll(pattern)];
        // Every match is counted; only the first ones are listed, as the hosted service does.
        const occurrences = matches.slice(0, findOccurrenceLimit).map((m, i) => {
          const previewBefore = d.contentText.slice(Math.max(0, m.index - 40), m.index);
          const previewAfter = d.contentText.slice(m.index + m[0].length, m.index + m[0].length + 40);
          return {
            id: `${d.id}:${i}`,
            ordinal: i,
            excerpt: `${previewBefore}${m[0]}${previewAfter}`,
            previewBefore,
            previewMatch: m[0],
            previewAfter,
          };
        });
        return { documentId: d.id, total: matches.length, occurrences };
      })
      .filter((r) => r.total > 0);
    return { results };
  });

  route("POST", `${v1}/documents/replace`, (_request, body) => {
    const { p, nodes } = documentsOf(store, body);
    const pattern = matcher(body);
    const replacement = text(body.replacement);
    const replaceIn = (value: unknown): unknown => {
      if (Array.isArray(value)) return value.map(replaceIn);
      if (value && typeof value === "object") {
        const out: Record<string, unknown> = {};
        for (const [k, v] of Object.entries(value))
          out[k] = k === "text" && typeof v === "string" ? v.replace(pattern, () => replacement) : replaceIn(v);
        return out;
      }
      return value;
    };
    let replacedMatches = 0;
    const updatedDocuments = [];
    for (const d of nodes) {
      const count = [...d.contentText.matchAll(pattern)].length;
      if (count === 0) continue;
      replacedMatches += count;
      let tree: unknown;
      try {
        tree = JSON.parse(d.contentJson);
      } catch {
        tree = documentOfText(d.contentText);
      }
      store.writeContent(
        d,
        JSON.stringify(replaceIn(tree)),
        d.contentText.replace(pattern, () => replacement),
        null,
      );
      updatedDocuments.push({
        id: d.id,
        title: d.title,
        updatedAt: iso(d.updatedAt),
        contentJson: d.contentJson,
        contentText: d.contentText,
      });
    }
    if (replacedMatches) store.touch(p);
    return { updatedDocuments, replacedMatches };
  });

  route("POST", `${v1}/documents/content`, (_request, body) => {
    const { nodes } = documentsOf(store, body);
    return {
      documents: nodes.map((d) => ({
        id: d.id,
        contentJson: d.contentJson,
        contentText: d.contentText,
        intakes: d.intakes,
        synopsis: d.synopsis,
        updatedAt: iso(d.updatedAt),
      })),
    };
  });

  route("POST", `${v1}/documents/:id/synopsis`, (request, body) => {
    const { node, project: p } = store.liveNode(request.params.id);
    node.synopsis = typeof body.synopsis === "string" ? body.synopsis : null;
    store.touch(p);
    return { synopsis: node.synopsis };
  });

  route("GET", `${v1}/documents/:id/pulse`, (request) => {
    const { node } = store.liveNode(request.params.id);
    const view = nodeView(store, node, store.findNode(node.id)!.project, false);
    return {
      pulse: {
        documentId: node.id,
        updatedAt: view.updatedAt,
        title: node.title,
        scanState: node.scanState,
        connectorActivity: view.connectorActivity,
      },
    };
  });
}
