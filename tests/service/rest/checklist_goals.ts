// The checklist of things to look at in a project, and the writing goals measured against
// the project's or one document's text.
import { instantOf, refuse, text, v1 } from "./request";
import type { Route } from "./route";
import { iso, summarize, treeOrder, type Card, type StoredProject } from "./state";
import { systemDocumentTitles, type RestStore } from "./store";
import { linked } from "./views";

const checklistCategories = ["structure", "source", "continuity", "style", "decision", "risk"];
const itemStates = ["open", "accepted", "resolved", "dismissed"];
const metrics = ["characters", "characters_without_spaces", "words", "sentences", "paragraphs", "lines", "pages"];

const oneOf = (value: unknown, allowed: readonly string[], error: string): string =>
  typeof value === "string" && allowed.includes(value) ? value : refuse(400, error);

const wholeFromOne = (value: unknown, error: string): number =>
  typeof value === "number" && Number.isInteger(value) && value >= 1 ? value : refuse(400, error);

/** The goal's fields as the page sends them, checked as the service checks them. */
function goalFields(p: StoredProject, body: Record<string, unknown>): Record<string, unknown> {
  const scope = oneOf(body.scope, ["project", "document"], "scope must be project or document.");
  const documentId = scope === "document" ? text(body.documentId) || refuse(400, "A document goal needs its document.") : null;
  if (documentId !== null && !p.documents.some((d) => d.id === documentId && d.deletedAt === null)) refuse(404, "Document not found.");
  const scheduleKind = oneOf(body.scheduleKind, ["none", "duration", "deadline"], "Unknown schedule kind.");
  const deadline = body.deadlineAt === null || body.deadlineAt === undefined ? null : instantOf(body.deadlineAt);
  if (scheduleKind === "deadline" && body.deadlineAt !== null && body.deadlineAt !== undefined && deadline === null)
    refuse(400, "deadlineAt is not a date.");
  return {
    scope,
    documentId,
    metric: oneOf(body.metric, metrics, "Unknown metric."),
    targetValue: wholeFromOne(body.targetValue, "The target must be a whole number of 1 or more."),
    scheduleKind,
    durationValue:
      scheduleKind === "duration" ? wholeFromOne(body.durationValue, "The duration must be a whole number of 1 or more.") : null,
    durationUnit: scheduleKind === "duration" ? oneOf(body.durationUnit, ["hours", "days", "weeks"], "Unknown duration unit.") : null,
    // Kept as sent, so the calendar date the page wrote comes back as it wrote it.
    deadlineAt: scheduleKind === "deadline" && deadline !== null ? body.deadlineAt : null,
  };
}

/** The figure a goal starts from: a document's, a folder's documents', or the manuscript's. */
function metricValue(store: RestStore, p: StoredProject, documentId: unknown, metric: unknown): number {
  const live = treeOrder(p);
  const nodes =
    typeof documentId === "string"
      ? live.filter((d) => d.id === documentId || store.descendants(p, documentId).includes(d))
      : live.filter((d) => d.status !== "material" && !(d.parentId === null && systemDocumentTitles.has(d.title)));
  const name = text(metric, "words") as keyof ReturnType<typeof summarize>["metrics"];
  return nodes.filter((d) => d.nodeKind === "document").reduce((sum, d) => sum + (summarize(d.contentText).metrics[name] ?? 0), 0);
}

export function addChecklistAndGoalRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/projects/:id/checklist`, (request, body) => {
    const p = store.project(request.params.id);
    const title = text(body.title).trim() || refuse(400, "The item needs a title.");
    const item: Card = {
      id: store.newId("chk"),
      documentId: typeof body.documentId === "string" ? body.documentId : null,
      title,
      description: text(body.description),
      category: body.category === undefined ? "risk" : oneOf(body.category, checklistCategories, "Unknown checklist category."),
      state: "open",
      createdAt: iso(store.now()),
    };
    p.checklistItems.push(item);
    store.touch(p);
    return { ok: true, item: { ...item, document: linked(p, item.documentId) } };
  });

  // Only the fields sent change, so two devices editing different fields both keep theirs.
  route("PATCH", `${v1}/checklist/:id`, (request, body) => {
    const found = store.findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    const changes: Record<string, unknown> = {};
    if (body.title !== undefined) changes.title = text(body.title).trim() || refuse(400, "The item needs a title.");
    if (body.description !== undefined) changes.description = text(body.description);
    if (body.category !== undefined) changes.category = oneOf(body.category, checklistCategories, "Unknown checklist category.");
    if (body.state !== undefined) changes.state = oneOf(body.state, itemStates, "Unknown checklist item state.");
    Object.assign(found.item, changes);
    store.touch(found.project);
    return { ok: true, item: { ...found.item, document: linked(found.project, found.item.documentId) } };
  });

  route("DELETE", `${v1}/checklist/:id`, (request) => {
    const found = store.findItem("checklistItems", request.params.id) ?? refuse(404, "Checklist item not found.");
    found.project.checklistItems = found.list.filter((c) => c !== found.item);
    store.touch(found.project);
    return { ok: true, deletedId: request.params.id };
  });

  route("POST", `${v1}/projects/:id/goals`, (request, body) => {
    const p = store.project(request.params.id);
    const { goalId, resetBaseline, projectId: _p, ...sent } = body;
    const fields = goalFields(p, sent);
    let goal = typeof goalId === "string" ? p.writingGoals.find((g) => g.id === goalId) : undefined;
    if (typeof goalId === "string" && !goal) refuse(404, "Goal not found.");
    if (!goal) {
      goal = { id: store.newId("goal"), state: "active", baselineValue: 0, periodStartedAt: null };
      p.writingGoals.push(goal);
    }
    Object.assign(goal, fields);
    if (resetBaseline || goal.periodStartedAt === null) {
      goal.baselineValue = metricValue(store, p, goal.documentId, goal.metric);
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
