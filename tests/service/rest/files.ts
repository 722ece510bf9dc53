// The files the stand-in makes and reads: the project archive and its import, and the PDF
// manuscript the page prints. The other exports are in ./export_files.
import { createHash } from "node:crypto";
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import { iso, type StoredNode, type StoredProject } from "./state";

const archiveFormat = "quorvel-archive";

function markdown(nodes: StoredNode[]): string {
  return nodes.map((d) => `# ${d.title}\n\n${d.contentText.trim()}\n`).join("\n");
}

/** The project as an archive the import reads back: project.json plus one Markdown file a document. */
export function projectArchive(p: StoredProject, nodes: StoredNode[]): Uint8Array {
  const project = {
    format: archiveFormat,
    version: 1,
    project: { name: p.name, kind: p.kind, language: p.language, publishingJson: p.publishingJson },
    documents: nodes.map((d) => ({
      id: d.id,
      parentId: d.parentId,
      nodeKind: d.nodeKind,
      systemRole: d.systemRole,
      title: d.title,
      status: d.status,
      contentJson: d.contentJson,
      contentText: d.contentText,
      synopsis: d.synopsis,
    })),
  };
  const files: Zippable = { "project.json": strToU8(JSON.stringify(project, null, 2)) };
  nodes.forEach((d, i) => {
    if (d.nodeKind === "document")
      files[`documents/${String(i + 1).padStart(3, "0")} ${d.title.replace(/[/\\]/g, "-")}.md`] = strToU8(markdown([d]));
  });
  return zipSync(files);
}

/** The answer to the PDF pipeline's manuscript request, with an ETag of its content. */
export function manuscriptOf(p: StoredProject, nodes: StoredNode[], format: string) {
  const body = {
    manuscript: {
      projectName: p.name,
      language: p.language,
      documents: nodes.map((d) => ({
        id: d.id,
        parentId: d.parentId,
        title: d.title,
        status: d.status,
        contentJson: d.contentJson,
        contentText: d.contentText,
        createdAt: iso(d.createdAt),
        updatedAt: iso(d.updatedAt),
      })),
    },
    filename: `${p.name}.${format === "pdf" ? "pdf" : format}`,
  };
  const etag = `"${createHash("sha1").update(JSON.stringify(body)).digest("hex")}"`;
  return { body, etag };
}

export interface ImportedProject {
  name: string;
  kind: string;
  language: string;
  publishingJson: string;
  documents: Pick<
    StoredNode,
    "id" | "parentId" | "nodeKind" | "systemRole" | "title" | "status" | "contentJson" | "contentText" | "synopsis"
  >[];
}

export function importArchive(bytes: Uint8Array): { project: ImportedProject } | { error: string } {
  let entries: Record<string, Uint8Array>;
  try {
    entries = unzipSync(bytes);
  } catch {
    return { error: "The file is not a ZIP archive." };
  }
  const name = Object.keys(entries).find((path) => path === "project.json" || path.endsWith("/project.json"));
  if (!name) return { error: "This ZIP has no project.json, so it is not a Quorvel archive." };
  let parsed: { format?: string; project?: Partial<ImportedProject>; documents?: ImportedProject["documents"] };
  try {
    parsed = JSON.parse(strFromU8(entries[name]));
  } catch {
    return { error: "The archive's project.json is not valid JSON." };
  }
  if (parsed.format !== archiveFormat || !parsed.project || !Array.isArray(parsed.documents)) {
    return { error: "The archive's project.json is not one Quorvel wrote." };
  }
  const documents = parsed.documents.filter((d) => d && typeof d.id === "string" && typeof d.title === "string");
  return {
    project: {
      name: typeof parsed.project.name === "string" && parsed.project.name.trim() ? parsed.project.name : "Imported project",
      kind: parsed.project.kind ?? "fiction",
      language: parsed.project.language ?? "auto",
      publishingJson: parsed.project.publishingJson ?? "{}",
      documents: documents.map((d) => ({
        ...d,
        nodeKind: d.nodeKind === "folder" ? "folder" : "document",
        contentJson: typeof d.contentJson === "string" ? d.contentJson : "",
        contentText: typeof d.contentText === "string" ? d.contentText : "",
        systemRole: d.systemRole ?? null,
        status: d.status ?? "draft",
        synopsis: d.synopsis ?? null,
      })),
    },
  };
}
