// The manuscript of a PDF export: the documents to print with their contents, asked from the
// service and kept with its ETag, so the live preview's frequent recompositions cost a 304.
import type { Manuscript } from "./print_html";
import type { PageNumberPlacement, PageSize, PdfStyleId, PdfStyleOverride } from "./pdf_style";

export interface PdfExportRequest {
  projectId: string;
  style: PdfStyleId | string;
  pageSize: PageSize | string;
  pageNumbers: PageNumberPlacement | string;
  showFirstPageNumber: boolean;
  documentIds?: string[];
  includeChildren?: true;
  styleOverride?: PdfStyleOverride;
}

export interface ManuscriptResponse {
  manuscript: Manuscript;
  filename: string;
  /** The answer's ETag, "" when it sent none. */
  version: string;
}

export function buildPdfExportRequest(input: {
  projectId: string;
  selectedDocumentIds: string[];
  styleId: string;
  pageSize: string;
  pageNumbers: string;
  showFirstPageNumber: boolean;
  includeChildDocuments: boolean;
  styleOverride?: PdfStyleOverride | null;
}): PdfExportRequest {
  const request: PdfExportRequest = {
    projectId: input.projectId,
    style: input.styleId,
    pageSize: input.pageSize,
    pageNumbers: input.pageNumbers,
    showFirstPageNumber: input.showFirstPageNumber,
  };
  if (input.selectedDocumentIds.length > 0) request.documentIds = input.selectedDocumentIds;
  if (input.includeChildDocuments) request.includeChildren = true;
  if (input.styleOverride) request.styleOverride = input.styleOverride;
  return request;
}

/** The last answer per selection, for the page's lifetime. */
export const manuscriptCache = new Map<string, ManuscriptResponse>();

function cacheKey(request: PdfExportRequest): string {
  return JSON.stringify([request.projectId, request.documentIds ?? [], request.includeChildren ?? false]);
}

async function failureText(response: Response): Promise<string> {
  const fallback = `The export failed (${response.status}).`;
  try {
    const body = (await response.json()) as { error?: unknown };
    return typeof body?.error === "string" && body.error !== "" ? body.error : fallback;
  } catch {
    return fallback;
  }
}

export async function fetchManuscript(request: PdfExportRequest): Promise<ManuscriptResponse> {
  const key = cacheKey(request);
  const cached = manuscriptCache.get(key);
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (cached) headers["If-None-Match"] = cached.version;
  const response = await fetch("/api/export/pdf", {
    method: "POST",
    headers,
    cache: "no-store",
    body: JSON.stringify({ ...request, as: "manuscript" }),
  });
  if (response.status === 304 && cached) return cached;
  if (!response.ok) throw new Error(await failureText(response));
  const body = (await response.json()) as { manuscript: Manuscript; filename: string };
  const entry: ManuscriptResponse = {
    manuscript: {
      ...body.manuscript,
      documents: (body.manuscript?.documents ?? []).map((document) => ({
        ...document,
        createdAt: document.createdAt ? new Date(document.createdAt) : document.createdAt,
      })),
    },
    filename: body.filename,
    version: response.headers.get("ETag") ?? "",
  };
  manuscriptCache.set(key, entry);
  return entry;
}
