// The checklist of things to look at in a project, and the writing goals measured against
// the project's or one document's text.
import { refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, summarize, treeOrder, type Card, type StoredProject } from "./state";
import type { RestStore } from "./store";
import { linked } from "./views";

function metricValue(p: StoredProject, documentId: unknown, metric: unknown): number {
  const nodes = typeof documentId === "string" ? p.documents.filter((d) => d.id === documentId) : treeOrder(p);
  const name = text(metric, "words") as keyof ReturnType<typeof summarize>["metrics"];
  return nodes
    .filter((d) => d.nodeKind === "document" && d.deletedAt === null)
    .reduce((sum, d) => sum + (summarize(d.contentText).metrics[name] ?? 0), 0);
}

export function addChecklistAndGoalRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/projects/:id/checklist`, (request, body) => {
    const p = store.project(request.params.id);
    const item: Card = {
      id: store.newId("chk"),
      documentId: typeof body.documentId === "string" ? body.documentId : null,
      title: text(body.title),
      description: text(body.description),
      category: text(body.category, "structure"),
      state: "open",
      createdAt: iso(store.now()),
    };
    p.checklistItems.push(item);
    store.touch(p);
    return { ok: true, item: { ...item, document: linked(p, item.documentId) } };
  });

  route("PATCH", `${v1}/checklist/:id`, (request, body) => {
    const found = store.findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    const { id: _id, ...fields } = body;
    Object.assign(found.item, fields);
    store.touch(found.project);
    return { ok: true, item: found.item };
  });

  route("DELETE", `${v1}/checklist/:id`, (request) => {
    const found = store.findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    found.project.checklistItems = found.list.filter((c) => c !== found.item);
    store.touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });

  route("POST", `${v1}/projects/:id/goals`, (request, body) => {
    const p = store.project(request.params.id);
    const { goalId, resetBaseline, projectId: _p, ...fields } = body;
    let goal = typeof goalId === "string" ? p.writingGoals.find((g) => g.id === goalId) : undefined;
    if (typeof goalId === "string" && !goal) refuse(404, "Goal not found.");
    if (!goal) {
      goal = { id: store.newId("goal"), state: "active", baselineValue: 0, periodStartedAt: null };
      p.writingGoals.push(goal);
    }
    Object.assign(goal, fields);
    if (resetBaseline || goal.periodStartedAt === null) {
      goal.baselineValue = metricValue(p, goal.documentId, goal.metric);
      goal.periodStartedAt = iso(store.now());
    }
    store.touch(p);
    return { ok: true, goal };
  });

  route("DELETE", `${v1}/goals/:id`, (request) => {
    const found = store.findItem("writingGoals", request.params.id) ?? refuse(404, "Goal not found.");
    found.project.writingGoals = found.list.filter((g) => g !== found.item);
    store.touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });
}
