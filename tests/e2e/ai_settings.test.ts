// The AI settings dialog in Chromium against the stand-in service: the project's usage and the
// providers' balances, keys that go to the keychain commands and nowhere else, bad keys and a
// refusing keychain, and the key card of a user without a key.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import type { BridgeStandInOptions, TestPage } from "./harness";
import { fixtureRigForSuite, fixtureSiteForSuite } from "./suite_pages";

const owner = "user_standin_local";
// The usage and the keychain answer asynchronously; on a loaded machine that can take a while.
const settle = { timeout: 10_000 };
let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [{ id: "prj_novel", name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }],
    usageEvents: [
      {
        projectId: "prj_novel",
        id: "use_1",
        feature: "quorvel_router",
        provider: "openai",
        model: "gpt-5.4-nano",
        inputTokens: 400,
        outputTokens: 20,
        estimatedCostUsd: 0.00005,
        createdAt: Date.UTC(2026, 11, 1, 9, 0),
      },
      {
        projectId: "prj_novel",
        id: "use_2",
        feature: "quick_chat",
        provider: "deepseek",
        model: "deepseek-flash",
        inputTokens: 100_000,
        outputTokens: 23_036,
        estimatedCostUsd: 0.004,
        createdAt: Date.UTC(2026, 11, 1, 9, 5),
        metadata: { durationMs: 1_250, reasoningEffort: "high" },
      },
      {
        projectId: "prj_other",
        id: "use_3",
        feature: "quick_chat",
        provider: "xai",
        model: "grok-4.5",
        inputTokens: 5,
        outputTokens: 5,
        estimatedCostUsd: 1,
      },
    ],
    providerBalances: {
      deepseek: { isAvailable: true, currency: "CNY", totalBalance: "12.34567", toppedUpBalance: "10", grantedBalance: "2.34567" },
      moonshot: { isAvailable: false, currency: "USD", totalBalance: "0", toppedUpBalance: "0", grantedBalance: "0" },
      anthropic: { status: "error", message: "The key was refused." },
    },
  }),
);

async function openDialog(bridge: BridgeStandInOptions = {}): Promise<Page> {
  tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin, ...bridge } });
  const page = tab.page;
  await page.getByRole("tree", { name: "Library" }).waitFor();
  // The desk stays collapsed in a later session: the layout travels in the user's settings.
  const collapse = page.getByRole("button", { name: "Collapse Editorial Desk" });
  if ((await collapse.count()) > 0) await collapse.first().click();
  await page.getByRole("button", { name: "AI API keys" }).click();
  await page.getByTestId("ai-settings-dialog").waitFor();
  return page;
}

const dialog = (page: Page) => page.getByTestId("ai-settings-dialog");
const row = (page: Page, testId: string) => dialog(page).getByTestId(testId);

async function selectProject(page: Page) {
  await page.keyboard.press("Escape");
  await page.getByRole("treeitem", { name: /Novel/ }).first().click();
  await page.getByRole("button", { name: "AI API keys" }).click();
}

describe("the AI settings dialog", () => {
  test("shows the project's usage, its recent calls and each provider's own balance", async () => {
    const page = await openDialog();
    await selectProject(page);
    const usage = dialog(page).getByRole("button", { name: /^Usage/ });
    await expect.poll(() => usage.textContent(), settle).toContain("123K tokens");
    await usage.click();
    const totals = dialog(page).getByTestId("usage-totals");
    await expect.poll(() => totals.textContent(), settle).toContain("Requests2");
    expect(await totals.textContent()).toContain("Estimated cost<$0.01");

    const calls = dialog(page).getByTestId("recent-calls").getByRole("row");
    // Newest first: the DeepSeek quick chat, then the router's own work.
    expect(await calls.nth(1).textContent()).toMatch(
      /Quick chat.*DeepSeek · deepseek-flash · high.*123K.*100K in · 23,036 out.*\$0\.0040.*estimate.*1\.3 s/,
    );
    expect(await calls.nth(2).textContent()).toMatch(/Quorvel router\s*Quorvel.*420.*—/);

    await expect.poll(() => row(page, "provider-deepseek").getByRole("button").first().textContent(), settle).toContain("123K · <$0.01");
    await row(page, "provider-deepseek").getByRole("button").first().click();
    const deepseek = row(page, "balance-deepseek");
    expect(await deepseek.textContent()).toMatch(
      /DeepSeek balance\s*available.*CNY 12\.3457.*topped up 10 · granted 2\.3457.*DeepSeek dashboard/,
    );

    await row(page, "provider-moonshot").getByRole("button").first().click();
    expect(await row(page, "balance-moonshot").textContent()).toMatch(/Moonshot \(Kimi\) balance\s*not available/);
    await row(page, "provider-anthropic").getByRole("button").first().click();
    const refused = row(page, "balance-anthropic").getByText("The key was refused.");
    expect(await refused.getAttribute("class")).toContain("text-destructive");
  });

  test("a typed key goes to the keychain commands only, makes its provider active, and comes back after a reload", async () => {
    const page = await openDialog();
    await row(page, "provider-anthropic").getByRole("button").first().click();
    await row(page, "provider-anthropic").getByPlaceholder("Paste your key here").fill("sk-ant-typed-secret");
    await expect
      .poll(() => row(page, "provider-anthropic").locator("[data-state]").first().getAttribute("data-state"), settle)
      .toBe("in-use");
    await expect.poll(() => tab!.aiKeys.get(owner), settle).toEqual({ keys: { anthropic: "sk-ant-typed-secret" }, researchKeys: {} });
    const local = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    expect(local).not.toContain("typed-secret");
    expect(JSON.parse(JSON.parse(local)["quorvel-ai-settings"]).state.activeProvider).toBe("anthropic");
    for (const call of tab!.calls()) {
      if (!call.command.endsWith("_ai_keys")) expect(JSON.stringify(call.args)).not.toContain("typed-secret");
    }
    expect(JSON.stringify(rig.standIn.rest.calls)).not.toContain("typed-secret");

    const keys = Object.fromEntries(tab!.aiKeys);
    await tab!.close();
    const again = await openDialog({ aiKeys: keys });
    await row(again, "provider-anthropic").getByRole("button").first().click();
    await expect
      .poll(() => row(again, "provider-anthropic").getByPlaceholder("Paste your key here").inputValue(), settle)
      .toBe("sk-ant-typed-secret");
  });

  test.each([
    ["a key of 100,000 characters", "x".repeat(100_000), "This is longer than any API key (2,000 characters at most), so it was not kept."],
    ["a key with a tab inside", "sk-one\tsk-two", "An API key is a single line without control characters, so this was not kept."],
    ["a key with a NUL", "sk-\u0000-key", "An API key is a single line without control characters, so this was not kept."],
  ])("refuses %s with a message and keeps nothing", async (_name, typed, message) => {
    const page = await openDialog();
    await row(page, "provider-openai").getByRole("button").first().click();
    const field = row(page, "provider-openai").getByPlaceholder("Paste your key here");
    await field.evaluate((input: HTMLInputElement, value) => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }, typed);
    await row(page, "provider-openai").getByRole("alert").filter({ hasText: message }).waitFor();
    expect(await field.inputValue()).toBe("");
    expect(tab!.calls("store_ai_keys")).toEqual([]);
  });

  test("says so when the keychain refuses, and keeps the key for this session only", async () => {
    const page = await openDialog({
      handlers: { store_ai_keys: () => Promise.reject("could not write to the keychain: the collection is locked") },
    });
    await row(page, "provider-gemini").getByRole("button").first().click();
    await row(page, "provider-gemini").getByPlaceholder("Paste your key here").fill("AIza-session-only");
    await dialog(page)
      .getByRole("alert")
      .filter({
        hasText:
          "Your keys could not be saved in the desktop's keychain, so they last only until Quorvel closes. could not write to the keychain: the collection is locked",
      })
      .waitFor();
    expect(await row(page, "provider-gemini").locator("[data-state]").first().getAttribute("data-state")).toBe("in-use");
    expect(await page.evaluate(() => JSON.stringify({ ...localStorage }))).not.toContain("session-only");
  });

  test("choosing Perplexity says that source search does not use it yet", async () => {
    const page = await openDialog();
    await row(page, "research-provider").getByRole("button").first().click();
    await row(page, "research-provider").getByRole("combobox", { name: "Research provider" }).click();
    await page.getByRole("option", { name: /Perplexity/ }).click();
    await row(page, "research-provider")
      .getByText("Perplexity is saved here, but Quorvel source search currently supports Tavily, Brave, and Exa.")
      .waitFor();
    await row(page, "research-provider").getByPlaceholder("Paste your research key here").fill("pplx-key");
    await expect.poll(() => tab!.aiKeys.get(owner), settle).toEqual({ keys: {}, researchKeys: { perplexity: "pplx-key" } });
  });
});

describe("the key card and the composer's selects", () => {
  const card = fixtureSiteForSuite("ai_key_card.tsx");

  test("invites a user without a key, opens the settings, and goes once a key is typed", async () => {
    const page = (tab = await card.open("/", { bridge: {} })).page;
    const invitation = page.getByTestId("needs-ai-key-card");
    await invitation.getByText("Quorvel needs an AI key to reply.").waitFor();
    expect(await invitation.textContent()).toContain("Keys stay in your desktop's keychain.");
    expect(await page.getByLabel("Composer").getAttribute("placeholder")).toBe("Add an AI key to start...");
    await invitation.getByRole("button", { name: "Add a key" }).click();
    await row(page, "provider-gemini").getByRole("button").first().click();
    await row(page, "provider-gemini").getByText("Get your Google Gemini key — free tier available →").waitFor();
    await row(page, "provider-gemini").getByPlaceholder("Paste your key here").fill("AIza-card");
    await invitation.waitFor({ state: "detached" });
    await dialog(page).getByRole("button", { name: "Done" }).click();
    expect(await page.getByLabel("Composer").getAttribute("placeholder")).toBe("Ask Quorvel anything...");
  });

  test("the composer's selects offer only keyed models, and choosing one makes its provider active", async () => {
    const page = (tab = await card.open("/", {
      bridge: { aiKeys: { user_card: { keys: { openai: "sk-o", groq: "gsk" }, researchKeys: { exa: "exa-k" } } } },
    })).page;
    const model = page.getByTestId("model-picker");
    // OpenAI's default model takes no effort; the keys moved the active provider off keyless Gemini.
    await expect.poll(() => model.textContent(), settle).toBe("GPT 6 LUNA");
    expect(await page.getByTestId("reasoning-select").count()).toBe(0);
    await model.click();
    const offered = await page.getByRole("option").allTextContents();
    expect(offered.length).toBe(13);
    expect(offered.every((text) => text.startsWith("OpenAI · ") || text.startsWith("Groq (Llama) · "))).toBe(true);
    await page.getByRole("option", { name: "OpenAI · GPT-5.4", exact: true }).click();
    await expect.poll(() => model.textContent(), settle).toBe("GPT 5.4");
    await expect.poll(() => page.getByTestId("reasoning-select").textContent(), settle).toBe("default");
    await page.getByTestId("research-picker").click();
    expect(await page.getByRole("option").allTextContents()).toEqual(["No research", "Exa"]);
  });

  test("without a project shows no usage and asks the service for none", async () => {
    const page = (tab = await card.open("/", { bridge: {} })).page;
    await page.getByTestId("needs-ai-key-card").getByRole("button", { name: "Add a key" }).click();
    const usage = dialog(page).getByRole("button", { name: /^Usage/ });
    expect(await usage.textContent()).toContain("—");
    await usage.click();
    await dialog(page).getByText("Open the panel or refresh to load usage.").waitFor();
    expect(tab.calls().filter((call) => JSON.stringify(call.args).includes("/usage"))).toEqual([]);
  });

  test("stays, with the app working, when another owner's keys are the only ones kept", async () => {
    const page = (tab = await card.open("/", {
      bridge: { aiKeys: { user_other: { keys: { gemini: "AIza-other" }, researchKeys: {} } } },
    })).page;
    await expect.poll(() => tab!.calls("read_ai_keys").map((call) => call.args), settle).toEqual([{ owner: "user_card" }]);
    await page.getByRole("textbox", { name: "Composer" }).waitFor();
    expect(await page.getByTestId("needs-ai-key-card").isVisible()).toBe(true);
  });
});
