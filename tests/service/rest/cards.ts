// The story cards (characters, locations, periods, charter rules, sources): made, edited,
// given a profile document, deleted one by one or in bulk, merged, their evidence checked,
// and reordered.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, type Card, type StoredProject } from "./state";
import type { RestStore } from "./store";

// The card kinds: path segment -> the project's list, its system folder and its card kind.
export const cardKinds = {
  characters: { list: "characters", role: "characters", kind: "character" },
  locations: { list: "locations", role: "locations", kind: "location" },
  periods: { list: "periods", role: "periods", kind: "period" },
  charter: { list: "charterItems", role: "charter", kind: "charter" },
  bibliography: { list: "bibliographyItems", role: "sources", kind: "source" },
} as const;
export type CardSegment = keyof typeof cardKinds;
type CardList = (typeof cardKinds)[CardSegment]["list"];

function findCard(store: RestStore, segment: CardSegment, id: string): { card: Card; project: StoredProject; list: Card[] } {
  const listName = cardKinds[segment].list;
  for (const p of store.state.projects) {
    const list = p[listName];
    const card = list.find((c) => c.id === id);
    if (card) return { card, project: p, list };
  }
  return refuse(404, "Card not found.");
}

export function newCard(store: RestStore, segment: CardSegment, p: StoredProject, fields: Record<string, unknown>): Card {
  const id = store.newId(cardKinds[segment].kind);
  const common = { id, sortOrder: p[cardKinds[segment].list].length };
  const evidence = { evidenceJson: "[]", sourceDocumentsJson: "[]" };
  const defaults: Record<CardSegment, Record<string, unknown>> = {
    characters: {
      name: "",
      aliasesJson: "[]",
      summary: "",
      characteristics: "",
      role: "unknown",
      pov: "unknown",
      status: "to_verify",
      confidence: null,
      ...evidence,
      profileDocument: null,
    },
    locations: { name: "", aliasesJson: "[]", summary: "", status: "to_verify", ...evidence, profileDocument: null },
    periods: { name: "", summary: "", status: "to_verify", notes: "", ...evidence },
    charter: {
      title: "",
      content: "",
      evidence: "",
      state: "open",
      category: "watchlist",
      updatedAt: iso(store.now()),
      profileDocument: null,
      documentId: null,
    },
    bibliography: {
      documentId: null,
      title: "",
      type: "other",
      author: "",
      year: "",
      url: "",
      publisher: "",
      summary: "",
      relevance: "",
      reliability: "medium",
      quote: "",
      createdBy: "user",
      profileDocument: null,
    },
  };
  const card: Card = { ...defaults[segment], ...fields, ...common };
  p[cardKinds[segment].list].push(card);
  store.touch(p);
  return card;
}

function updateCard(store: RestStore, segment: CardSegment, card: Card, fields: Record<string, unknown>): void {
  const { aliases, id: _id, ...rest } = fields;
  Object.assign(card, rest);
  if (Array.isArray(aliases) && (segment === "characters" || segment === "locations")) {
    card.aliasesJson = JSON.stringify(aliases);
  }
  if (segment === "charter") card.updatedAt = iso(store.now());
}

type Evidence = Record<string, unknown> & { id: string };
const readEvidence = (card: Card): Evidence[] => {
  let list: unknown;
  try {
    list = JSON.parse(text(card.evidenceJson, "[]"));
  } catch {
    list = [];
  }
  return (Array.isArray(list) ? list : []).map((entry) =>
    typeof entry === "string" ? { id: `legacy:${entry}`, excerpt: entry, source: "legacy" } : (entry as Evidence),
  );
};

function profileDocument(store: RestStore, segment: CardSegment, card: Card, p: StoredProject) {
  const existing = card.profileDocument as { id: string } | null;
  if (existing && p.documents.some((d) => d.id === existing.id && d.deletedAt === null)) return existing;
  const role = cardKinds[segment].role;
  const folder =
    p.documents.find((d) => d.systemRole === role && d.deletedAt === null) ??
    store.makeNode(p, { title: role[0].toUpperCase() + role.slice(1), nodeKind: "folder", systemRole: role });
  const title = text(card.name) || text(card.title) || "Untitled";
  const doc = store.makeNode(p, { title, parentId: folder.id, status: "material" });
  card.profileDocument = { id: doc.id, parentId: folder.id };
  return card.profileDocument;
}

export function addCardRoutes(route: Route, store: RestStore): void {
  for (const segment of Object.keys(cardKinds) as CardSegment[]) {
    route("POST", `${v1}/projects/:id/${segment}`, (request, body) => {
      const fields = segment === "charter" ? { category: text(body.category, "watchlist") } : {};
      return { createdId: newCard(store, segment, store.project(request.params.id), fields).id };
    });
    route("PATCH", `${v1}/${segment}/:id`, (request, body) => {
      const { card, project: p } = findCard(store, segment, request.params.id);
      updateCard(store, segment, card, body);
      store.touch(p);
      return { ok: true, item: card };
    });
    route("POST", `${v1}/${segment}/:id/profile`, (request) => {
      if (segment === "periods") refuse(404, "Periods have no profile document.");
      const { card, project: p } = findCard(store, segment, request.params.id);
      return { profileDocument: profileDocument(store, segment, card, p) };
    });
    if (segment !== "periods") {
      route("DELETE", `${v1}/${segment}/:id`, (request) => {
        const { card, project: p, list } = findCard(store, segment, request.params.id);
        list.splice(list.indexOf(card), 1);
        store.touch(p);
        return { ok: true, deletedId: card.id };
      });
    }
    if (segment !== "bibliography") {
      route("POST", `${v1}/${segment}/delete`, (_request, body) => {
        const ids = new Set(Array.isArray(body.ids) ? (body.ids as string[]) : []);
        let deleted = 0;
        for (const p of store.state.projects) {
          const list = p[cardKinds[segment].list as CardList];
          const kept = list.filter((c) => !ids.has(c.id));
          deleted += list.length - kept.length;
          if (kept.length !== list.length) {
            p[cardKinds[segment].list as CardList] = kept;
            store.touch(p);
          }
        }
        return { deleted };
      });
    }
  }

  for (const segment of ["characters", "locations"] as const) {
    route("POST", `${v1}/${segment}/merge`, (_request, body) => {
      const target = findCard(store, segment, text(body.targetId));
      const duplicate = findCard(store, segment, text(body.duplicateId));
      if (target.card === duplicate.card) refuse(422, "A card cannot be merged with itself.");
      if (target.project !== duplicate.project) refuse(422, "The cards belong to different projects.");
      const aliases = new Set<string>(JSON.parse(text(target.card.aliasesJson, "[]")));
      for (const alias of [text(duplicate.card.name), ...JSON.parse(text(duplicate.card.aliasesJson, "[]"))]) {
        if (alias && alias !== target.card.name) aliases.add(alias);
      }
      target.card.aliasesJson = JSON.stringify([...aliases]);
      target.card.evidenceJson = JSON.stringify([...readEvidence(target.card), ...readEvidence(duplicate.card)]);
      duplicate.list.splice(duplicate.list.indexOf(duplicate.card), 1);
      store.touch(target.project);
      return { ok: true, targetId: target.card.id, item: target.card };
    });

    const evidenceRoute = (method: string, change: (list: Evidence[], at: number, body: Record<string, unknown>) => void) =>
      route(method, `${v1}/${segment}/:id/evidence/:evidenceId`, (request, body) => {
        const { card, project: p } = findCard(store, segment, request.params.id);
        const list = readEvidence(card);
        const at = list.findIndex((e) => e.id === request.params.evidenceId);
        if (at < 0) refuse(404, "Evidence not found.");
        change(list, at, body);
        card.evidenceJson = JSON.stringify(list);
        store.touch(p);
        return { ok: true, item: card };
      });
    evidenceRoute("DELETE", (list, at) => list.splice(at, 1));
    evidenceRoute("PATCH", (list, at, body) => {
      if (!["verified", "missing", "needs_check"].includes(String(body.status))) refuse(400, "Unknown evidence status.");
      list[at] = { ...list[at], status: body.status, verifiedAt: body.status === "verified" ? iso(store.now()) : null };
    });
  }

  route("POST", `${v1}/cards/reorder`, (_request, body) => {
    const segment = (Object.keys(cardKinds) as CardSegment[]).find((s) => cardKinds[s].kind === body.kind);
    if (!segment) refuse(400, "Unknown card kind.");
    const ids = Array.isArray(body.ids) ? (body.ids as string[]) : [];
    if (ids.length === 0) return { ok: true };
    const { project: p } = findCard(store, segment!, ids[0]);
    const listName = cardKinds[segment!].list as CardList;
    const list = p[listName];
    const ordered = [
      ...ids.map((id) => list.find((c) => c.id === id) ?? refuse(404, "Card not found.")),
      ...list.filter((c) => !ids.includes(c.id)),
    ];
    ordered.forEach((c, i) => (c.sortOrder = i));
    p[listName] = ordered;
    store.touch(p);
    return { ok: true };
  });
}
