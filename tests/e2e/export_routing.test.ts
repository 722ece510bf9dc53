// The export routing in a desktop page (Chromium with the bridge stand-in): export requests
// reach the service's project export with the user's token, downloads end in the host's save
// dialog or its error alert, and the PDF pipeline reuses its manuscript on a 304.
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { doc, p } from "../support/content_trees";
import { openPage, waitForCall, type TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

interface Seen {
  method: string;
  url: string;
  authorization: string;
  ifNoneMatch: string;
  body: string;
}

let service: Server;
let serviceOrigin: string;
let tab: TestPage;
const seen: Seen[] = [];
const printed: string[] = [];

const manuscript = {
  manuscript: {
    projectName: "My Book",
    language: "en",
    documents: [{ id: "d1", contentJson: JSON.stringify(doc(p("Once."))), contentText: "Once.", createdAt: "2026-01-01T00:00:00Z" }],
  },
  filename: "My Book.pdf",
};

async function read(request: IncomingMessage): Promise<string> {
  let body = "";
  for await (const chunk of request) body += chunk;
  return body;
}

// The hosted service's export endpoint, as far as these requests go.
async function answer(request: IncomingMessage, response: import("node:http").ServerResponse) {
  const body = await read(request);
  const url = request.url ?? "";
  seen.push({
    method: request.method ?? "",
    url,
    authorization: String(request.headers.authorization ?? ""),
    ifNoneMatch: String(request.headers["if-none-match"] ?? ""),
    body,
  });
  if (request.method === "POST" && url === "/api/v1/projects/p1/export") {
    if (request.headers["if-none-match"] === '"m1"') return response.writeHead(304, { etag: '"m1"' }).end();
    return response.writeHead(200, { "content-type": "application/json", etag: '"m1"' }).end(JSON.stringify(manuscript));
  }
  if (url.startsWith("/api/v1/projects/p1/export?format=docx")) {
    return response
      .writeHead(200, {
        "content-type": "application/octet-stream",
        "content-disposition": "attachment; filename=\"My_Book.docx\"; filename*=UTF-8''My%20Book.docx",
      })
      .end("PK\u0003\u0004");
  }
  response.writeHead(500, { "content-type": "text/plain" }).end("broken");
}

const rig = fixtureSiteForSuite("export_routing.ts");

beforeAll(async () => {
  service = createServer((request, response) => void answer(request, response));
  await new Promise<void>((done) => service.listen(0, "127.0.0.1", done));
  serviceOrigin = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
  tab = await openPage(rig.browser, rig.site.url("/"), {
    bridge: {
      serviceOrigin,
      handlers: {
        save_export: (args) => `/home/writer/Downloads/${args.name}`,
        show_export_error: () => null,
        print_html_pdf: (args) => {
          printed.push(String(args.html));
          return new TextEncoder().encode("%PDF-1.4 stand-in");
        },
      },
    },
  });
  await tab.page.waitForFunction(() => window.__quorvelExports === "installed");
});

afterAll(async () => {
  await tab?.close();
  await new Promise((done) => service?.close(done));
});

beforeEach(() => {
  seen.length = 0;
});

describe("downloads", () => {
  it("saves a clicked export link under the service's UTF-8 file name, with the user's token", async () => {
    await tab.page.click("#docx-link");
    const [save] = await waitForCall(tab, "save_export");
    expect(save.args).toEqual({ name: "My Book.docx", bytes: new Uint8Array([80, 75, 3, 4]) });
    expect(seen[0]).toMatchObject({ method: "GET", url: "/api/v1/projects/p1/export?format=docx", authorization: "Bearer page-token" });
    expect(new URL(tab.page.url()).pathname).toBe("/");
  });

  it("shows the error alert when the service fails", async () => {
    const saved = await tab.page.evaluate(() => window.exportFixture.downloadFile("/api/export?projectId=p1&format=html"));
    expect(saved).toBe(false);
    expect(seen[0].url).toBe("/api/v1/projects/p1/export?format=html");
    const [alert] = await waitForCall(tab, "show_export_error");
    expect(alert.args).toEqual({ message: "The export failed (500)." });
  });
});

describe("the PDF pipeline", () => {
  it("asks again with If-None-Match and prints the cached manuscript on a 304", async () => {
    const request = { projectId: "p1", style: "manuscript", pageSize: "a4", pageNumbers: "none", showFirstPageNumber: false };
    const exported = await tab.page.evaluate(async (request) => {
      const answers = [];
      for (let i = 0; i < 2; i += 1) {
        const { blob, filename } = await window.exportFixture.exportPdf(request, "Georgia", null);
        answers.push({ filename, type: blob.type, head: (await blob.text()).slice(0, 5) });
      }
      return answers;
    }, request);
    expect(exported).toEqual([
      { filename: "My Book.pdf", type: "application/pdf", head: "%PDF-" },
      { filename: "My Book.pdf", type: "application/pdf", head: "%PDF-" },
    ]);
    expect(seen.map((s) => [s.method, s.url, s.authorization, s.ifNoneMatch])).toEqual([
      ["POST", "/api/v1/projects/p1/export", "Bearer page-token", ""],
      ["POST", "/api/v1/projects/p1/export", "Bearer page-token", '"m1"'],
    ]);
    expect(JSON.parse(seen[0].body)).toMatchObject({ style: "manuscript", as: "manuscript", format: "pdf" });
    expect(printed).toHaveLength(2);
    expect(printed[1]).toBe(printed[0]);
    expect(printed[1]).toContain("<p>Once.</p>");
  });
});
