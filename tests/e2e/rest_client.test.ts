// The page's REST client in Chromium as the desktop app runs it: requests leave through the
// bridge stand-in's host HTTP client for the stand-in service, with the bearer token.
import { beforeEach, describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage;

const rig = fixtureRigForSuite("rest_client.ts", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [{ title: "Part One", children: [{ title: "Chapter 1", contentText: "It rained." }] }],
      },
    ],
  }),
);

beforeEach(async () => {
  tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin } });
  await tab.page.waitForFunction(() => window.restFixture !== undefined);
});

describe("the REST client in the desktop page", () => {
  test("loads the workspace snapshot through the host's HTTP client with the bearer token", async () => {
    const seen = await tab.page.evaluate(async () => {
      const snapshot = await window.restFixture.routes.fetchWorkspace();
      const chapter = snapshot.projects[0].documents[1];
      return { names: snapshot.projects.map((p) => p.name), title: chapter.title, revived: chapter.updatedAt instanceof Date };
    });
    expect(seen).toEqual({ names: ["Novel"], title: "Chapter 1", revived: true });
    const [call] = tab.calls("plugin:http|fetch");
    expect(call.args.url).toBe(`${rig.standIn.origin}/api/v1/workspace?lean=1`);
    expect(rig.standIn.rest.callsTo("GET", "/api/v1/workspace")[0].authorization).toBe("Bearer page-token");
  });

  test("round-trips a content save and gets the typed conflict for a stale one", async () => {
    const result = await tab.page.evaluate(async (documentId) => {
      const { routes } = window.restFixture;
      const project = (await routes.fetchProjects())[0];
      const known = project.documents.find((d) => d.id === documentId)!.updatedAt;
      const tree = { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "It poured." }] }] };
      const saved = await routes.saveDocumentContent({
        documentId,
        contentJson: tree,
        contentText: "It poured.",
        expectedUpdatedAt: known,
      });
      const [content] = await routes.fetchDocumentContents({ projectId: project.id, documentIds: [documentId] });
      const stale = await routes.saveDocumentContent({ documentId, contentJson: tree, contentText: "again", expectedUpdatedAt: known });
      return {
        saved: saved.ok && saved.updatedAt instanceof Date ? saved.updatedAt.toISOString() : saved,
        content: { json: JSON.parse(content.contentJson), text: content.contentText, updatedAt: content.updatedAt },
        stale,
      };
    }, rig.ids["Chapter 1"]);
    expect(result.content).toEqual({
      json: { type: "doc", content: [{ type: "paragraph", content: [{ type: "text", text: "It poured." }] }] },
      text: "It poured.",
      updatedAt: result.saved,
    });
    expect(result.stale).toEqual({ ok: false, reason: "conflict", writtenBy: null });
  });

  test("names the assistant that wrote in between", async () => {
    const known = await tab.page.evaluate(
      async (id) => ((await window.restFixture.routes.fetchDocumentPulse(id))!.updatedAt as Date).toISOString(),
      rig.ids["Chapter 1"],
    );
    rig.standIn.rest.writeAsAnotherDevice(rig.ids["Chapter 1"], { contentText: "The assistant was here.", writtenBy: "Claude" });
    const result = await tab.page.evaluate(
      ([documentId, expectedUpdatedAt]) =>
        window.restFixture.routes.saveDocumentContent({ documentId, contentJson: { type: "doc" }, contentText: "mine", expectedUpdatedAt }),
      [rig.ids["Chapter 1"], known] as const,
    );
    expect(result).toEqual({ ok: false, reason: "conflict", writtenBy: "Claude" });
  });

  test("carries a plain page fetch of /api/v1/ to the service, and refuses it signed out", async () => {
    const answer = await tab.page.evaluate(async () => {
      const response = await fetch("/api/v1/feedback", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ type: "idea", message: "Più caffè", context: { included: false } }),
      });
      return response.json();
    });
    expect(answer).toEqual({ ok: true, delivered: true });
    const [call] = rig.standIn.rest.callsTo("POST", "/api/v1/feedback");
    expect(call).toMatchObject({ authorization: "Bearer page-token", body: { type: "idea", message: "Più caffè" } });

    const refused = await tab.page.evaluate(async () => {
      window.restFixture.token = null;
      return fetch("/api/v1/feedback", { method: "POST", body: "{}" }).then(
        () => "sent",
        (error: Error) => error.message,
      );
    });
    expect(refused).toBe("Not signed in: /api/v1/feedback needs a Quorvel session.");
  });

  test("a dropped connection is a network error, not an ApiError", async () => {
    rig.standIn.rest.fault({ path: "/api/v1/trash", reset: true });
    const failure = await tab.page.evaluate(() =>
      window.restFixture.routes.fetchTrash().then(
        () => "answered",
        (error: Error) => `${error.name}: ${error.message}`,
      ),
    );
    expect(failure).toMatch(/^TypeError: network error: /);
  });
});
