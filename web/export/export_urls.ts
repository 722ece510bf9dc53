// The addresses the export menu downloads. The page always asks its own origin: a browser's
// hosted app answers them, the desktop app's export routing carries them to the service.

export function buildExportUrl(
  projectId: string | null,
  ids: readonly string[] | null,
  format: string,
  includeChildren: boolean,
  names?: { title?: string; author?: string },
): string {
  if (!projectId) return "#";
  const query = new URLSearchParams({ projectId, format });
  if (names?.title) query.set("title", names.title);
  if (names?.author) query.set("author", names.author);
  if (ids && ids.length > 0) query.set("documentIds", ids.join(","));
  if (includeChildren) query.set("includeChildren", "true");
  return `/api/export?${query.toString()}`;
}

export function buildArchiveExportUrl(projectId: string | null, ids: readonly string[] | null, includeChildren: boolean): string {
  if (!projectId) return "#";
  const query = new URLSearchParams({ projectId });
  if (ids && ids.length > 0) query.set("documentIds", ids.join(","));
  if (includeChildren) query.set("includeChildren", "true");
  return `/api/export/archive?${query.toString()}`;
}
