// The stand-in's REST half driven by the page's own route functions from Node, so what the
// stand-in answers is checked against what the page sends and reads.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { strFromU8, unzipSync } from "fflate";
import { ApiError, setApiTokenGetter } from "@/api/client";
import * as routes from "@/api/routes";
import { startStandIn, type StandIn } from "../service/index";
import { doc, p } from "../support/content_trees";

let standIn: StandIn;
const realFetch = globalThis.fetch;

// Any token passes here; the composed stand-in's own check of issued tokens has a test below.
const anyToken = { authorize: (token: string) => token !== "" };

beforeAll(async () => {
  standIn = await startStandIn({ rest: anyToken });
});

afterAll(async () => {
  await standIn.close();
});

beforeEach(() => {
  standIn.rest.reset();
  // In a plain page the client sends relative paths; here they go to the stand-in.
  vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) =>
    realFetch(typeof input === "string" && input.startsWith("/") ? standIn.origin + input : input, init),
  );
  setApiTokenGetter(() => "test-token");
});

afterEach(() => {
  vi.unstubAllGlobals();
  setApiTokenGetter(() => null);
});

const novel = {
  name: "Novel",
  documents: [
    { title: "Project Brief", contentText: "A heist in Rome." },
    {
      title: "Part One",
      children: [
        { title: "Chapter 1", contentText: "It rained.\n\nThen it stopped raining.", updatedAt: "2026-03-01T10:00:00.123Z" },
        { title: "2026-01-01T00:00:00Z", contentText: "A chapter titled like a timestamp." },
      ],
    },
  ],
};

describe("the workspace snapshot", () => {
  it("lists ordered projects with their tree, summaries and revived times, without content", async () => {
    const ids = standIn.rest.seed({ projects: [novel, { name: "Essays" }], settings: { version: 1, theme: { mode: "dark" } } });
    await routes.reorderProjects([ids.Essays, ids.Novel]);
    const snapshot = await routes.fetchWorkspace();
    expect(snapshot.projects.map((p) => p.name)).toEqual(["Essays", "Novel"]);
    expect(snapshot.userSettings).toEqual({ version: 1, theme: { mode: "dark" } });
    expect(snapshot.ownerId).toEqual(expect.any(String));

    const documents = snapshot.projects[1].documents;
    expect(documents.map((d) => [d.title, d.parentId === null ? null : "child"])).toEqual([
      ["Project Brief", null],
      ["Part One", null],
      ["Chapter 1", "child"],
      ["2026-01-01T00:00:00Z", "child"],
    ]);
    const chapter = documents[2];
    expect(chapter.updatedAt).toEqual(new Date("2026-03-01T10:00:00.123Z"));
    expect(chapter).not.toHaveProperty("contentJson");
    expect(chapter.preview).toBe("It rained. Then it stopped raining.");
    expect(chapter.metrics.words).toBe(6);
    expect(chapter.metrics.paragraphs).toBe(2);
    expect(documents[3].title).toBe("2026-01-01T00:00:00Z");

    await expect(routes.fetchProject(ids.Novel)).resolves.toMatchObject({ id: ids.Novel, name: "Novel" });
    await expect(routes.fetchProject("gone")).resolves.toBeNull();
  });

  it("refuses a request without a bearer token, or with one the sign-in half never issued", async () => {
    expect((await realFetch(`${standIn.origin}/api/v1/workspace?lean=1`)).status).toBe(401);
    const strict = await startStandIn();
    try {
      const answer = await realFetch(`${strict.origin}/api/v1/workspace?lean=1`, { headers: { authorization: "Bearer made-up" } });
      expect(answer.status).toBe(401);
    } finally {
      await strict.close();
    }
  });
});

describe("content saves", () => {
  const tree = doc(p("Café — “quoted”"));

  it("round-trip the document and guard against a stale update time", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const before = (await routes.fetchProject(ids.Novel))!.documents.find((d) => d.id === ids["Chapter 1"])!;

    const saved = await routes.saveDocumentContent({
      documentId: before.id,
      contentJson: tree,
      contentText: "Café — “quoted”",
      expectedUpdatedAt: before.updatedAt,
    });
    expect(saved).toMatchObject({ ok: true, title: "Chapter 1", autoVersionCreated: true });
    if (!saved.ok) throw new Error("refused");
    expect(saved.updatedAt.getTime()).toBeGreaterThan(new Date(before.updatedAt).getTime());

    const [content] = await routes.fetchDocumentContents({ projectId: ids.Novel, documentIds: [before.id] });
    expect(JSON.parse(content.contentJson)).toEqual(tree);
    expect(content.contentText).toBe("Café — “quoted”");
    expect(content.updatedAt).toBe(saved.updatedAt.toISOString());

    // The old time is stale now; the new one (as a text this time) is good.
    await expect(
      routes.saveDocumentContent({ documentId: before.id, contentJson: tree, contentText: "x", expectedUpdatedAt: before.updatedAt }),
    ).resolves.toEqual({ ok: false, reason: "conflict", writtenBy: null });
    await expect(
      routes.saveDocumentContent({ documentId: before.id, contentJson: tree, contentText: "y", expectedUpdatedAt: content.updatedAt }),
    ).resolves.toMatchObject({ ok: true, autoVersionCreated: false });
  });

  it("name the assistant that wrote last, and let a save without a known time through", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const id = ids["Chapter 1"];
    const known = (await routes.fetchDocumentPulse(id))!.updatedAt;
    standIn.rest.writeAsAnotherDevice(id, { contentText: "The assistant's line.", writtenBy: "Claude" });

    await expect(
      routes.saveDocumentContent({ documentId: id, contentJson: tree, contentText: "mine", expectedUpdatedAt: known }),
    ).resolves.toEqual({ ok: false, reason: "conflict", writtenBy: "Claude" });
    const pulse = await routes.fetchDocumentPulse(id);
    expect(pulse?.connectorActivity).toMatchObject({ client: "Claude", lastWriteAt: expect.any(Date) });

    await expect(routes.saveDocumentContent({ documentId: id, contentJson: tree, contentText: "mine" })).resolves.toMatchObject({
      ok: true,
    });
  });

  it("split answers a conflict, an invalid request and the new documents", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const id = ids["Chapter 1"];
    const part = (text: string, startPosition: number) => ({ contentJson: { type: "doc" }, contentText: text, startPosition });
    await expect(
      routes.splitDocument({ documentId: id, expectedUpdatedAt: "2020-01-01T00:00:00Z", parts: [part("a", 0), part("b", 3)] }),
    ).resolves.toEqual({ ok: false, reason: "conflict" });
    await expect(routes.splitDocument({ documentId: id, expectedUpdatedAt: "", parts: [part("a", 0)] })).resolves.toEqual({
      ok: false,
      reason: "invalid",
    });
    const split = await routes.splitDocument({ documentId: id, expectedUpdatedAt: "", parts: [part("a", 0), part("b", 3)] });
    if (!split.ok) throw new Error("refused");
    const titles = (await routes.fetchProject(ids.Novel))!.documents.map((d) => d.title);
    expect(titles.slice(2, 4)).toEqual(["Chapter 1", "Chapter 1 (2)"]);
    expect(split.documentIds).toHaveLength(1);
  });
});

describe("the tree, versions and trash", () => {
  it("creates, moves, reorders, trashes and restores", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const folder = await routes.createTreeFolder({ projectId: ids.Novel, title: "Part Two" });
    const doc = await routes.createTreeDocument({ projectId: ids.Novel, parentId: folder, title: "Chapter 3" });
    await routes.moveDocuments({ documentIds: [ids["Chapter 1"]], parentId: folder });
    await expect(routes.reorderDocuments({ documentIds: [ids["Chapter 1"]], targetDocumentId: doc })).resolves.toBe(ids["Chapter 1"]);
    const tree = async () => (await routes.fetchProject(ids.Novel))!.documents.map((d) => d.title);
    expect(await tree()).toEqual(["Project Brief", "Part One", "2026-01-01T00:00:00Z", "Part Two", "Chapter 1", "Chapter 3"]);

    await expect(routes.trashDocument(folder)).resolves.toEqual(expect.arrayContaining([folder, doc, ids["Chapter 1"]]));
    expect((await routes.fetchTrash()).documents).toEqual([expect.objectContaining({ id: folder, itemsInside: 2, projectName: "Novel" })]);
    await expect(routes.restoreTrashedDocument(folder)).resolves.toBe(folder);
    expect(await tree()).toContain("Chapter 3");

    await routes.trashDocument(doc);
    await expect(routes.emptyTrash()).resolves.toBe(1);
    expect(await tree()).not.toContain("Chapter 3");
  });

  it("keeps versions and restores one", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const id = ids["Chapter 1"];
    await routes.createDocumentVersion(id, "First draft");
    await routes.saveDocumentContent({ documentId: id, contentJson: { type: "doc" }, contentText: "Rewritten." });
    const list = await routes.fetchDocumentVersions(id);
    const manual = list.versions.find((v) => v.summary === "First draft")!;
    await routes.restoreDocumentVersion(manual.id);
    const [content] = await routes.fetchDocumentContents({ projectId: ids.Novel, documentIds: [id] });
    expect(content.contentText).toBe("It rained.\n\nThen it stopped raining.");
    // The restore kept the text it replaced as a version of its own.
    expect((await routes.fetchDocumentVersions(id)).versionCount).toBe(list.versionCount + 1);
  });
});

describe("echo and encoding", () => {
  it("gives back settings, publishing details and card fields exactly as sent", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const settings = {
      version: 1,
      writing: { size: 17.5, family: "Iowan Old Style" },
      tips: { lastTipShownAt: "2026-01-01T00:00:00Z" },
      list: [null, true, "ü"],
    };
    await expect(routes.saveUserSettings(settings)).resolves.toEqual(settings);
    expect((await routes.fetchWorkspace()).userSettings).toEqual(settings);

    const publishing = { title: "Il ladro", isbn: "978-88-00000-00-0", seriesIndex: 2 };
    await expect(routes.saveProjectPublishing(ids.Novel, publishing)).resolves.toEqual(publishing);
    expect(JSON.parse((await routes.fetchProject(ids.Novel))!.publishingJson)).toEqual(publishing);

    const character = await routes.createCharacter(ids.Novel);
    await routes.updateCharacter({ characterId: character, name: "Ann", aliases: ["Annie", "A."], role: "protagonist" });
    const card = (await routes.fetchProject(ids.Novel))!.characters[0];
    expect(card).toMatchObject({ id: character, name: "Ann", role: "protagonist" });
    expect(JSON.parse(card.aliasesJson)).toEqual(["Annie", "A."]);
  });

  it("reaches ids holding / ? and # as one path segment", async () => {
    const legacy = "Who? She/he said #1";
    standIn.rest.seed({
      projects: [
        { ...novel, characters: [{ id: "c/1?x", name: "Ann", evidenceJson: JSON.stringify([legacy, { id: "e2", excerpt: "x" }]) }] },
      ],
    });
    await routes.deleteCharacterEvidence({ characterId: "c/1?x", evidenceId: `legacy:${legacy}` });
    const card = standIn.rest.state.projects[0].characters[0];
    expect(JSON.parse(String(card.evidenceJson))).toEqual([{ id: "e2", excerpt: "x" }]);
  });
});

describe("the assistant's research and stored suggestions", () => {
  const request = { question: "When was it lit?", query: "Lighthouse first LIT", reason: "", sourceType: "web", bibliographyTitle: "" };
  const tavily = { provider: "tavily", apiKey: "t-key" };
  const statusOf = (promise: Promise<unknown>) =>
    promise.then(
      () => 200,
      (error: unknown) => (error instanceof ApiError ? error.status : -1),
    );

  it("searches its own pages the same way each time, best match first, under the provider asked", async () => {
    const ids = standIn.rest.seed({ projects: [{ name: "Novel" }] });
    const search = () => routes.runResearch({ projectId: ids.Novel, config: tavily, request });
    const first = await search();
    expect(first).toEqual(await search());
    expect(first.ok && first.results.map((r) => (r as { url: string; provider: string }).url)).toEqual([
      "https://example.org/lighthouses/first-light",
      "https://example.org/keepers/logbooks",
      "https://example.org/islands/storms",
    ]);
    expect(first.ok && first.results.every((r) => (r as { provider: string }).provider === "tavily")).toBe(true);
    await expect(routes.runResearch({ projectId: ids.Novel, config: tavily, request: { ...request, query: "zeppelin" } })).resolves.toEqual(
      {
        ok: true,
        results: [],
      },
    );
  });

  it.each([
    ["an unknown provider", { provider: "bing", apiKey: "k" }, request, 400],
    ["no configuration", null, request, 400],
    ["a request without a query", tavily, { ...request, query: " " }, 400],
    ["a request that is not an object", tavily, "lighthouse", 400],
  ])("refuses a search with %s", async (_name, config, given, status) => {
    const ids = standIn.rest.seed({ projects: [{ name: "Novel" }] });
    expect(await statusOf(routes.runResearch({ projectId: ids.Novel, config, request: given }))).toBe(status);
  });

  it("passes on the provider's refusal of a missing key as an answer, not an error", async () => {
    const ids = standIn.rest.seed({ projects: [{ name: "Novel" }] });
    await expect(routes.runResearch({ projectId: ids.Novel, config: { provider: "exa", apiKey: " " }, request })).resolves.toEqual({
      ok: false,
      error: { message: "The research provider needs an API key." },
    });
  });

  it("dismisses one kind of suggestion on a stored message, and refuses a wrong kind or message", async () => {
    const suggestions = {
      checklistSuggestion: { title: "Name the keeper" },
      charterSuggestion: { title: "A rule" },
      researchRequest: request,
    };
    standIn.rest.seed({
      projects: [{ name: "Novel", readerThreads: [{ id: "rth_1", messages: [{ id: "rmsg_1", role: "assistant", ...suggestions }] }] }],
    });
    const stored = () => standIn.rest.state.projects[0].readerThreads[0].messages as Record<string, unknown>[];
    await routes.dismissMessageSuggestion({ messageId: "rmsg_1", kind: "charter" });
    expect(stored()[0]).toMatchObject({ ...suggestions, charterSuggestion: null });
    expect(await statusOf(routes.dismissMessageSuggestion({ messageId: "rmsg_1", kind: "note" as "charter" }))).toBe(400);
    expect(await statusOf(routes.dismissMessageSuggestion({ messageId: "rmsg_9", kind: "research" }))).toBe(404);
    expect(stored()[0]).toMatchObject({ checklistSuggestion: suggestions.checklistSuggestion, researchRequest: request });
  });
});

describe("test controls", () => {
  it("fault a route with a status and body, a number of times, then answer for real", async () => {
    standIn.rest.fault({ path: "/api/v1/trash", status: 404, body: "<!DOCTYPE html><html>Not here</html>", times: 2 });
    for (let i = 0; i < 2; i++) {
      const error = await routes.fetchTrash().catch((reason: unknown) => reason);
      expect(error).toBeInstanceOf(ApiError);
      expect((error as ApiError).message).toContain("/api/v1/trash is not on this server");
    }
    await expect(routes.fetchTrash()).resolves.toEqual({ documents: [], projects: [] });
  });

  it("fault a route by its pattern with a delay or a dropped connection", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    standIn.rest.fault({ method: "GET", path: "/api/v1/documents/:id/pulse", delayMs: 150 });
    const started = Date.now();
    await routes.fetchDocumentPulse(ids["Chapter 1"]);
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);

    standIn.rest.fault({ path: "/api/v1/documents/:id/pulse", reset: true });
    const error = await routes.fetchDocumentPulse(ids["Chapter 1"]).catch((reason: unknown) => reason);
    expect(error).toBeInstanceOf(TypeError);
    await expect(routes.fetchDocumentPulse(ids["Chapter 1"])).resolves.not.toBeNull();
  });

  it("are reachable over HTTP", async () => {
    const control = (path: string, body?: unknown) =>
      realFetch(`${standIn.origin}/__standin/${path}`, { method: "POST", body: JSON.stringify(body ?? {}) }).then((r) => r.json());
    const { ids } = await control("seed", { projects: [novel] });
    const { updatedAt } = await control(`documents/${encodeURIComponent(ids["Chapter 1"])}/write`, { contentText: "Other device." });
    expect((await routes.fetchDocumentPulse(ids["Chapter 1"]))!.updatedAt).toEqual(new Date(updatedAt));
    await control("faults", { path: "/api/v1/announcements", status: 503, body: { error: "maintenance" } });
    await expect(routes.fetchAnnouncements()).rejects.toMatchObject({ status: 503, message: '{"error":"maintenance"}' });
    await control("reset");
    expect((await routes.fetchWorkspace()).projects).toEqual([]);
  });

  it("restart on the same port with the data kept", async () => {
    standIn.rest.seed({ projects: [novel] });
    await standIn.restart(50);
    expect((await routes.fetchWorkspace()).projects.map((p) => p.name)).toEqual(["Novel"]);
  });
});

describe("the data file", () => {
  it("keeps what was written across a new start", async () => {
    const folder = await mkdtemp(join(tmpdir(), "quorvel-standin-"));
    const stateFile = join(folder, "data", "state.json");
    try {
      const first = await startStandIn({ rest: { ...anyToken, stateFile } });
      const ids = first.rest.seed({ projects: [novel] });
      await first.close();
      const second = await startStandIn({ port: first.port, rest: { ...anyToken, stateFile } });
      try {
        expect(second.rest.state.projects.map((p) => p.name)).toEqual(["Novel"]);
        const put = await realFetch(`${second.origin}/api/v1/documents/${ids["Chapter 1"]}/content`, {
          method: "PUT",
          headers: { authorization: "Bearer t", "content-type": "application/json" },
          body: JSON.stringify({ contentJson: { type: "doc" }, contentText: "Kept." }),
        });
        expect(put.status).toBe(200);
        const saved = JSON.parse(await readFile(stateFile, "utf8"));
        expect(saved.projects[0].documents.find((d: { id: string }) => d.id === ids["Chapter 1"]).contentText).toBe("Kept.");
      } finally {
        await second.close();
      }
    } finally {
      await rm(folder, { recursive: true, force: true });
    }
  });
});

describe("routes other parts reach through the fetch proxy", () => {
  const post = (path: string, body: BodyInit, headers: Record<string, string> = {}) =>
    realFetch(`${standIn.origin}${path}`, { method: "POST", body, headers: { authorization: "Bearer t", ...headers } });

  it("exports a project archive that imports as a new project", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const zip = await realFetch(`${standIn.origin}/api/v1/projects/${ids.Novel}/export?format=zip`, {
      headers: { authorization: "Bearer t" },
    });
    expect(zip.headers.get("content-disposition")).toContain("filename*=UTF-8''Novel.zip");
    const bytes = new Uint8Array(await zip.arrayBuffer());
    expect(Object.keys(unzipSync(bytes))).toContain("project.json");

    const form = new FormData();
    form.set("file", new Blob([bytes], { type: "application/zip" }), "Novel.zip");
    const answer = await (await post("/api/v1/import/archive", form)).json();
    expect(answer).toEqual({ projectId: expect.any(String), firstDocumentId: expect.any(String) });
    const imported = (await routes.fetchProject(answer.projectId))!;
    expect(imported.documents.map((d) => d.title)).toEqual(
      novel.documents.flatMap((d) => [d.title, ...(d.children ?? []).map((c) => c.title)]),
    );
    expect(imported.documents.find((d) => d.id === answer.firstDocumentId)?.title).toBe("Chapter 1");

    const refused = await post(
      "/api/v1/import/archive",
      (() => {
        const f = new FormData();
        f.set("file", new Blob([new Uint8Array([1, 2, 3])]), "x.zip");
        return f;
      })(),
    );
    expect(refused.status).toBe(422);
    expect((await refused.json()).error).toEqual(expect.any(String));
  });

  it("answers the PDF manuscript with an ETag and 304 for an unchanged one", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const ask = (etag?: string) =>
      post(`/api/v1/projects/${ids.Novel}/export`, JSON.stringify({ format: "pdf", as: "manuscript" }), {
        "content-type": "application/json",
        ...(etag ? { "if-none-match": etag } : {}),
      });
    const first = await ask();
    const { manuscript, filename } = await first.json();
    expect(filename).toBe("Novel.pdf");
    // The brief is the project's own page, not a chapter.
    expect(manuscript.documents.map((d: { title: string }) => d.title)).toEqual(["Chapter 1", "2026-01-01T00:00:00Z"]);
    expect((await ask(first.headers.get("etag")!)).status).toBe(304);
  });

  it("makes DOCX and Markdown files with the chapters in reading order", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const get = (format: string) =>
      realFetch(`${standIn.origin}/api/v1/projects/${ids.Novel}/export?format=${format}&includeChildren=true`, {
        headers: { authorization: "Bearer t" },
      });
    const md = await (await get("markdown")).text();
    expect(md.indexOf("# Chapter 1")).toBeLessThan(md.indexOf("# 2026-01-01T00:00:00Z"));
    const docx = unzipSync(new Uint8Array(await (await get("docx")).arrayBuffer()));
    expect(strFromU8(docx["word/document.xml"])).toContain("Then it stopped raining.");
    expect((await get("rtf")).status).toBe(400);
  });

  it("records feedback and runs Dropbox backups only when connected", async () => {
    const ids = standIn.rest.seed({ projects: [novel] });
    const jsonPost = (path: string, body: unknown) =>
      post(path, JSON.stringify(body), { "content-type": "application/json" }).then((r) => r.json());
    await expect(jsonPost("/api/v1/feedback", { type: "idea", message: "More coffee", context: { included: false } })).resolves.toEqual({
      ok: true,
      delivered: true,
    });
    // A JSON text sent without a content type (a plain fetch marks it text/plain) is read too.
    const untyped = await post("/api/v1/feedback", JSON.stringify({ type: "bug", message: "Crash" }));
    expect(await untyped.json()).toEqual({ ok: true, delivered: true });
    expect(standIn.rest.state.feedback).toHaveLength(2);
    expect((await post("/api/v1/feedback", "not json")).status).toBe(400);

    await expect(jsonPost("/api/v1/dropbox/backup", { projectId: ids.Novel })).resolves.toMatchObject({ ok: false });
    await realFetch(`${standIn.origin}/api/dropbox/connect`);
    await expect(jsonPost("/api/v1/dropbox/auto-backup", { projectId: ids.Novel })).resolves.toMatchObject({
      ok: true,
      path: expect.stringContaining("/Novel/"),
    });
    const status = await (await realFetch(`${standIn.origin}/api/v1/dropbox/status`, { headers: { authorization: "Bearer t" } })).json();
    expect(status).toMatchObject({ configured: true, connected: true, lastBackupAt: expect.any(String) });
  });
});
