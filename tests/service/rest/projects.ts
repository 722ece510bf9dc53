// The workspace snapshot and the projects in it: made (blank or the sample), renamed,
// reordered, their publishing details, brief, pulse and usage, trashed or removed.
import { documentOfText } from "../../support/content_trees";
import { json } from "../server";
import { refuse, text, v1 } from "./request";
import { reply, type Route } from "./route";
import { iso } from "./state";
import { systemDocumentTitles, type RestStore } from "./store";
import { announcementView, projectView } from "./views";

export function addProjectRoutes(route: Route, store: RestStore): void {
  route("GET", `${v1}/workspace`, (request) => {
    const lean = request.url.searchParams.get("lean") === "1";
    const only = request.url.searchParams.get("projectId");
    const projects = store.liveProjects().filter((p) => only === null || p.id === only);
    return {
      projects: projects.map((p) => projectView(store, p, !lean)),
      userSettings: store.state.settings,
      announcements: store.state.announcements.filter((a) => !a.hidden).map(announcementView),
      ownerId: store.state.ownerId,
    };
  });

  route("POST", `${v1}/projects`, (_request, body) => {
    const name = text(body.name).trim() || refuse(400, "The project needs a name.");
    const p = store.makeProject({ name, kind: text(body.kind, "fiction") });
    const brief = text(body.brief);
    store.makeNode(p, { title: "Project Brief", contentText: brief, contentJson: JSON.stringify(documentOfText(brief)) });
    return reply(json(200, p.id));
  });

  route("POST", `${v1}/projects/sample`, () => {
    const p = store.makeProject({ name: "Sample: The Lighthouse", isSample: true });
    const brief = "A keeper, a storm and a letter that should not exist.";
    store.makeNode(p, { title: "Project Brief", contentText: brief, contentJson: JSON.stringify(documentOfText(brief)) });
    const part = store.makeNode(p, { title: "Part One", nodeKind: "folder" });
    const chapter = "The lamp had not failed in forty years.\n\nThat night it did.";
    store.makeNode(p, {
      title: "Chapter 1",
      parentId: part.id,
      contentText: chapter,
      contentJson: JSON.stringify(documentOfText(chapter)),
    });
    return { projectId: p.id };
  });

  route("PATCH", `${v1}/projects/:id`, (request, body) => {
    const p = store.project(request.params.id);
    if (body.name !== undefined) p.name = text(body.name).trim() || refuse(400, "The project needs a name.");
    if (body.language !== undefined) p.language = text(body.language, p.language);
    if (body.kind !== undefined) p.kind = text(body.kind, p.kind);
    store.touch(p);
    return { id: p.id, name: p.name, kind: p.kind, language: p.language };
  });

  route("PATCH", `${v1}/projects/:id/publishing`, (request, body) => {
    const p = store.project(request.params.id);
    p.publishingJson = JSON.stringify(body);
    store.touch(p);
    return { publishing: body };
  });

  route("POST", `${v1}/projects/reorder`, (_request, body) => {
    const ids = Array.isArray(body.projectIds) ? (body.projectIds as string[]) : refuse(400, "projectIds is required.");
    const ordered = [...ids.map((id) => store.project(id)), ...store.liveProjects().filter((p) => !ids.includes(p.id))];
    ordered.forEach((p, i) => (p.sortOrder = i));
    return { ok: true };
  });

  route("POST", `${v1}/projects/:id/brief`, (request) => {
    const p = store.project(request.params.id);
    const existing = store.children(p, null).find((d) => systemDocumentTitles.has(d.title));
    return { documentId: (existing ?? store.makeNode(p, { title: "Project Brief" })).id };
  });

  route("GET", `${v1}/projects/:id/pulse`, (request) => {
    const p = store.project(request.params.id);
    return {
      pulse: {
        projects: store.liveProjects().length,
        rows: p.documents.filter((d) => d.deletedAt === null).length,
        revision: iso(p.changedAt),
      },
    };
  });

  route("DELETE", `${v1}/projects/:id`, (request) => {
    const p = store.project(request.params.id, { trashed: true });
    if (p.isSample || p.deletedAt !== null) {
      const ids = new Set(p.documents.map((d) => d.id));
      store.state.versions = store.state.versions.filter((v) => !ids.has(v.documentId));
      store.state.projects = store.state.projects.filter((q) => q !== p);
      return { deletedProjectId: p.id };
    }
    p.deletedAt = store.stamp();
    return { trashedProjectId: p.id };
  });
}
