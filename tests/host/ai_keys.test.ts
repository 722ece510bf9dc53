// The real app keeps the AI keys typed into its settings dialog in the desktop's keychain,
// one item per owner: they come back after a restart, appear in no file of the user's folders,
// no log line and no request to the service, and the next owner on the same desktop starts
// without them.
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startStandIn, type StandIn } from "../service/index";
import { appService, installRecordingBrowser, startKeyring } from "./desktop_user";
import { Host, userFolders, type Page } from "./driver";
import { pressSignIn, typeInto, until } from "./page_steps";

const ownerA = "user_standin_local";
const ownerB = "user_second_writer";
const keyOfA = "sk-ant-api03-owner-a-7Qd2Lr9";
const keyOfB = "AIzaSy-owner-b-4Kf8";

/** The secrets of every item filed under the owner, one line each, as another program sees them. */
function itemsOf(env: Record<string, string>, owner: string): string[] {
  const out = execFileSync(
    "sh",
    ["-c", `secret-tool search --all service ${appService} owner '${owner}' 2>&1 | grep '^secret = ' || true`],
    {
      encoding: "utf8",
      env: { ...process.env, ...env },
    },
  );
  return out.split("\n").filter((line) => line !== "");
}

/** Every file under the folders whose bytes hold the text (local storage, IndexedDB, logs...). */
function filesHolding(folders: Record<string, string>, text: string): string[] {
  const found: string[] = [];
  const walk = (path: string) => {
    for (const name of readdirSync(path)) {
      const full = join(path, name);
      const info = statSync(full, { throwIfNoEntry: false });
      if (info?.isDirectory()) walk(full);
      else if (info?.isFile() && readFileSync(full).includes(text)) found.push(full);
    }
  };
  for (const folder of Object.values(folders)) walk(folder);
  return found;
}

async function openAiSettings(page: Page) {
  await until("the workspace", () => page.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=workspace-grid]"))`));
  await page.evaluate(`document.querySelector('[aria-label="Collapse Editorial Desk"]')?.click()`);
  await until("the key button", () => page.evaluate<boolean>(`Boolean(document.querySelector('[aria-label="AI API keys"]'))`));
  await page.evaluate(`document.querySelector('[aria-label="AI API keys"]').click()`);
  await until("the dialog", () => page.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=ai-settings-dialog]"))`));
}

async function openProviderRow(page: Page, provider: string) {
  await page.evaluate(`document.querySelector("[data-testid=provider-${provider}] button").click()`);
  await until(`the ${provider} key field`, () =>
    page.evaluate<boolean>(`Boolean(document.querySelector("[data-testid=provider-${provider}] input"))`),
  );
}

/** The key field's text, once the owner's keys have been read (the field is disabled until then). */
async function fieldValue(page: Page, provider: string): Promise<string> {
  const field = `document.querySelector("[data-testid=provider-${provider}] input")`;
  await until(`the ${provider} field to take keys`, () => page.evaluate<boolean>(`!${field}.disabled`));
  return page.evaluate<string>(`${field}.value`);
}

describe("AI keys in the desktop's keychain", () => {
  let standIn: StandIn;
  let host: Host | undefined;
  let page: Page | undefined;
  const folders = userFolders();
  installRecordingBrowser(folders);
  const keyring = startKeyring(folders);

  const launch = async () => {
    host = await Host.start({ ...keyring.env, QUORVEL_SERVICE_ORIGIN: standIn.origin });
    page = await host.page("http://127.0.0.1:");
  };
  const quit = async () => {
    page?.close();
    await host?.stop();
  };

  beforeAll(async () => {
    standIn = await startStandIn();
    standIn.rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] });
    await launch();
    await pressSignIn(page!);
  });

  afterAll(async () => {
    await quit();
    await standIn?.close();
    keyring.stop();
  });

  it("keeps a key typed in the dialog across a restart, in one item of its owner and nowhere else", async () => {
    await openAiSettings(page!);
    await openProviderRow(page!, "anthropic");
    expect(await fieldValue(page!, "anthropic")).toBe("");
    await page!.evaluate(typeInto("[data-testid=provider-anthropic] input", keyOfA));
    const items = await until("the owner's keychain item", () => itemsOf(keyring.env, ownerA).length > 0 && itemsOf(keyring.env, ownerA));
    expect(items).toEqual([`secret = {"keys":{"anthropic":"${keyOfA}"},"researchKeys":{}}`]);
    // The key made Anthropic the active provider; the settings document carries that, not the key.
    const settingsPut = await until("the settings document with the new provider", () =>
      standIn.rest
        .callsTo("PUT", "/api/v1/settings")
        .find((call) => (call.body as { settings: { ai: { activeProvider: string } } }).settings.ai.activeProvider === "anthropic"),
    );
    expect(JSON.stringify(settingsPut.body)).not.toContain(keyOfA);

    await quit();
    await launch();
    await openAiSettings(page!);
    await openProviderRow(page!, "anthropic");
    expect(await fieldValue(page!, "anthropic")).toBe(keyOfA);
    expect(await page!.evaluate(`document.querySelector("[data-testid=provider-anthropic] [data-state]").dataset.state`)).toBe("in-use");

    await quit();
    expect(filesHolding(folders, keyOfA)).toEqual([]);
    expect(JSON.stringify(standIn.rest.calls)).not.toContain(keyOfA);
    expect(host!.output.join("")).not.toContain(keyOfA);
    await launch();
  });

  it("gives the next owner on this desktop none of the previous owner's keys, and each owner their own item", async () => {
    standIn.rest.seed({ ownerId: ownerB });
    await quit();
    await launch();
    await openAiSettings(page!);
    await openProviderRow(page!, "anthropic");
    expect(await fieldValue(page!, "anthropic")).toBe("");
    expect(await page!.evaluate(`document.querySelector("[data-testid=provider-anthropic] [data-state]").dataset.state`)).toBe("no-key");

    await openProviderRow(page!, "gemini");
    expect(await fieldValue(page!, "gemini")).toBe("");
    await page!.evaluate(typeInto("[data-testid=provider-gemini] input", keyOfB));
    await until("the second owner's item", () => itemsOf(keyring.env, ownerB).length > 0);
    expect(itemsOf(keyring.env, ownerB)).toEqual([`secret = {"keys":{"gemini":"${keyOfB}"},"researchKeys":{}}`]);
    expect(itemsOf(keyring.env, ownerA)).toEqual([`secret = {"keys":{"anthropic":"${keyOfA}"},"researchKeys":{}}`]);

    standIn.rest.seed({ ownerId: ownerA });
    await quit();
    await launch();
    await openAiSettings(page!);
    await openProviderRow(page!, "gemini");
    expect(await fieldValue(page!, "gemini")).toBe("");
    await openProviderRow(page!, "anthropic");
    expect(await fieldValue(page!, "anthropic")).toBe(keyOfA);
    await quit();
    expect(filesHolding(folders, keyOfB)).toEqual([]);
  });
});
