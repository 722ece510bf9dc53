// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1:5274/workspace"}
// Export requests turned into the service's project export, downloads caught for the save
// dialog, and the manuscript's ETag round trip.
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({ invoke: vi.fn(async (..._args: unknown[]): Promise<unknown> => null) }));
vi.mock("@/shell/bridge", () => ({
  invoke: bridge.invoke,
  isDesktopApp: true,
  loadNativeLog: async () => ({ info: async () => {}, warn: async () => {} }),
}));

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}
const sent: Sent[] = [];
let answer: () => Response = () => new Response("{}");

const { filenameFromContentDisposition, installExportRouting, isExportAnchor, serverExportUrl } = await import("./routing");
const { fetchManuscript, manuscriptCache } = await import("./manuscript");

beforeAll(() => {
  // Plays the API proxy that the routing wraps.
  window.fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const headers: Record<string, string> = {};
    new Headers(init?.headers).forEach((value, name) => (headers[name] = value));
    // Request.formData() answers the runtime's own FormData, not jsdom's.
    const form = init?.body as FormData | undefined;
    const body =
      typeof form?.entries === "function" ? Object.fromEntries(form.entries()) : init?.body ? JSON.parse(String(init.body)) : undefined;
    const url = input instanceof Request ? input.url : String(input);
    sent.push({ url, method: init?.method ?? (input instanceof Request ? input.method : "GET"), headers, body });
    return answer();
  }) as typeof fetch;
  installExportRouting();
});

beforeEach(() => {
  sent.length = 0;
  bridge.invoke.mockClear();
  answer = () => new Response("{}");
});

const at = (path: string) => new URL(path, "http://127.0.0.1:5274");

describe("serverExportUrl", () => {
  it.each([
    [
      "/api/export?projectId=p1&format=docx&documentIds=a,b&includeChildren=true",
      "/api/v1/projects/p1/export?format=docx&documentIds=a%2Cb&includeChildren=true",
    ],
    ["/api/export/archive?projectId=p1", "/api/v1/projects/p1/export?format=zip"],
    ["/api/export/pdf?projectId=p1&format=docx", "/api/v1/projects/p1/export?format=pdf"],
    ["/api/export?projectId=../../users/me&format=html", "/api/v1/projects/..%2F..%2Fusers%2Fme/export?format=html"],
    ["/api/export?format=docx", null],
    ["/api/export?projectId=p1", null],
    ["/api/export?projectId=p1&format=../../../admin", null],
    ["/api/export/other?projectId=p1&format=docx", null],
  ])("%s → %s", (path, server) => {
    expect(serverExportUrl(at(path))).toBe(server);
  });
});

describe("filenameFromContentDisposition", () => {
  it.each([
    ["attachment; filename*=UTF-8''My%20Book.docx", "My Book.docx"],
    ['attachment; filename="Plain name.md"', "Plain name.md"],
    ["attachment; filename=bare.zip; size=3", "bare.zip"],
    ["attachment; filename*=UTF-8''%E2%80%9CQ%E2%80%9D.pdf", "\u201cQ\u201d.pdf"],
    ["attachment; filename=100%.pdf", "100%.pdf"],
    ["attachment; filename=\"My_Book.docx\"; filename*=UTF-8''My%20Book.docx", "My Book.docx"],
    ["inline", null],
  ])("%s", (header, name) => {
    expect(filenameFromContentDisposition(new Response("", { headers: { "Content-Disposition": header } }))).toBe(name);
  });
});

it("recognises export links and download links of local data", () => {
  const anchor = (href: string, download?: string) => {
    const a = document.createElement("a");
    a.setAttribute("href", href);
    if (download !== undefined) a.setAttribute("download", download);
    return a;
  };
  expect(
    [anchor("/api/export?x"), anchor("blob:x", ""), anchor("data:x", "a.txt"), anchor("blob:x"), anchor("/api/v1/x", "a")].map(
      isExportAnchor,
    ),
  ).toEqual([true, true, true, false, false]);
});

describe("the routed fetch", () => {
  it("passes other origins and service paths through untouched, bodies unread", async () => {
    await fetch("https://elsewhere.test/api/export?projectId=p1&format=docx");
    await fetch("/api/v1/projects");
    const passed = new Request("http://127.0.0.1:5274/api/v1/documents/d1/content", { method: "PUT", body: '{"a":1}' });
    await fetch(passed);
    expect(sent.map((request) => request.url)).toEqual([
      "https://elsewhere.test/api/export?projectId=p1&format=docx",
      "/api/v1/projects",
      "http://127.0.0.1:5274/api/v1/documents/d1/content",
    ]);
    expect(passed.bodyUsed).toBe(false);
  });

  it("posts the manuscript request to the project's export as pdf, with its If-None-Match", async () => {
    await fetch("/api/export/pdf", {
      method: "POST",
      headers: { "Content-Type": "application/json", "If-None-Match": '"v1"' },
      body: JSON.stringify({ projectId: "p/1", style: "manuscript", as: "manuscript" }),
    });
    expect(sent[0]).toMatchObject({
      url: "/api/v1/projects/p%2F1/export",
      method: "POST",
      headers: { "content-type": "application/json", "if-none-match": '"v1"' },
      body: { style: "manuscript", as: "manuscript", format: "pdf" },
    });
  });

  it("posts a form as epub and refuses requests without a project", async () => {
    const form = new FormData();
    form.set("projectId", "p1");
    form.set("title", "T");
    await fetch("/api/export", { method: "POST", body: form });
    expect(sent[0]).toMatchObject({ url: "/api/v1/projects/p1/export", body: { title: "T", format: "epub" } });
    await expect(fetch("/api/export", { method: "POST", body: new FormData() })).rejects.toThrow("This export has no project.");
    await expect(fetch("/api/export/pdf", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" })).rejects.toThrow(
      "This export has no project.",
    );
    await expect(fetch("/api/export?projectId=p1")).rejects.toThrow("/api/export is not available in the desktop app yet.");
  });
});

describe("download capture", () => {
  const click = (build: (a: HTMLAnchorElement) => void, attach: boolean) => {
    const a = document.createElement("a");
    build(a);
    if (attach) document.body.appendChild(a);
    a.click();
    a.remove();
  };
  const settle = () => new Promise((done) => setTimeout(done, 20));

  it("saves an export link through the save dialog with the service's file name", async () => {
    answer = () => new Response("PK", { headers: { "Content-Disposition": "attachment; filename*=UTF-8''My%20Book.docx" } });
    bridge.invoke.mockImplementation(async (command: unknown) => (command === "save_export" ? "/home/u/My Book.docx" : null));
    click((a) => a.setAttribute("href", "/api/export?projectId=p1&format=docx"), true);
    await settle();
    expect(sent[0].url).toBe("/api/v1/projects/p1/export?format=docx");
    expect(bridge.invoke).toHaveBeenCalledWith("save_export", { name: "My Book.docx", bytes: new Uint8Array([80, 75]) });
    expect(window.location.pathname).toBe("/workspace");
  });

  it("catches a detached download link and shows a failed answer in the error alert", async () => {
    answer = () => new Response("boom", { status: 500 });
    click((a) => a.setAttribute("href", "/api/export?projectId=p1&format=html"), false);
    await settle();
    expect(bridge.invoke).toHaveBeenCalledWith("show_export_error", { message: "The export failed (500)." });
    expect(bridge.invoke).not.toHaveBeenCalledWith("save_export", expect.anything());
  });
});

describe("fetchManuscript", () => {
  const request = { projectId: "p1", style: "manuscript", pageSize: "a4", pageNumbers: "none", showFirstPageNumber: false };
  const manuscript = {
    projectName: "Book",
    language: "en",
    documents: [{ id: "d1", contentJson: null, contentText: "Hi", createdAt: "2026-01-02T03:04:05Z" }],
  };

  it("sends the cached ETag again and reuses the documents on 304", async () => {
    manuscriptCache.clear();
    answer = () => new Response(JSON.stringify({ manuscript, filename: "Book.pdf" }), { headers: { ETag: '"e1"' } });
    const first = await fetchManuscript(request);
    expect(first.version).toBe('"e1"');
    expect(first.manuscript.documents[0].createdAt).toBeInstanceOf(Date);
    answer = () => new Response(null, { status: 304 });
    const second = await fetchManuscript(request);
    expect(sent[1].headers["if-none-match"]).toBe('"e1"');
    expect(sent[1].body).toMatchObject({ as: "manuscript", format: "pdf" });
    expect(second).toBe(first);
  });

  it("throws the service's error text, or the status", async () => {
    answer = () => new Response(JSON.stringify({ error: "No such project" }), { status: 404 });
    await expect(fetchManuscript({ ...request, projectId: "gone" })).rejects.toThrow("No such project");
    answer = () => new Response("oops", { status: 502 });
    await expect(fetchManuscript({ ...request, projectId: "gone" })).rejects.toThrow("The export failed (502).");
  });
});
