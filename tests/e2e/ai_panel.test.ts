// The AI panel in Chromium against the stand-in: the editor's hand-offs taken once, collapsing
// and resizing, the narrow form, the conversation list (search, rename, delete), the ask path
// with streams that end well, refuse, stop mid-event or send what is not JSON, an answer's
// source check, and the suggestions that wait on the project's stored answers.
import type { Page } from "playwright-core";
import { beforeEach, describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

const settle = { timeout: 10_000 };
let tab: TestPage | undefined;

const message = (id: string, role: string, text: string) => ({ id, role, parts: [{ type: "text", text }] });

const rig = fixtureRigForSuite("ai_panel.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        id: "prj_novel",
        name: "Novel",
        documents: [{ title: "Prologue", contentText: "It began at sea." }],
        readerThreads: [{ id: "rth_first", messages: [] }],
      },
    ],
    aiThreads: [
      {
        id: "thr_harbour",
        projectId: "prj_novel",
        title: "Harbour scene",
        updatedAt: Date.parse("2026-03-02T10:00:00Z"),
        messages: [message("m1", "user", "Is the harbour too long?"), message("m2", "assistant", "It drags before the tide.")],
      },
      {
        id: "thr_lamp",
        projectId: "prj_novel",
        title: "Chapter two",
        updatedAt: Date.parse("2026-03-01T10:00:00Z"),
        messages: [message("m3", "user", "Where does the Lighthouse keeper sleep?"), message("m4", "assistant", "Below the lamp room.")],
      },
    ],
  }),
);

async function openPanel(query: Record<string, string> = {}): Promise<Page> {
  const params = new URLSearchParams({ project: "prj_novel", document: rig.ids.Prologue, open: "1", ...query });
  tab = await rig.open(`/?${params}`, {
    bridge: { serviceOrigin: rig.standIn.origin, aiKeys: { user_chat: { keys: { gemini: "g-key" }, researchKeys: { tavily: "t-key" } } } },
  });
  const page = tab.page;
  if (params.get("open") === "1") await chatReady(page);
  else await page.getByTestId("collapsed-ai-bar").waitFor();
  return page;
}

const panel = (page: Page) => page.getByRole("region", { name: "Quorvel AI" });
const composer = (page: Page) => panel(page).getByTestId("quorvel-chat").getByRole("textbox");
const chatPosts = () => rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat");
const askPosts = () => rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/ask");
const threadLoads = () => rig.standIn.rest.callsTo("GET", "/api/v1/quorvel/chat-thread");

async function chatReady(page: Page) {
  await expect.poll(() => composer(page).getAttribute("placeholder"), settle).toBe("Write to Quorvel...");
}

describe("hand-offs from the editor", () => {
  test("a question about a selected passage fills the composer once and is sent once", async () => {
    const page = await openPanel({ open: "0" });
    await page.evaluate(() =>
      window.handOver({
        text: "What do you think of this passage?",
        displayText: "Question about selected text",
        selectedText: "It began at sea.",
        autoSend: false,
        language: "en",
      }),
    );
    await chatReady(page);
    await expect.poll(() => composer(page).inputValue(), settle).toBe("What do you think of this passage?");
    await expect.poll(() => page.getByTestId("selected-text-chip").textContent()).toContain("It began at sea.");
    expect(await page.evaluate(() => window.consumedPrompts)).toBe(1);
    // Nothing goes out until the writer sends it.
    await page.waitForTimeout(300);
    expect(chatPosts()).toHaveLength(0);

    await composer(page).press("Enter");
    await expect.poll(() => chatPosts().length, settle).toBe(1);
    expect(chatPosts()[0].body).toMatchObject({ selectedText: "It began at sea.", scan: null });
    await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
    await page.waitForTimeout(300);
    expect(chatPosts()).toHaveLength(1);
    expect(await page.evaluate(() => window.consumedPrompts)).toBe(1);
  });

  test("a Scan hand-off starts the Scan in the chat, once", async () => {
    const page = await openPanel();
    await page.evaluate(() =>
      window.handOver({ text: "Scan prompt", displayText: "Scanning “Prologue”…", autoSend: true, reviewWithMemory: true, language: "en" }),
    );
    await expect.poll(() => chatPosts().length, settle).toBe(1);
    expect(chatPosts()[0].body).toMatchObject({ scan: { documentId: rig.ids.Prologue, prompt: "Scan prompt" } });
    expect(JSON.stringify(chatPosts()[0].body)).toContain("Scanning “Prologue”…");
    expect(askPosts()).toHaveLength(0);
    await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
    await page.waitForTimeout(300);
    expect(chatPosts()).toHaveLength(1);
    expect(await page.evaluate(() => window.consumedPrompts)).toBe(1);
  });
});

describe("the panel", () => {
  test("collapsing and expanding keep the conversation as it is", async () => {
    const page = await openPanel();
    await composer(page).fill("echo: A reply to keep");
    await composer(page).press("Enter");
    await expect.poll(() => panel(page).locator('[data-role="assistant"]').last().textContent(), settle).toContain("A reply to keep");
    // The chat reads its thread once more after a reply, to learn the thread's id.
    await expect.poll(() => threadLoads().length, settle).toBe(2);

    await panel(page).getByRole("button", { name: "Collapse Quorvel AI" }).click();
    await expect.poll(() => panel(page).count()).toBe(0);
    const bar = page.getByTestId("desk-column").getByTestId("collapsed-ai-bar");
    await bar.waitFor();
    await bar.getByRole("button", { name: "Expand Quorvel AI" }).click();
    await expect.poll(() => panel(page).locator('[data-role="assistant"]').last().textContent(), settle).toContain("A reply to keep");
    expect(threadLoads()).toHaveLength(2);
    await expect.poll(() => page.evaluate(() => document.activeElement?.closest("[data-testid=quorvel-chat]") !== null)).toBe(true);
  });

  test("dragging the edge resizes within 320 to 760 px, and a reload keeps the width", async () => {
    const page = await openPanel();
    const edge = panel(page).getByRole("separator", { name: "Resize Quorvel AI" });
    const drag = async (dx: number) => {
      const box = (await edge.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 + dx / 2, box.y + box.height / 2);
      await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2);
      await page.mouse.up();
    };
    const width = () => panel(page).evaluate((element) => element.style.getPropertyValue("--quorvel-ai-chat-width"));

    await drag(-100);
    expect(await width()).toBe("484px");
    await expect.poll(() => page.getByTestId("ai-panel-drag-cover").count()).toBe(0);
    await drag(2_000);
    expect(await width()).toBe("320px");
    await drag(-150);
    expect(await width()).toBe("470px");

    await page.reload();
    await chatReady(page);
    expect(await width()).toBe("470px");
    await expect.poll(async () => Math.round((await panel(page).boundingBox())!.width), settle).toBe(470);
  });
});

describe("the narrow panel", () => {
  test("fills the window under the header, has no resize edge, and closes with its collapse button", async () => {
    const page = await openPanel({ variant: "mobile" });
    await page.setViewportSize({ width: 390, height: 844 });
    await expect
      .poll(async () => {
        const box = (await panel(page).boundingBox())!;
        return [box.x, box.y, box.width, box.height].map(Math.round);
      }, settle)
      .toEqual([8, 48, 374, 788]);
    expect(await panel(page).getByRole("separator").count()).toBe(0);
    await panel(page).getByRole("button", { name: "Collapse Quorvel AI" }).click();
    await expect.poll(() => panel(page).count()).toBe(0);
    // The narrow form has no collapsed bar: the editor's Ask opens the panel again.
    expect(await page.getByTestId("collapsed-ai-bar").count()).toBe(0);
    await page.evaluate(() => window.handOver({ text: "Is the narrow tide right?", autoSend: true }));
    await expect.poll(() => panel(page).getByTestId("ask-answer").textContent(), settle).toContain("You asked: Is the narrow tide right?");
  });
});

describe("the conversation list", () => {
  const list = (page: Page) => page.getByTestId("conversation-list");
  const openList = async (page: Page) => {
    await panel(page).getByRole("button", { name: "Conversations" }).click();
    await list(page).waitFor();
  };

  test("search finds a thread by a word of its text and opens it at the message", async () => {
    const page = await openPanel();
    await openList(page);
    await expect.poll(() => list(page).getByRole("listitem").count(), settle).toBe(2);
    await list(page).getByRole("textbox", { name: "Search conversations" }).fill("lighthouse");
    const result = list(page).getByRole("button", { name: /Chapter two/ });
    await result.waitFor(settle);
    expect(await result.locator("mark").allTextContents()).toEqual(["Lighthouse"]);
    expect(rig.standIn.rest.callsTo("GET", "/api/v1/quorvel/chat-search").map((call) => call.path)).toEqual([
      "/api/v1/quorvel/chat-search?projectId=prj_novel&q=lighthouse",
    ]);
    await result.click();
    await expect.poll(() => panel(page).locator("#chat-msg-m3").textContent(), settle).toContain("Lighthouse keeper");
    expect(threadLoads().at(-1)?.path).toContain("threadId=thr_lamp");
  });

  test("renaming with Enter, then leaving the box, sends one rename", async () => {
    const page = await openPanel();
    await openList(page);
    await list(page).getByRole("button", { name: "Rename Harbour scene" }).click();
    const box = list(page).getByRole("textbox", { name: "Rename Harbour scene" });
    await box.fill("  The harbour, again  ");
    await box.press("Enter");
    await page.keyboard.press("Tab");
    await expect.poll(() => list(page).getByText("The harbour, again").count(), settle).toBe(1);
    await page.waitForTimeout(300);
    expect(rig.standIn.rest.callsTo("PATCH", "/api/v1/ai/threads/thr_harbour").map((call) => call.body)).toEqual([
      { title: "The harbour, again" },
    ]);

    // The same title, or blanks, change nothing.
    await list(page).getByRole("button", { name: "Rename The harbour, again" }).click();
    await list(page).getByRole("textbox", { name: "Rename The harbour, again" }).press("Enter");
    await list(page).getByRole("button", { name: "Rename Chapter two" }).click();
    await list(page).getByRole("textbox", { name: "Rename Chapter two" }).fill("   ");
    await list(page).getByRole("textbox", { name: "Rename Chapter two" }).press("Enter");
    await page.waitForTimeout(300);
    expect(rig.standIn.rest.callsTo("PATCH", "/api/v1/ai/threads")).toHaveLength(1);
  });

  test("deleting asks first, and the open thread gives way to a new conversation", async () => {
    const page = await openPanel();
    await openList(page);
    await list(page).getByRole("button", { name: "Harbour scene" }).first().click();
    await expect.poll(() => panel(page).locator("#chat-msg-m2").count(), settle).toBe(1);

    await openList(page);
    await list(page).getByRole("button", { name: "Delete Harbour scene" }).click();
    const dialog = page.getByRole("alertdialog", { name: 'Delete "Harbour scene"?' });
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain("Its messages are removed too.");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(200);
    expect(rig.standIn.rest.callsTo("DELETE", "/api/v1/ai/threads")).toHaveLength(0);

    await openList(page);
    await list(page).getByRole("button", { name: "Delete Harbour scene" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Delete" }).click();
    await expect.poll(() => rig.standIn.rest.callsTo("DELETE", "/api/v1/ai/threads/thr_harbour").length, settle).toBe(1);
    await expect.poll(() => panel(page).locator("#chat-msg-m2").count(), settle).toBe(0);
    await openList(page);
    await expect.poll(() => list(page).getByRole("listitem").allTextContents(), settle).toEqual([expect.stringContaining("Chapter two")]);
  });

  test("5,000 threads with titles of 10,000 characters list, rename and leave the panel usable", async () => {
    const long = "Quite a long title ".repeat(527).slice(0, 10_000);
    rig.standIn.rest.state.aiThreads = Array.from({ length: 5_000 }, (_, i) => ({
      id: `thr_${i}`,
      projectId: "prj_novel",
      title: i === 0 ? long : `Thread ${i}`,
      updatedAt: 5_000 - i,
      messages: [],
    }));
    const page = await openPanel();
    await openList(page);
    const rows = list(page).locator("li");
    // Five thousand rows take their time on a busy machine; what matters is that they all come.
    await expect.poll(() => rows.count(), { timeout: 30_000 }).toBe(5_000);
    const row = rows.first();
    const box = (await row.boundingBox())!;
    expect(box.width).toBeLessThanOrEqual(18 * 16);
    expect(box.height).toBeLessThan(60);
    await row.hover();
    await row.locator("button[title=Rename]").click();
    await row.locator("input").press("End");
    await row.locator("input").press("Enter");
    await page.keyboard.press("Escape");
    await composer(page).fill("echo: still here");
    await composer(page).press("Enter");
    await expect.poll(() => panel(page).locator('[data-role="assistant"]').last().textContent(), settle).toContain("still here");
  });
});

describe("the ask path", () => {
  const askView = (page: Page) => panel(page).getByTestId("ask-view");

  test("a hand-off that asks at once streams its answer, continues the reader thread and refreshes", async () => {
    const page = await openPanel();
    await page.evaluate(() => window.handOver({ text: "  Is the crlf tide right?  ", displayText: " Tide check ", autoSend: true }));
    await expect.poll(() => askView(page).getByTestId("ask-answer").textContent(), settle).toContain("You asked: Tide check");
    expect(await askView(page).getByTestId("ask-question").textContent()).toBe("Tide check");
    expect(await askView(page).textContent()).toContain("Only the first chapter was read");
    expect(askPosts()[0].body).toMatchObject({
      input: {
        projectId: "prj_novel",
        documentId: rig.ids.Prologue,
        threadId: "rth_first",
        question: "  Is the crlf tide right?  ",
        displayQuestion: "Tide check",
        contextLevel: "medium",
        researchProvider: { provider: "none", configured: false },
      },
      config: { provider: "gemini", apiKey: "g-key" },
      reviewWithMemory: false,
    });
    expect(chatPosts()).toHaveLength(0);
    expect(await page.evaluate(() => window.consumedPrompts)).toBe(1);
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/workspace").length, settle).toBeGreaterThanOrEqual(2);

    await page.evaluate(() => window.handOver({ text: "And again?", autoSend: true }));
    await expect.poll(() => askPosts().length, settle).toBe(2);
    expect(askPosts()[1].body).toMatchObject({ input: { threadId: "rth_first" } });
  });

  test("an answer's checklist item and Charter note are added to the project", async () => {
    const page = await openPanel();
    await page.evaluate(() => window.handOver({ text: "Any suggestions?", autoSend: true }));
    const checklist = askView(page).getByTestId("ask-checklist-suggestion");
    await checklist.waitFor(settle);
    // Once the refreshed project holds the stored answer, its suggestions are not listed twice.
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/workspace").length, settle).toBeGreaterThanOrEqual(2);
    expect(await panel(page).getByTestId("stored-suggestions").count()).toBe(0);
    await checklist.getByRole("button", { name: "Add to checklist" }).click();
    await expect.poll(() => checklist.count(), settle).toBe(0);
    await askView(page).getByTestId("ask-charter-suggestion").getByRole("button", { name: "Add to Charter" }).click();
    await expect.poll(() => askView(page).getByTestId("ask-charter-suggestion").count(), settle).toBe(0);
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/suggestions").map((call) => call.body)).toEqual([
      {
        kind: "checklist",
        documentId: rig.ids.Prologue,
        title: "Name the keeper",
        description: "He has no name until chapter three.",
        category: "character",
      },
      { kind: "charter", title: "The lamp never fails twice", description: "A rule of the island." },
    ]);
    // Taken, they are cleared on the stored answer too, so closing the answer leaves nothing behind.
    await expect.poll(() => rig.standIn.rest.callsTo("DELETE", "/api/v1/reader-messages").length, settle).toBe(2);
    await askView(page).getByRole("button", { name: "Close" }).click();
    await expect.poll(() => askView(page).count()).toBe(0);
    await page.waitForTimeout(300);
    expect(await panel(page).getByTestId("stored-suggestions").count()).toBe(0);
  });

  test("an answer's source check searches, saves a result as a source and clears the request it came with", async () => {
    const page = await openPanel({ research: "tavily" });
    await page.evaluate(() => window.handOver({ text: "Is there research to do?", autoSend: true }));
    const check = askView(page).getByTestId("ask-research-suggestion");
    await check.waitFor(settle);
    // The answer is stored before the panel refreshes the project; saving then clears it there too.
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/workspace").length, settle).toBeGreaterThanOrEqual(2);
    await check.getByRole("button", { name: "Search sources" }).click();
    const results = check.getByTestId("research-result");
    await expect.poll(() => results.count(), settle).toBe(3);
    expect(await results.first().textContent()).toContain("The first light of the northern lighthouses");
    expect(await results.first().textContent()).toContain("tavily");
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/research").map((call) => call.body)).toEqual([
      {
        config: { provider: "tavily", apiKey: "t-key" },
        request: {
          question: "When was the lighthouse lit?",
          query: "lighthouse first lit year",
          reason: "The prologue gives a year for the first light.",
          sourceType: "article",
          bibliographyTitle: "Lighthouse history",
        },
      },
    ]);

    await results.first().getByRole("button", { name: "Add source" }).click();
    await expect.poll(() => check.count(), settle).toBe(0);
    await expect.poll(() => rig.standIn.rest.callsTo("DELETE", "/api/v1/reader-messages").length, settle).toBe(1);
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/suggestions").map((call) => call.body)).toEqual([
      expect.objectContaining({
        kind: "source",
        documentId: rig.ids.Prologue,
        request: expect.objectContaining({ query: "lighthouse first lit year" }),
        result: expect.objectContaining({ url: "https://example.org/lighthouses/first-light", provider: "tavily" }),
      }),
    ]);
    const stored = rig.standIn.rest.state.projects[0].readerThreads[0].messages as { id: string; role: string; researchRequest: unknown }[];
    const answer = stored.findLast((m) => m.role === "assistant")!;
    expect(rig.standIn.rest.callsTo("DELETE", "/api/v1/reader-messages").map((call) => call.path)).toEqual([
      `/api/v1/reader-messages/${answer.id}/suggestion?kind=research`,
    ]);
    expect(answer.researchRequest).toBeNull();
    expect(rig.standIn.rest.state.projects[0].bibliographyItems.map((item) => item.url)).toEqual([
      "https://example.org/lighthouses/first-light",
    ]);
    // Nothing is left waiting: the stored answer no longer holds the request.
    await expect.poll(() => panel(page).getByTestId("stored-suggestions").count(), settle).toBe(0);
  });

  test.each([
    ["no research provider", {}, "Configure a research provider in AI Settings before searching."],
    ["a provider without a key", { research: "brave" }, "Add the selected research provider API key in AI Settings before searching."],
  ])("a source check with %s is refused in the panel without a search", async (_name, query, refusal) => {
    const page = await openPanel(query);
    await page.evaluate(() => window.handOver({ text: "Any research?", autoSend: true }));
    const check = askView(page).getByTestId("ask-research-suggestion");
    await check.getByRole("button", { name: "Search sources" }).click(settle);
    await expect.poll(() => check.getByRole("alert").textContent(), settle).toBe(refusal);
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/research")).toHaveLength(0);
  });

  test.each([
    ["a stream that stops mid-event", "This gets cut off", "Quorvel closed the stream without a response."],
    ["a stream that sends what is not JSON", "A garbled answer", "Quorvel sent a part of its answer that could not be read."],
    ["a refusal", "Please refuse", "Try again in a minute."],
  ])("%s is explained in the panel and the composer stays usable", async (_name, question, detail) => {
    const page = await openPanel();
    await page.evaluate((text) => window.handOver({ text, autoSend: true }), question);
    const error = askView(page).getByTestId("ask-error");
    await expect.poll(() => error.textContent(), settle).toContain(detail);
    expect(await askView(page).getByTestId("ask-question").count()).toBe(0);
    await composer(page).fill("echo: the chat still answers");
    await composer(page).press("Enter");
    await expect
      .poll(() => panel(page).locator('[data-role="assistant"]').last().textContent(), settle)
      .toContain("the chat still answers");
  });

  test("a second ask while one runs is refused, and Stop ends the first quietly", async () => {
    const page = await openPanel();
    await page.evaluate(() => window.handOver({ text: "Answer slow please", autoSend: true }));
    await askView(page).getByTestId("ask-phase").waitFor(settle);
    await page.evaluate(() => window.handOver({ text: "Another one", autoSend: true }));
    await expect
      .poll(() => askView(page).getByTestId("ask-error").textContent(), settle)
      .toContain("Quorvel is already working on a request.");
    expect(askPosts()).toHaveLength(1);
    await askView(page).getByRole("button", { name: "Stop response" }).click();
    await expect.poll(() => askView(page).getByTestId("ask-phase").count()).toBe(0);
    expect(await askView(page).getByTestId("ask-question").count()).toBe(0);
  });
});

describe("suggestions waiting on earlier answers", () => {
  const stored = (id: string, suggestions: Record<string, unknown>) => ({
    id,
    role: "assistant",
    content: `Answer ${id}`,
    documentId: null,
    checklistSuggestion: null,
    charterSuggestion: null,
    researchRequest: null,
    ...suggestions,
  });
  const waiting = (page: Page) => panel(page).getByTestId("stored-suggestions");

  beforeEach(() => {
    rig.standIn.rest.state.projects[0].readerThreads = [
      {
        id: "rth_first",
        messages: [
          stored("rmsg_old", { checklistSuggestion: { title: "Name the keeper", description: "He has none.", category: "character" } }),
          stored("rmsg_new", {
            charterSuggestion: { title: "The lamp never fails twice", description: "A rule of the island." },
            researchRequest: { question: "When was the lamp lit?", query: "lamp first lit", sourceType: "web" },
          }),
        ],
      },
    ];
  });

  test("each can be taken or dismissed; what is cleared stays cleared after a reload", async () => {
    const page = await openPanel();
    const toggle = waiting(page).getByRole("button", { name: "Suggestions to review (3)" });
    await toggle.click(settle);
    await waiting(page).getByTestId("ask-checklist-suggestion").getByRole("button", { name: "Dismiss" }).click();
    await expect.poll(() => waiting(page).getByRole("button", { expanded: true }).textContent(), settle).toBe("Suggestions to review (2)");
    await waiting(page).getByTestId("ask-charter-suggestion").getByRole("button", { name: "Add to Charter" }).click();
    await expect.poll(() => waiting(page).getByRole("button", { expanded: true }).textContent(), settle).toBe("Suggestions to review (1)");

    expect(rig.standIn.rest.callsTo("DELETE", "/api/v1/reader-messages").map((call) => call.path)).toEqual([
      "/api/v1/reader-messages/rmsg_old/suggestion?kind=checklist",
      "/api/v1/reader-messages/rmsg_new/suggestion?kind=charter",
    ]);
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/suggestions").map((call) => call.body)).toEqual([
      { kind: "charter", title: "The lamp never fails twice", description: "A rule of the island." },
    ]);
    expect(rig.standIn.rest.state.projects[0].checklistItems).toHaveLength(0);

    await page.reload();
    await chatReady(page);
    await waiting(page).getByRole("button", { name: "Suggestions to review (1)" }).click(settle);
    expect(await waiting(page).getByTestId("research-request").textContent()).toContain("lamp first lit");
    await waiting(page).getByRole("button", { name: "Discard" }).click();
    await expect.poll(() => waiting(page).count(), settle).toBe(0);
    expect(rig.standIn.rest.callsTo("DELETE", "/api/v1/reader-messages").at(-1)?.path).toBe(
      "/api/v1/reader-messages/rmsg_new/suggestion?kind=research",
    );
  });

  test("a dismissal the service turns away keeps the suggestion and says so", async () => {
    rig.standIn.rest.state.projects[0].readerThreads[0].messages = [
      stored("rmsg_gone", { checklistSuggestion: { title: "Name the keeper", description: "", category: "character" } }),
    ];
    const page = await openPanel();
    await waiting(page).getByRole("button", { name: "Suggestions to review (1)" }).click(settle);
    // Another device removed the thread meanwhile.
    rig.standIn.rest.state.projects[0].readerThreads = [];
    await waiting(page).getByRole("button", { name: "Dismiss" }).click();
    await expect.poll(() => waiting(page).getByRole("alert").textContent(), settle).toBe("Could not dismiss this suggestion.");
    expect(await waiting(page).getByTestId("ask-checklist-suggestion").count()).toBe(1);
  });
});
