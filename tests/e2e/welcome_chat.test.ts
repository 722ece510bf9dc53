// The welcome chat in Chromium against the stand-in's scripted assistant: a starter question
// answered without a project, and a user without a key invited to add one.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

const settle = { timeout: 10_000 };
let tab: TestPage | undefined;

const rig = fixtureRigForSuite("welcome_chat.tsx");

async function openWelcome(keys: Record<string, string>): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin, aiKeys: { user_chat: { keys, researchKeys: {} } } },
  });
  await tab.page.getByTestId("welcome-chat").waitFor();
  return tab.page;
}

const chatPosts = () => rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat");

describe("the welcome chat", () => {
  test("a starter question is answered without a project, and no thread is kept", async () => {
    const page = await openWelcome({ gemini: "g-key" });
    await expect.poll(() => page.getByRole("textbox").getAttribute("placeholder"), settle).toBe("Ask Quorvel anything...");
    expect(await page.getByText("Ask before you start").count()).toBe(1);
    await page.getByRole("button", { name: "How do I start my first project?" }).click();

    await expect.poll(() => page.locator('[data-role="assistant"]').last().textContent(), settle).toContain("because the tide turns.");
    expect(await page.getByText("How do I start my first project?").count()).toBe(1);
    expect(chatPosts()).toHaveLength(1);
    expect(chatPosts()[0].body).toMatchObject({
      projectId: null,
      documentId: null,
      threadId: null,
      newThread: false,
      selectedText: null,
      config: { provider: "gemini", apiKey: "g-key" },
      language: "auto",
      useQuorvelRouter: false,
      confirmedContext: null,
      scan: null,
    });
    expect(rig.standIn.rest.state.aiThreads).toEqual([]);

    // The composer sends the next question with the conversation so far.
    await page.getByRole("textbox").fill("echo: Second answer");
    await page.getByRole("textbox").press("Enter");
    await expect.poll(() => page.locator('[data-role="assistant"]').last().textContent(), settle).toContain("Second answer");
    expect((chatPosts()[1].body as { messages: unknown[] }).messages).toHaveLength(3);
  });

  test("without a key it invites one and sends nothing", async () => {
    const page = await openWelcome({});
    await page.getByRole("button", { name: "Add a key" }).click();
    expect(await page.evaluate(() => window.settingsOpened)).toBe(1);
    expect(await page.getByRole("textbox").getAttribute("placeholder")).toBe("Add an AI key to start...");
    for (const question of ["What is Quorvel, in short?", "How do I start my first project?", "What does the document scan do?"]) {
      expect(await page.getByRole("button", { name: question }).isDisabled()).toBe(true);
    }
    await page.getByRole("textbox").fill("Hello?");
    expect(await page.getByRole("button", { name: "Send message" }).isDisabled()).toBe(true);
    await page.getByRole("textbox").press("Enter");
    await page.waitForTimeout(200);
    expect(chatPosts()).toHaveLength(0);
    expect(await page.getByText("Ask before you start").count()).toBe(0);
  });
});
