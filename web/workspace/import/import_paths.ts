// Paths of imported files and folders: what the picker, a drop or an archive names them, made
// comparable, and cleared of the clutter other systems leave beside real files.

export function normalizeImportPath(path: string): string {
  return path
    .trim()
    .replace(/\\/g, "/")
    .replace(/^\/+/, "")
    .replace(/\/{2,}/g, "/")
    .trim();
}

/** Finder and Windows leave these beside real files; they are never the writer's text. */
export function isJunkPath(path: string): boolean {
  if (path.startsWith("__MACOSX/")) return true;
  const segments = path.split("/");
  if (segments.some((segment) => segment.startsWith("._"))) return true;
  const name = segments[segments.length - 1];
  return name === ".DS_Store" || name === "Thumbs.db";
}

/** The one folder every path sits in (a picked or zipped folder) is dropped from all of them. */
export function removeCommonRoot(paths: string[]): string[] {
  const split = paths.map((path) => path.split("/"));
  if (split.length === 0 || split.some((segments) => segments.length < 2)) return paths;
  const root = split[0][0];
  if (split.some((segments) => segments[0] !== root)) return paths;
  return split.map((segments) => segments.slice(1).join("/"));
}

export function parentPath(path: string): string | null {
  const segments = path.split("/");
  return segments.length < 2 ? null : segments.slice(0, -1).join("/");
}

/** "a/b/c" -> "a", "a/b", "a/b/c". */
export function ancestorPaths(path: string): string[] {
  const segments = path.split("/");
  return segments.map((_, i) => segments.slice(0, i + 1).join("/"));
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

/** Shallow paths first, so a folder is always made before what it holds; "2" before "10". */
export function comparePaths(a: string, b: string): number {
  const depth = a.split("/").length - b.split("/").length;
  return depth !== 0 ? depth : collator.compare(a, b);
}

export function titleFromPath(path: string): string {
  const name = path.split("/").pop() ?? "";
  return name.replace(/\.(md|markdown|mdown|mkdn|txt)$/i, "").trim() || "Imported";
}

export function compactTitle(text: string): string {
  const title = text.replace(/\s+/g, " ").trim();
  return title.length > 90 ? `${title.slice(0, 87).trim()}...` : title;
}

export function extensionOf(path: string): string {
  const name = path.split("/").pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}

const refusedReasons: Record<string, string> = {
  doc: "Legacy Word documents are not supported yet.",
  rtf: "RTF import is not supported yet.",
  pdf: "PDF import is not supported yet.",
  scriv: "Import an export from Scrivener for now.",
  ulyz: "Export from Ulysses as Markdown or plain text first.",
  pages: "Export from Pages as Markdown, text, or DOCX first.",
};

/** Why a file of a format this app cannot read is refused, or null when it may be read. */
export function refusedFormatReason(path: string): string | null {
  return refusedReasons[extensionOf(path)] ?? null;
}
