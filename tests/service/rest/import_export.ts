// A project archive imported as a new project, and a project or a selection of it exported:
// the PDF manuscript the page prints (JSON, with an entity tag), or a file to save.
import { documentOfText } from "../../support/content_trees";
import { json, type ServiceReply } from "../server";
import { exportFile } from "./export_files";
import { importArchive, manuscriptOf } from "./files";
import { parseBody, refuse, text, v1 } from "./request";
import { reply, type Route } from "./route";
import { treeOrder, type StoredNode, type StoredProject } from "./state";
import { systemDocumentTitles, type RestStore } from "./store";

function exportSelection(store: RestStore, p: StoredProject, documentIds: unknown, includeChildren: boolean): StoredNode[] {
  const ids =
    typeof documentIds === "string" ? documentIds.split(",").filter(Boolean) : Array.isArray(documentIds) ? (documentIds as string[]) : [];
  const wanted = new Set(ids);
  if (includeChildren) for (const id of ids) for (const d of store.descendants(p, id)) wanted.add(d.id);
  return treeOrder(p).filter((d) => {
    if (d.nodeKind !== "document" || d.status === "material") return false;
    if (d.parentId === null && systemDocumentTitles.has(d.title)) return false;
    return ids.length === 0 || wanted.has(d.id);
  });
}

function fileReply(file: { name: string; type: string; bytes: Uint8Array }): ServiceReply {
  const ascii = file.name.replace(/[^\x20-\x7e]/g, "_").replace(/"/g, "'");
  return {
    status: 200,
    headers: {
      "content-type": file.type,
      "content-disposition": `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(file.name)}`,
    },
    body: Buffer.from(file.bytes),
  };
}

export function addImportExportRoutes(route: Route, store: RestStore): void {
  route("POST", `${v1}/import/archive`, async (request) => {
    const form = await new Response(new Uint8Array(request.body), {
      headers: { "content-type": String(request.headers["content-type"] ?? "") },
    })
      .formData()
      .catch(() => refuse(400, "The upload is not a multipart form."));
    const file = form.get("file");
    if (!file || typeof file === "string") refuse(400, "The form has no file.");
    const archive = importArchive(new Uint8Array(await (file as Blob).arrayBuffer()));
    if ("error" in archive) refuse(422, archive.error);
    const imported = (archive as Exclude<typeof archive, { error: string }>).project;
    const p = store.makeProject({
      name: imported.name,
      kind: imported.kind,
      language: imported.language,
      publishingJson: imported.publishingJson,
    });
    const ids = new Map<string, string>();
    for (const d of imported.documents) {
      const node = store.makeNode(p, {
        title: d.title,
        nodeKind: d.nodeKind,
        systemRole: d.systemRole,
        status: d.status,
        parentId: d.parentId ? (ids.get(d.parentId) ?? null) : null,
        contentJson: d.contentJson || JSON.stringify(documentOfText(d.contentText)),
        contentText: d.contentText,
        synopsis: d.synopsis,
      });
      ids.set(d.id, node.id);
    }
    const first = treeOrder(p).find((d) => d.nodeKind === "document" && !(d.parentId === null && systemDocumentTitles.has(d.title)));
    return { projectId: p.id, firstDocumentId: first?.id ?? null };
  });

  route("POST", `${v1}/projects/:id/export`, async (request) => {
    const p = store.project(request.params.id);
    const type = String(request.headers["content-type"] ?? "");
    if (type.includes("json")) {
      const body = parseBody(request);
      const includeChildren = body.includeChildren === true || body.includeChildren === "true";
      const answer = manuscriptOf(p, exportSelection(store, p, body.documentIds, includeChildren), text(body.format, "pdf"));
      if (request.headers["if-none-match"] === answer.etag) return reply({ status: 304, headers: { etag: answer.etag } });
      return reply(json(200, answer.body, { etag: answer.etag }));
    }
    const form = await new Response(new Uint8Array(request.body), { headers: { "content-type": type } })
      .formData()
      .catch(() => refuse(400, "The export request is neither JSON nor a form."));
    const field = (name: string) => (typeof form.get(name) === "string" ? (form.get(name) as string) : "");
    const cover = form.get("cover") ?? form.get("coverImage");
    const file = await exportFile(
      p,
      exportSelection(store, p, field("documentIds"), field("includeChildren") === "true"),
      field("format") || "epub",
      {
        title: field("title"),
        author: field("author"),
        cover:
          cover && typeof cover !== "string"
            ? { type: (cover as Blob).type, bytes: new Uint8Array(await (cover as Blob).arrayBuffer()) }
            : null,
        whole: field("documentIds") === "",
      },
    );
    if ("error" in file) return refuse(400, file.error);
    return reply(fileReply(file));
  });

  route("GET", `${v1}/projects/:id/export`, async (request) => {
    const p = store.project(request.params.id);
    const query = request.url.searchParams;
    const selection = exportSelection(store, p, query.get("documentIds") ?? "", query.get("includeChildren") === "true");
    const file = await exportFile(p, selection, query.get("format") ?? "", {
      title: query.get("title") ?? "",
      author: query.get("author") ?? "",
      cover: null,
      whole: !query.get("documentIds"),
    });
    if ("error" in file) return refuse(400, file.error);
    return reply(fileReply(file));
  });
}
