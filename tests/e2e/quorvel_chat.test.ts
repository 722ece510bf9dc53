// The project chat in Chromium against the stand-in's scripted assistant: streamed answers that
// end or are stopped (the stand-in sees the connection close), tools, approvals, suggestion
// cards reaching their routes, the empty-reply retry, explained errors, branching, and answers
// that try to run, load or navigate.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

const settle = { timeout: 10_000 };
let tab: TestPage | undefined;

const rig = fixtureRigForSuite("quorvel_chat.tsx", (rest) =>
  rest.seed({
    projects: [{ id: "prj_novel", name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea. ".repeat(700) }] }],
    researchResults: [
      {
        url: "https://example.org/lighthouse",
        title: "Lighthouse history",
        provider: "tavily",
        snippet: "Built in 1871.",
        publishedAt: null,
      },
    ],
  }),
);

async function openChat(query: Record<string, string> = {}): Promise<Page> {
  const params = new URLSearchParams({ project: "prj_novel", document: rig.ids.Prologue, ...query });
  tab = await rig.open(`/?${params}`, {
    bridge: { serviceOrigin: rig.standIn.origin, aiKeys: { user_chat: { keys: { gemini: "g-key" }, researchKeys: { tavily: "t-key" } } } },
  });
  const page = tab.page;
  await page.getByTestId("quorvel-chat").waitFor();
  await expect.poll(() => page.getByRole("textbox").getAttribute("placeholder"), settle).toBe("Write to Quorvel...");
  return page;
}

async function ask(page: Page, text: string) {
  await page.getByRole("textbox").fill(text);
  await page.getByRole("textbox").press("Enter");
}

const chatPosts = () => rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat");
const lastReply = (page: Page) => page.locator('[data-role="assistant"]').last();

describe("the project chat", () => {
  test("streams an answer piece by piece, then sends the thread it was given", async () => {
    const page = await openChat();
    await ask(page, "How does the harbour scene read?");

    // The stand-in sends a piece every 120 ms: the reply is seen part-way, with Stop offered.
    await expect.poll(() => lastReply(page).textContent(), settle).toMatch(/harbour/);
    const partial = await lastReply(page).textContent();
    expect(partial).not.toContain("tide turns.");
    await expect.poll(() => page.getByRole("button", { name: "Stop response" }).count()).toBe(1);
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("because the tide turns.");
    await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
    expect(await lastReply(page).locator('[data-streamdown="strong"]').textContent()).toBe("harbour");
    expect(await lastReply(page).getByTestId("context-line").textContent()).toContain("light");

    const [first] = chatPosts();
    expect(first.body).toMatchObject({
      projectId: "prj_novel",
      documentId: rig.ids.Prologue,
      threadId: null,
      newThread: false,
      selectedText: null,
      config: { provider: "gemini", apiKey: "g-key" },
      researchConfig: null,
      language: "en",
      useQuorvelRouter: true,
      boundedTurn: false,
      confirmedContext: null,
      scan: null,
    });
    expect((first.body as { messages: unknown[] }).messages).toEqual([
      expect.objectContaining({ role: "user", parts: [{ type: "text", text: "How does the harbour scene read?" }] }),
    ]);

    // The quiet load after the reply learns the thread's id; the next turn carries it.
    const threadId = rig.standIn.rest.state.aiThreads[0].id;
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/quorvel/chat-thread").length, settle).toBeGreaterThanOrEqual(2);
    await ask(page, "And the ending?");
    await expect.poll(() => chatPosts().length, settle).toBe(2);
    expect(chatPosts()[1].body).toMatchObject({ threadId, newThread: false });
    expect(await page.evaluate(() => window.chatChanges)).toBeGreaterThanOrEqual(1);
  });

  test.each([
    ["asked at once", 0],
    // By then the chat has warmed its list while idle (an overflow and a scroll of a pixel).
    ["asked after a quiet moment", 1_500],
  ])(
    "the list follows a long first answer to its end, %s",
    async (_, waitMs) => {
      const page = await openChat();
      await page.waitForTimeout(waitMs);
      expect(await page.getByRole("button", { name: "Scroll to bottom" }).count()).toBe(0);
      await ask(page, "The benchmark answer, please");
      await expect.poll(() => lastReply(page).textContent(), { timeout: 60_000 }).toContain("w39999.");
      await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
      // The view was at the bottom when the answer began, so it is still there when it ends.
      const gapBelow = () =>
        page.getByRole("log").evaluate((log) => {
          const scroller = [...log.querySelectorAll<HTMLElement>("*")].find((element) => element.scrollHeight > element.clientHeight + 1);
          return scroller ? scroller.scrollHeight - scroller.clientHeight - scroller.scrollTop : Number.NaN;
        });
      await expect.poll(gapBelow, settle).toBeLessThan(2);
    },
    90_000,
  );

  test("Stop ends the turn and the service sees the connection closed", async () => {
    const page = await openChat();
    await ask(page, "Go slow please");
    await expect.poll(() => lastReply(page).textContent(), settle).toMatch(/word3 /);
    await page.getByRole("button", { name: "Stop response" }).click();
    await expect.poll(() => rig.standIn.rest.chatStreams[0]?.closedEarly, settle).toBe(true);
    const sent = rig.standIn.rest.chatStreams[0].chunksSent;
    expect(sent).toBeLessThan(100);
    await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
    // Nothing more arrives once stopped.
    const shown = await lastReply(page).textContent();
    await page.waitForTimeout(500);
    expect(await lastReply(page).textContent()).toBe(shown);
  });

  test("a new conversation sends newThread without a thread id", async () => {
    rig.standIn.rest.seed({
      aiThreads: [
        {
          id: "thr_old",
          projectId: "prj_novel",
          title: "Old",
          messages: [{ id: "m1", role: "user", parts: [{ type: "text", text: "Earlier question" }] }],
        },
      ],
    });
    const page = await openChat();
    await page.getByText("Earlier question").waitFor(settle);
    await page.getByRole("button", { name: "New conversation" }).click();
    await expect.poll(() => page.getByText("Earlier question").count()).toBe(0);
    await ask(page, "Fresh start");
    await expect.poll(() => chatPosts().length, settle).toBe(1);
    expect(chatPosts()[0].body).toMatchObject({ threadId: null, newThread: true });
  });

  test("a tool shows its progress while it runs, then the answer follows", async () => {
    const page = await openChat();
    await ask(page, "Use a tool to find the lighthouse");
    await expect.poll(() => page.getByTestId("working-line").textContent(), settle).toMatch(/^Searching the project/);
    await expect.poll(() => page.getByTestId("working-line").textContent(), settle).toBe("Searching the project: “the lighthouse”");
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("The lighthouse appears twice.");
    // A stream that pauses before it ends shows the working line again until the end arrives.
    await expect.poll(() => page.getByTestId("working-line").count(), settle).toBe(0);
  });

  test("an approval is asked with the read's estimate, answered, and the turn goes on", async () => {
    const page = await openChat();
    await ask(page, "Do a long read of the prologue");
    const card = page.getByTestId("tool-approval");
    await expect.poll(() => card.textContent(), settle).toContain("Quorvel would like to read “Prologue” in full.");
    await expect.poll(() => card.textContent(), settle).toContain("2,800 words · ~2,975 tokens · ~$0.00");
    await card.getByRole("button", { name: "Read it" }).click();
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("I read it in full.");
    const again = chatPosts()[1].body as { messages: { role: string; parts: { type: string; state?: string; approval?: unknown }[] }[] };
    const tool = again.messages.at(-1)!.parts.find((p) => p.type === "tool-read_document");
    expect(tool).toMatchObject({ state: "approval-responded", approval: { id: "approve-read", approved: true } });
    expect(chatPosts()).toHaveLength(2);
  });

  test("each suggestion card's action reaches its route", async () => {
    const page = await openChat({ research: "tavily" });
    await ask(page, "Suggest what to do next");
    await page.getByText("Suggested check: Tighten the opening →").click(settle);
    await page.getByRole("button", { name: "Add to checklist" }).click();
    await page.getByText("✓ Checklist: Tighten the opening").waitFor(settle);

    await page.getByText("Suggested document:").click();
    await expect.poll(() => page.getByTestId("document-suggestion").textContent()).toContain("# Harbour");
    await page.getByTestId("document-suggestion").getByRole("button", { name: "Create" }).click();
    await page.getByText("✓ Created document: Harbour notes").waitFor(settle);
    await page.getByText("Suggested folder:").click();
    await expect.poll(() => page.getByTestId("document-suggestion").textContent()).not.toContain("The document starts empty.");
    await page.getByTestId("document-suggestion").getByRole("button", { name: "Create" }).click();
    await page.getByText("✓ Created folder: Drafts").waitFor(settle);

    await page.getByText("Source check: When was the lighthouse built?").click();
    await page.getByRole("button", { name: "Search sources" }).click();
    await page.getByRole("button", { name: "Add source" }).click(settle);
    await page.getByText("Saved", { exact: true }).waitFor(settle);

    const bodies = rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/suggestions").map((c) => c.body);
    expect(bodies).toEqual([
      {
        kind: "checklist",
        documentId: rig.ids.Prologue,
        title: "Tighten the opening",
        description: "The first page wanders.",
        category: "risk",
      },
      { kind: "document", nodeKind: "document", parentId: null, title: "Harbour notes", markdown: "# Harbour\n\nThe tide." },
      { kind: "document", nodeKind: "folder", parentId: null, title: "Drafts", markdown: "" },
      expect.objectContaining({
        kind: "source",
        documentId: rig.ids.Prologue,
        result: expect.objectContaining({ url: "https://example.org/lighthouse" }),
      }),
    ]);
    expect(rig.standIn.rest.callsTo("POST", "/api/v1/projects/prj_novel/research")[0].body).toMatchObject({
      config: { provider: "tavily", apiKey: "t-key" },
      request: {
        question: "When was the lighthouse built?",
        query: "lighthouse construction date",
        sourceType: "article",
        bibliographyTitle: "When was the lighthouse built?",
      },
    });

    // The Scan offer asks for the read estimate first; this document needs consent.
    await page.getByRole("button", { name: "Launch scan" }).click();
    await page.getByTestId("scan-consent").waitFor(settle);
    expect(await page.getByTestId("scan-consent").textContent()).toContain("This document is around 2,800 words.");
    await page.getByRole("button", { name: "Proceed with Scan" }).click();
    await expect.poll(() => chatPosts().length, settle).toBe(2);
    expect(chatPosts()[1].body).toMatchObject({ scan: { documentId: rig.ids.Prologue } });
  });

  test("an empty reply is asked for once more with retryVariation", async () => {
    const page = await openChat();
    await ask(page, "Give me an empty answer");
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("Here is a second try.");
    expect(chatPosts().map((c) => (c.body as { retryVariation?: boolean }).retryVariation)).toEqual([undefined, true]);
  });

  test.each([
    ["structured error", "This request was longer than gemini-2.5-flash can hold. Try a model with a larger context window.", true],
    ["plain error", "The provider is down.", false],
  ])("a failed request (%s) is explained", async (prompt, explanation, detail) => {
    const page = await openChat();
    await ask(page, `Trigger a ${prompt}`);
    const box = page.getByTestId("chat-error");
    await expect.poll(() => box.textContent(), settle).toContain("Quorvel could not answer.");
    expect(await box.textContent()).toContain(explanation);
    expect(await box.getByText("Technical detail").count()).toBe(detail ? 1 : 0);
  });

  test("branching from a message opens the new thread", async () => {
    rig.standIn.rest.seed({
      aiThreads: [
        {
          id: "thr_main",
          projectId: "prj_novel",
          title: "Main",
          messages: [
            { id: "m1", role: "user", parts: [{ type: "text", text: "First question" }] },
            { id: "m2", role: "assistant", parts: [{ type: "text", text: "First answer" }] },
            { id: "m3", role: "user", parts: [{ type: "text", text: "Second question" }] },
          ],
        },
      ],
    });
    const page = await openChat();
    await page.getByText("Second question").waitFor(settle);
    const answer = page.locator("#chat-msg-m2");
    await answer.hover();
    await answer.getByRole("button", { name: "Branch a new chat from here" }).click();
    await expect.poll(() => page.getByText("Second question").count(), settle).toBe(0);
    await page.getByText("First answer").waitFor(settle);
    const branch = rig.standIn.rest.state.aiThreads.find((t) => t.id !== "thr_main")!;
    expect(rig.standIn.rest.callsTo("GET", "/api/v1/quorvel/chat-thread").at(-1)!.path).toContain(`threadId=${branch.id}`);
  });
});

describe("hostile answers", () => {
  const hostile = [
    ["a javascript: link", "[click me](javascript:window.pwned=1)", "click me"],
    ["a remote image", "![tracker](http://192.0.2.1/pixel.png)", "tracker"],
    ["an image with onerror", '<img src="http://192.0.2.1/x.png" onerror="window.pwned=1">', "<img"],
    ["a script", "<script>window.pwned=1</script>", "<script>"],
    ["a data: link", "[open](data:text/html,<script>window.pwned=1</script>)", "open"],
  ] as const;

  test.each(hostile)("%s neither runs, loads nor navigates", async (_name, markdown, shown) => {
    const page = await openChat();
    const remote: string[] = [];
    page.on("request", (request) => {
      if (!request.url().startsWith(rig.site.origin) && !request.url().startsWith(rig.standIn.origin)) remote.push(request.url());
    });
    const address = page.url();
    await ask(page, `echo: ${markdown}`);
    await expect.poll(() => lastReply(page).textContent(), settle).toContain(shown);
    await page.waitForTimeout(300);
    const reply = lastReply(page);
    expect(await reply.locator("img, script, iframe").count()).toBe(0);
    for (const href of await reply.locator("a").evaluateAll((links) => links.map((a) => a.getAttribute("href")))) {
      expect(href).toMatch(/^https?:/);
    }
    await reply.getByText(shown).first().click();
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => (window as { pwned?: number }).pwned)).toBeUndefined();
    expect(remote).toEqual([]);
    expect(page.url()).toBe(address);
    expect(tab!.calls("plugin:opener|open_url")).toEqual([]);
  });

  test("an http link opens in the system browser, not in the app", async () => {
    const page = await openChat();
    const address = page.url();
    await ask(page, "echo: See [the archive](https://example.org/archive).");
    await lastReply(page).getByRole("link", { name: "the archive" }).click(settle);
    await expect.poll(() => tab!.calls("plugin:opener|open_url").map((c) => c.args.url)).toEqual(["https://example.org/archive"]);
    expect(page.url()).toBe(address);
  });
});

describe("prompts handed to the chat", () => {
  const scanPrompt = { key: 1, text: "Scan prompt", displayText: "Scanning the prologue...", autoSend: true, reviewWithMemory: true };

  test("a Scan handed over while the thread loads is sent once the load ends, exactly once", async () => {
    rig.reseed((rest) =>
      rest.seed({
        projects: [{ id: "prj_novel", name: "Novel", documents: [{ title: "Prologue", contentText: "A short page." }] }],
      }),
    );
    rig.standIn.rest.fault({ method: "GET", path: "/api/v1/quorvel/chat-thread", delayMs: 1_500 });
    const page = await openChat({ prompt: JSON.stringify(scanPrompt) });
    await expect.poll(() => chatPosts().length, settle).toBe(1);
    await page.waitForTimeout(800);
    expect(chatPosts()).toHaveLength(1);
    const body = chatPosts()[0].body as { scan: unknown; messages: { parts: unknown[] }[] };
    expect(body.scan).toEqual({ documentId: rig.ids.Prologue, prompt: "Scan prompt" });
    expect(body.messages.at(-1)!.parts).toEqual([{ type: "text", text: "Scanning the prologue..." }]);
  });

  test.each([
    ["asks first for a long read", "fresh", true],
    ["never asks when the scan is cached", "scanned", false],
  ])("a Scan of a long document %s", async (_name, scanState, asks) => {
    rig.reseed((rest) =>
      rest.seed({
        projects: [
          { id: "prj_novel", name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea. ".repeat(700), scanState }] },
        ],
      }),
    );
    const page = await openChat({ prompt: JSON.stringify(scanPrompt) });
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/quorvel/read-estimate").length, settle).toBe(1);
    if (asks) {
      await page.getByTestId("scan-consent").waitFor(settle);
      expect(chatPosts()).toHaveLength(0);
      await page.getByRole("button", { name: "Cancel" }).click();
      expect(await page.getByTestId("scan-consent").count()).toBe(0);
    } else {
      await expect.poll(() => chatPosts().length, settle).toBe(1);
      expect(await page.getByTestId("scan-consent").count()).toBe(0);
    }
  });

  test("a question to edit fills the composer, and its selected text goes with every message until removed", async () => {
    const page = await openChat({
      prompt: JSON.stringify({ key: 2, text: "Is this passage clear?", selectedText: "The tide turned at dawn." }),
    });
    await expect.poll(() => page.getByRole("textbox").inputValue(), settle).toBe("Is this passage clear?");
    expect(await page.getByTestId("selected-text-chip").textContent()).toContain("The tide turned at dawn.");
    await page.getByRole("textbox").press("Enter");
    await expect.poll(() => page.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("tide turns.");
    await ask(page, "And the next one?");
    await expect.poll(() => chatPosts().length, settle).toBe(2);
    await expect.poll(() => lastReply(page).textContent(), settle).toContain("tide turns.");
    await page.getByRole("button", { name: "Remove selected text from this question" }).click();
    await ask(page, "Without it now");
    await expect.poll(() => chatPosts().length, settle).toBe(3);
    expect(chatPosts().map((c) => (c.body as { selectedText: unknown }).selectedText)).toEqual([
      "The tide turned at dawn.",
      "The tide turned at dawn.",
      null,
    ]);
  });
});
