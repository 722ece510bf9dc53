// The sidebar's three import routines: files (and folders) picked or dropped, one of the app's own
// project archives sent to the service, and a folder archive unpacked into the selected folder.
// Reading comes first; the creation then runs as the sidebar's one pending operation, one request
// after another, parents before what they hold.

import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import type { DocumentNode, Id, Project } from "@/api/model";
import type { ContentNode } from "@/editor/document/document_content";
import type { SaveScope, SaveState } from "@/editor/saving/save_status";
import { isSystemFolder } from "../document_tree";
import { isJunkPath, normalizeImportPath, parentPath, removeCommonRoot, titleFromPath } from "./import_paths";
import { planImport, type ImportPlan, type ReadResult, type ZipResult } from "./import_reading";

export interface ImportEntry {
  file: Blob & { name: string };
  path: string;
}

export interface ImportFailure {
  title: MessageDescriptor;
  message: MessageDescriptor;
  detail?: string;
}

export interface NewImportedNode {
  projectId: Id;
  parentId: Id | null;
  title: string;
}

export interface ImportContext {
  project: Project | null;
  selectedFolder: DocumentNode | null;
  createFolder(input: NewImportedNode): Promise<Id>;
  createDocument(input: NewImportedNode & { contentJson: ContentNode; contentText: string }): Promise<Id>;
  /** The service's answer to an uploaded project archive; throws with the service's text. */
  uploadArchive(file: Blob): Promise<{ projectId: Id; firstDocumentId: Id | null }>;
  readFiles(entries: ImportEntry[]): Promise<ReadResult[]>;
  readZip(file: Blob): Promise<ZipResult>;
  /** Throws an error named "ArchiveLimitError" for an archive too large to open. */
  inspectArchive(file: Blob): Promise<{ appArchive: boolean }>;
  onChanged(documentId: Id | null, projectId: Id, folderId: Id | null): Promise<void>;
  /** The sidebar's pending operation: its buttons are disabled while it runs. */
  pending(operation: () => Promise<void>): Promise<void>;
  report(status: SaveState, scope: SaveScope, message: string): void;
  showError(failure: ImportFailure): void;
  log(text: string, error: unknown): void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "") || "Unknown error";

/** The paths as the import uses them: clutter gone, and the shared root unless it is kept. */
export function prepareEntries(entries: ImportEntry[], keepRoot: boolean): ImportEntry[] {
  const kept = entries
    .map((entry) => ({ ...entry, path: normalizeImportPath(entry.path) }))
    .filter((entry) => entry.path && !isJunkPath(entry.path));
  if (keepRoot) return kept;
  const paths = removeCommonRoot(kept.map((entry) => entry.path));
  return kept.map((entry, i) => ({ ...entry, path: paths[i] }));
}

const count = (n: number, one: string, other: string) => (n === 1 ? one : other.replace("{n}", String(n)));

/** "Imported 3 documents", with the skipped files and the files read as Windows-1252 noted. */
export function importedStatus(documents: number, skipped: number, reencoded: number): string {
  const base = skipped > 0 ? `Imported ${documents}, skipped ${skipped}` : count(documents, "Imported document", "Imported {n} documents");
  return withEncodingNote(base, reencoded);
}

function withEncodingNote(base: string, reencoded: number): string {
  return reencoded > 0 ? `${base}; ${count(reencoded, "1 file", "{n} files")} read as Windows-1252` : base;
}

/** Folders first (each inside the one made for its parent path), then the documents, in order. */
async function createPlan(plan: ImportPlan, project: Project, folderId: Id | null, context: ImportContext): Promise<Id | null> {
  const made = new Map<string, Id>();
  const parentOf = (path: string | null) => (path !== null ? (made.get(path) ?? folderId) : folderId);
  for (const path of plan.folders) {
    made.set(path, await context.createFolder({ projectId: project.id, parentId: parentOf(parentPath(path)), title: titleFromPath(path) }));
  }
  let first: Id | null = null;
  for (const document of plan.documents) {
    const id = await context.createDocument({
      projectId: project.id,
      parentId: parentOf(document.parentPath),
      title: document.title,
      contentJson: document.contentJson,
      contentText: document.contentText,
    });
    first ??= id;
  }
  return first;
}

export async function importFiles(input: ImportEntry[], keepRoot: boolean, context: ImportContext): Promise<void> {
  const entries = prepareEntries(input, keepRoot);
  if (entries.length === 0) return;
  const { project, selectedFolder } = context;
  if (selectedFolder && isSystemFolder(selectedFolder)) {
    context.showError({
      title: msg`Use the card action`,
      message: msg`System folders receive documents from their project cards.`,
      detail: "Open a character, location, Charter item, or source card and create its profile document from there.",
    });
    context.report("error", "document", "Create profile documents from cards");
    return;
  }
  const archives = entries.filter((entry) => /\.zip$/i.test(entry.path));
  if (archives.length > 0) {
    if (entries.length > 1) {
      context.showError({
        title: msg`Import needs one archive`,
        message: msg`Drop or choose one archive at a time.`,
        detail: "Markdown and text files can be imported together, but ZIP imports must run alone.",
      });
      context.report("error", "project", "Import one archive at a time");
      return;
    }
    return importArchive(archives[0].file, context);
  }
  if (!project) {
    context.showError({
      title: msg`Select a project first`,
      message: msg`Markdown and text files need a destination project.`,
      detail: "Select a project or import a Quorvel archive, which can create its own project.",
    });
    context.report("error", "document", "Select a project to import documents");
    return;
  }
  context.report("saving", "document", "Importing documents...");
  let reads: ReadResult[];
  let plan: ImportPlan;
  try {
    reads = await context.readFiles(entries);
    plan = planImport(reads);
  } catch (error) {
    context.log("Could not read import files", error);
    context.report("error", "document", "Could not read import files");
    context.showError({
      title: msg`Could not read files`,
      message: msg`Quorvel could not read the selected files.`,
      detail: errorText(error),
    });
    return;
  }
  const failed = reads.filter((read): read is Extract<ReadResult, { ok: false }> => !read.ok);
  if (plan.documents.length === 0) {
    context.showError({
      title: msg`No readable text found`,
      message: msg`Quorvel could not find Markdown or plain text in the selected file(s).`,
      detail: failed
        .slice(0, 6)
        .map((read) => `${read.path}: ${read.reason}`)
        .join("\n"),
    });
    context.report("error", "document", "No readable text found");
    return;
  }
  const reencoded = reads.filter((read) => read.ok && read.encoding === "windows-1252").length;
  const folderId = selectedFolder?.id ?? null;
  await context.pending(async () => {
    try {
      const first = await createPlan(plan, project, folderId, context);
      await context.onChanged(first, project.id, folderId);
      context.report("saved", "document", importedStatus(plan.documents.length, failed.length, reencoded));
    } catch (error) {
      context.log("Could not import documents", error);
      context.report("error", "document", "Could not import documents");
      context.showError({
        title: msg`Could not import documents`,
        message: msg`Quorvel could not create the imported documents.`,
        detail: errorText(error),
      });
    }
  });
}

const isLimitError = (error: unknown) => error instanceof Error && error.name === "ArchiveLimitError";

function refuseLarge(error: unknown, context: ImportContext) {
  context.report("error", "project", "Could not import ZIP");
  context.showError({
    title: msg`Could not import ZIP`,
    message: msg`This archive is too large to open safely.`,
    detail: errorText(error),
  });
}

export async function importArchive(file: Blob, context: ImportContext): Promise<void> {
  let appArchive: boolean;
  try {
    // An archive that would unpack past the limits is refused before it is sent or unpacked.
    appArchive = (await context.inspectArchive(file)).appArchive;
  } catch (error) {
    if (isLimitError(error)) return refuseLarge(error, context);
    appArchive = false;
  }
  context.report("saving", "project", "Reading archive...");
  let errorMessage: string;
  try {
    const answer = await context.uploadArchive(file);
    await context.onChanged(answer.firstDocumentId, answer.projectId, null);
    context.report("saved", "project", "Imported Quorvel archive");
    return;
  } catch (error) {
    errorMessage = errorText(error);
  }
  if (!appArchive && (await importFolderArchive(file, errorMessage, context))) return;
  context.log("Could not import Quorvel archive", errorMessage);
  // A refused archive is a failure, and the status says so rather than "Ready".
  context.report("error", "project", "Archive import failed");
  context.showError({ title: msg`Archive import failed`, message: msg`Quorvel could not import this archive.`, detail: errorMessage });
}

/** Answers whether the archive was handled here (imported, or refused with its own error). */
export async function importFolderArchive(file: Blob, serviceError: string, context: ImportContext): Promise<boolean> {
  const { project, selectedFolder } = context;
  if (!project) {
    context.showError({
      title: msg`Select a project first`,
      message: msg`Generic ZIP imports need a destination project.`,
      detail: "A Quorvel archive can create its own project, but a folder ZIP is imported into the selected project.",
    });
    context.report("error", "project", "Select a project to import ZIP");
    return true;
  }
  let result: ZipResult;
  try {
    result = await context.readZip(file);
  } catch (error) {
    if (!isLimitError(error)) return false;
    refuseLarge(error, context);
    return true;
  }
  if (result.documents.length === 0) {
    const lines = result.skipped.slice(0, 8).map((entry) => `${entry.path}: ${entry.reason}`);
    context.showError({
      title: msg`No readable text found`,
      message: msg`Quorvel could not find Markdown or plain text inside this ZIP.`,
      detail: lines.length ? lines.join("\n") : serviceError || "Accepted files include .md, .markdown, and .txt.",
    });
    context.report("error", "project", "No readable text found");
    return true;
  }
  context.report("saving", "project", "Importing folder archive...");
  const folderId = selectedFolder?.id ?? null;
  await context.pending(async () => {
    try {
      const first = await createPlan(result, project, folderId, context);
      await context.onChanged(first, project.id, folderId);
      const n = result.documents.length;
      const base = result.skipped.length ? `Imported ${n}, skipped ${result.skipped.length}` : `Imported ${n} documents`;
      context.report("saved", "project", withEncodingNote(base, result.reencoded.length));
    } catch (error) {
      context.log("Could not import folder archive", error);
      context.report("error", "project", "Could not import ZIP");
      context.showError({
        title: msg`Could not import ZIP`,
        message: msg`Quorvel could not create the imported folders and documents.`,
        detail: errorText(error),
      });
    }
  });
  return true;
}
