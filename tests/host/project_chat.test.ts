// The project chat in the real app: a streamed answer reaches the page through the host's HTTP
// client piece by piece, and Stop cancels the transfer so the service sees the connection close.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { installRecordingBrowser, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { signIn, typeInto, until } from "./page_steps";

const click = (selector: string) => `(document.querySelector(${JSON.stringify(selector)}).click(), true)`;

const replyText = `[...document.querySelectorAll('[data-role="assistant"]')].at(-1)?.textContent ?? ""`;

describe("the project chat in the desktop app", () => {
  let standIn: StandIn;
  let host: Host | undefined;
  let page: Page;
  const folders = userFolders();
  installRecordingBrowser(folders);
  const keyring = startKeyring(folders);

  beforeAll(async () => {
    standIn = await startStandIn();
    standIn.rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] });
    host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: standIn.origin });
    page = await host.page("http://127.0.0.1:");
    await signIn(page, "[data-testid=workspace-grid]");

    // A key for the active provider, typed into the settings dialog as a writer would.
    await page.evaluate(click('[aria-label="Collapse Editorial Desk"]'));
    await until("the key button", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="AI API keys"]'))`));
    await page.evaluate(click('[aria-label="AI API keys"]'));
    await until("the dialog", () => page.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=provider-gemini] button"))`));
    await page.evaluate(click("[data-testid=provider-gemini] button"));
    const field = "[data-testid=provider-gemini] input";
    await until("the key field", () => page.evaluate<boolean>(`document.querySelector(${JSON.stringify(field)})?.disabled === false`));
    await page.evaluate(typeInto(field, "AIzaSy-chat-test"));
    await page.evaluate(`document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })), true`);
    await until("the dialog to close", () => page.evaluate<boolean>(`!document.querySelector("[data-testid=ai-settings-dialog]")`));

    await page.evaluate(`([...document.querySelectorAll('[role="treeitem"]')].find((e) => e.textContent.includes("Novel")).click(), true)`);
    await until("the AI button", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="Open Quorvel AI"]'))`));
    await page.evaluate(click('[aria-label="Open Quorvel AI"]'));
    await page.evaluate(click('[aria-label="Expand Editorial Desk"]'));
    await until("the chat", () =>
      page.evaluate<boolean>(`document.querySelector("[data-testid=quorvel-chat] textarea")?.placeholder === "Write to Quorvel..."`),
    );
  }, 120_000);

  afterAll(async () => {
    page?.close();
    await host?.stop();
    await standIn?.close();
    keyring.stop();
  });

  const send = async (text: string) => {
    await page.evaluate(typeInto("[data-testid=quorvel-chat] textarea", text));
    await until("the send button", () =>
      page.evaluate<boolean>(`document.querySelector('[aria-label="Send message"]')?.disabled === false`),
    );
    await page.evaluate(click('[aria-label="Send message"]'));
  };

  it("streams an answer piece by piece through the host's HTTP client", async () => {
    await send("How does the harbour scene read?");
    const seen = new Set<string>();
    // Read often, so that the answer is caught part-way.
    await until(
      "the whole answer",
      async () => {
        const text = await page.evaluate<string>(replyText);
        seen.add(text);
        return text.includes("because the tide turns.");
      },
      30_000,
      100,
    );
    // The answer was on screen part-way before it ended: it streamed, it was not one late block.
    expect([...seen].some((text) => text.includes("harbour") && !text.includes("tide turns."))).toBe(true);
    const call = standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat")[0];
    expect(call.authorization).toMatch(/^Bearer /);
    expect(standIn.rest.chatStreams[0].closedEarly).toBe(false);
  });

  it("Stop closes the connection to the service", async () => {
    await until("the turn to end", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="Send message"]'))`));
    await send("Go slow please");
    await until("the first words", async () => (await page.evaluate<string>(replyText)).includes("word2"), 30_000, 100);
    await page.evaluate(click('[aria-label="Stop response"]'));
    const stream = await until("the service to see the hang-up", () =>
      standIn.rest.chatStreams.find((s) => s.prompt === "Go slow please" && s.closedEarly),
    );
    expect(stream.chunksSent).toBeLessThan(100);
  });
});
