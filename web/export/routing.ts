// Export requests in the desktop app. The page always asks its own origin for "/api/export…"
// (as the hosted web app answers them in a browser); here nothing behind the loopback origin
// could, so the routing turns them into the service's project export and catches every
// download so that it is saved through the host's save dialog.
import { invoke, loadNativeLog } from "@/shell/bridge";
import type { FetchFunction } from "@/api/client";

declare global {
  interface Window {
    __quorvelExports?: "installed";
    __quorvelDownload?: (url: string, name?: string) => Promise<boolean>;
  }
}

const fallbackName = "quorvel-export";

/** The formats the service exports; anything else never leaves the page with the user's token. */
export const exportFormats: ReadonlySet<string> = new Set(["pdf", "epub", "docx", "html", "markdown", "zip"]);

/** The service path of one project's export; the id is one path segment, whatever it holds. */
export function projectExportPath(projectId: string): string {
  return `/api/v1/projects/${encodeURIComponent(projectId)}/export`;
}

/** Writes "[export] {text}" into the host's log at level info. */
export function exportLog(text: string): void {
  void loadNativeLog()
    .then((log) => log.info(`[export] ${text}`))
    .catch(() => {});
}

/** The service address for an "/api/export" GET, or null when the desktop does not map it. */
export function serverExportUrl(url: URL): string | null {
  const query = new URLSearchParams(url.search);
  const projectId = query.get("projectId");
  if (!projectId) return null;
  query.delete("projectId");
  if (url.pathname === "/api/export/pdf") query.set("format", "pdf");
  else if (url.pathname === "/api/export/archive") query.set("format", "zip");
  else if (url.pathname !== "/api/export") return null;
  const format = query.get("format");
  if (!format || !exportFormats.has(format)) return null;
  return `${projectExportPath(projectId)}?${query.toString()}`;
}

/** Links that end in a saved file: export addresses, and blob or data links meant as downloads. */
export function isExportAnchor(anchor: HTMLAnchorElement): boolean {
  const href = anchor.getAttribute("href") ?? "";
  if (href.startsWith("/api/export")) return true;
  return anchor.hasAttribute("download") && (href.startsWith("blob:") || href.startsWith("data:"));
}

function decodeName(value: string): string {
  try {
    return decodeURIComponent(value);
  } catch {
    return value;
  }
}

/**
 * The file name of a Content-Disposition header, URI-decoded. The UTF-8 form (filename*) wins
 * over a plain filename wherever it stands: services send the plain one first as an ASCII
 * fallback, with the real name's spaces and accents flattened.
 */
export function filenameFromContentDisposition(response: Response): string | null {
  const header = response.headers.get("Content-Disposition");
  if (!header) return null;
  const match = /filename\*\s*=\s*("[^"]*"|[^;]*)/i.exec(header) ?? /filename\s*=\s*("[^"]*"|[^;]*)/i.exec(header);
  if (!match) return null;
  let value = match[1].trim();
  if (value.startsWith('"') && value.endsWith('"') && value.length >= 2) value = value.slice(1, -1);
  value = value.replace(/^UTF-8''/i, "");
  if (value.startsWith('"') && value.endsWith('"') && value.length >= 2) value = value.slice(1, -1);
  const name = decodeName(value);
  return name === "" ? null : name;
}

/** Saves bytes through the host's save dialog; answers the path, or null when cancelled. */
export async function saveExportBytes(name: string, bytes: Uint8Array): Promise<string | null> {
  const path = await invoke<string | null>("save_export", { name, bytes });
  if (!path) return null;
  // Shows the saved file in the file manager; a host without that opener command skips it.
  await invoke("plugin:opener|reveal_item_in_dir", { paths: [path] }).catch(() => {});
  return path;
}

/** Fetches a download and saves it; failures end in the host's error alert. */
export async function saveExportDownload(url: string, name?: string): Promise<boolean> {
  exportLog(`caught ${url.slice(0, 120)}`);
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`The export failed (${response.status}).`);
    const fileName = name || filenameFromContentDisposition(response) || fallbackName;
    const path = await saveExportBytes(fileName, new Uint8Array(await response.arrayBuffer()));
    exportLog(path ? `saved ${path}` : "cancelled at the save panel");
    return path !== null;
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    exportLog(`failed: ${message}`);
    console.error("Could not export", error);
    await invoke("show_export_error", { message }).catch(() => {});
    return false;
  }
}

/** Downloads a file: through the routing in the desktop app, else with a temporary link. */
export async function downloadFile(url: string, filename?: string): Promise<boolean> {
  if (window.__quorvelDownload) return window.__quorvelDownload(url, filename);
  const link = document.createElement("a");
  link.href = url;
  if (filename) link.download = filename;
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  return true;
}

function missingProject(): Error {
  return new Error("This export has no project.");
}

async function routeExport(request: Request, url: URL, kept: FetchFunction): Promise<Response> {
  if (request.method === "POST") {
    const type = request.headers.get("Content-Type") ?? "";
    if (/^application\/json\b/i.test(type)) {
      const { projectId, ...rest } = (await request.json()) as Record<string, unknown>;
      if (projectId === undefined || projectId === null || String(projectId) === "") throw missingProject();
      const headers: Record<string, string> = { "Content-Type": "application/json" };
      const etag = request.headers.get("If-None-Match");
      if (etag) headers["If-None-Match"] = etag;
      return kept(projectExportPath(String(projectId)), {
        method: "POST",
        headers,
        body: JSON.stringify({ ...rest, format: "pdf" }),
        signal: request.signal,
      });
    }
    const form = await request.formData();
    const projectId = form.get("projectId");
    if (typeof projectId !== "string" || projectId === "") throw missingProject();
    form.delete("projectId");
    form.set("format", "epub");
    return kept(projectExportPath(projectId), { method: "POST", body: form, signal: request.signal });
  }
  const server = serverExportUrl(url);
  if (server === null) throw new Error(`${url.pathname} is not available in the desktop app yet.`);
  exportLog(`asking ${server.slice(0, 140)}`);
  return kept(server, { method: "GET", signal: request.signal });
}

let installed = false;

/** Installs the routing; call once at boot of the desktop main page, after the API proxy. */
export function installExportRouting(): void {
  if (installed) return;
  installed = true;
  const kept: FetchFunction = window.fetch.bind(window);

  window.fetch = async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    // The address is read without building a Request: building one from a Request takes its
    // body, and every call that is not an export must reach the kept fetch untouched.
    const url = new URL(input instanceof Request ? input.url : String(input), window.location.href);
    if (url.origin !== window.location.origin || !url.pathname.startsWith("/api/export")) return kept(input, init);
    return routeExport(new Request(input instanceof Request ? input : url, init), url, kept);
  };

  document.addEventListener(
    "click",
    (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const anchor = target?.closest("a");
      if (!anchor || !isExportAnchor(anchor)) return;
      event.preventDefault();
      event.stopPropagation();
      void saveExportDownload(anchor.href, anchor.getAttribute("download") || undefined);
    },
    true,
  );

  window.__quorvelDownload = saveExportDownload;
  window.__quorvelExports = "installed";
  console.info("[export] routing installed");
  exportLog("routing installed");

  // Links made in code and clicked without being attached (the usual download idiom) never
  // reach the document's listener.
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function (this: HTMLAnchorElement) {
    if (!this.isConnected && isExportAnchor(this)) {
      void saveExportDownload(this.href, this.getAttribute("download") || undefined);
      return;
    }
    click.call(this);
  };
}
