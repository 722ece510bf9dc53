// Reading what the writer brought in: single files, long documents cut at their chapters, and
// folder archives. Pure functions of bytes and paths; creating the documents is the sidebar's.

import type { ContentNode } from "@/editor/document/document_content";
import { ArchiveLimitError, EXPANSION_LIMIT, UNPACKED_LIMIT_BYTES, unzipBounded } from "./bounded_unzip";
import { importDocx } from "./docx_import";
import {
  ancestorPaths,
  comparePaths,
  compactTitle,
  extensionOf,
  isJunkPath,
  normalizeImportPath,
  parentPath,
  refusedFormatReason,
  removeCommonRoot,
  titleFromPath,
} from "./import_paths";
import { blockText, decodeImportText, detectTextKind, importText, looksBinary, type ImportedDocument } from "./text_import";

export type ReadResult =
  { ok: true; path: string; document: ImportedDocument; encoding: "utf-8" | "windows-1252" } | { ok: false; path: string; reason: string };

const message = (error: unknown) => (error instanceof Error && error.message) || "Unknown error";

/** One file's bytes read by the rules of its path. */
export function readImportBytes(path: string, bytes: Uint8Array): ReadResult {
  const refused = refusedFormatReason(path);
  if (refused) return { ok: false, path, reason: refused };
  if (looksBinary(bytes)) {
    if (extensionOf(path) !== "docx") return { ok: false, path, reason: "The file does not look like readable text." };
    try {
      return { ok: true, path, document: importDocx(titleFromPath(path), bytes), encoding: "utf-8" };
    } catch (error) {
      return { ok: false, path, reason: message(error) };
    }
  }
  const { text, encoding } = decodeImportText(bytes);
  if (!text.trim()) return { ok: false, path, reason: "The file is empty." };
  return { ok: true, path, document: importText(titleFromPath(path), text, detectTextKind(path, text)), encoding };
}

export const SPLIT_THRESHOLD = 20_000;

/** A long manuscript becomes one document per chapter: cut at the top heading level that repeats. */
export function splitLongDocument(document: ImportedDocument): ImportedDocument[] {
  if (document.contentText.length <= SPLIT_THRESHOLD) return [document];
  const blocks = document.contentJson.content ?? [];
  const levelOf = (node: ContentNode) => (typeof node.attrs?.level === "number" ? node.attrs.level : 1);
  const counts = new Map<number, number>();
  for (const node of blocks) if (node.type === "heading") counts.set(levelOf(node), (counts.get(levelOf(node)) ?? 0) + 1);
  const repeated = [...counts].filter(([, count]) => count > 1).map(([level]) => level);
  if (repeated.length === 0) return [document];
  const level = Math.min(...repeated);
  const parts: ContentNode[][] = [[]];
  let cut = false;
  for (const node of blocks) {
    if (node.type === "heading" && levelOf(node) === level) {
      if (cut) parts.push([]);
      cut = true;
    }
    parts[parts.length - 1].push(node);
  }
  if (parts.length < 2) return [document];
  return parts.map((content, i) => {
    const heading = content.find((node) => node.type === "heading");
    return {
      title: (heading && compactTitle(blockText(heading))) || `${document.title} ${i + 1}`,
      contentJson: { type: "doc", content },
      contentText: content.map(blockText).filter(Boolean).join("\n\n"),
    };
  });
}

export interface PlannedDocument extends ImportedDocument {
  path: string;
  parentPath: string | null;
}

export interface ImportPlan {
  /** Folder paths, a parent always before what it holds. */
  folders: string[];
  documents: PlannedDocument[];
}

const folderOfFile = (path: string) => path.replace(/\.(md|markdown|txt|docx)$/i, "");

function foldersFor(documents: PlannedDocument[]): string[] {
  const folders = new Set<string>();
  for (const document of documents) if (document.parentPath) for (const path of ancestorPaths(document.parentPath)) folders.add(path);
  return [...folders].sort(comparePaths);
}

/** What the successful reads become: a document each, or a folder of parts for a long one. */
export function planImport(reads: ReadResult[]): ImportPlan {
  const documents: PlannedDocument[] = [];
  for (const read of reads) {
    if (!read.ok) continue;
    const parts = splitLongDocument(read.document);
    if (parts.length === 1) {
      documents.push({ ...parts[0], path: read.path, parentPath: parentPath(read.path) });
      continue;
    }
    const folder = folderOfFile(read.path);
    parts.forEach((part, i) => documents.push({ ...part, path: `${folder}/${i + 1} ${part.title}`, parentPath: folder }));
  }
  return { folders: foldersFor(documents), documents };
}

export interface ZipResult extends ImportPlan {
  skipped: { path: string; reason: string }[];
  /** Entries that were not UTF-8 and were read as Windows-1252. */
  reencoded: string[];
}

/** The archive's own entry names, normalised, without folders and clutter. */
function archiveEntries(files: Record<string, Uint8Array>): { path: string; bytes: Uint8Array }[] {
  const entries = Object.entries(files)
    .map(([name, bytes]) => ({ path: normalizeImportPath(name), bytes }))
    .filter(({ path }) => path && !path.endsWith("/") && !isJunkPath(path));
  const paths = removeCommonRoot(entries.map((entry) => entry.path));
  return entries.map((entry, i) => ({ ...entry, path: paths[i] }));
}

const zipTextExtensions = new Set(["md", "markdown", "mdown", "mkdn", "txt", "text", "docx"]);

/** A folder archive unpacked into documents; its documents are never split. Throws when unreadable. */
export function readZip(bytes: Uint8Array): ZipResult {
  const documents: PlannedDocument[] = [];
  const skipped: ZipResult["skipped"] = [];
  const reencoded: string[] = [];
  for (const { path, bytes: entry } of archiveEntries(unzipBounded(bytes))) {
    const extension = extensionOf(path);
    if (!refusedFormatReason(path) && extension && !zipTextExtensions.has(extension)) {
      skipped.push({ path, reason: "Only Markdown, text, DOCX, and Ulysses text files are imported from ZIP." });
      continue;
    }
    const read = readImportBytes(path, entry);
    if (read.ok) {
      documents.push({ ...read.document, path, parentPath: parentPath(path) });
      if (read.encoding === "windows-1252") reencoded.push(path);
    } else skipped.push({ path, reason: read.reason });
  }
  documents.sort((a, b) => comparePaths(a.path, b.path));
  return { folders: foldersFor(documents), documents, skipped, reencoded };
}

/**
 * Whether this is one of the app's own project archives (the service unpacks those into a new
 * project). Throws `ArchiveLimitError` for an archive too large to open, so that it is refused
 * here before it is sent anywhere; an unreadable file is not an app archive.
 */
export function inspectArchive(bytes: Uint8Array): { appArchive: boolean } {
  let appArchive = false;
  try {
    unzipBounded(
      bytes,
      (name) => {
        const path = normalizeImportPath(name);
        if (path === "project.json" || path.endsWith("/project.json")) appArchive = true;
        return true;
      },
      { totalBytes: UNPACKED_LIMIT_BYTES, expansion: EXPANSION_LIMIT, countOnly: true },
    );
  } catch (error) {
    if (error instanceof ArchiveLimitError) throw error;
    return { appArchive: false };
  }
  return { appArchive };
}
