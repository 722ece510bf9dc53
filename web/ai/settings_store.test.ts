// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { AiKeyMaps, AiKeyVault } from "./key_vault";
import { switchAiOwner } from "./owner_switch";
import {
  activeConfigOf,
  aiOwnerKey,
  aiSettingsKey,
  aiUserPreferencesOf,
  createAiSettingsStore,
  defaultAiSettings,
  offersReasoningEffort,
  providerToFollow,
  type AiSettings,
} from "./settings_store";

/** A keychain in memory; `refuse` makes every call fail as a locked or missing keychain would. */
function memoryVault() {
  const items = new Map<string, string>();
  const log: string[] = [];
  let refuse: string | null = null;
  const vault: AiKeyVault = {
    async read(owner) {
      log.push(`read ${owner}`);
      if (refuse) throw refuse;
      const text = items.get(owner);
      return text === undefined ? null : (JSON.parse(text) as AiKeyMaps);
    },
    async store(owner, maps) {
      log.push(`store ${owner}`);
      if (refuse) throw refuse;
      items.set(owner, JSON.stringify(maps));
    },
    async clear(owner) {
      log.push(`clear ${owner}`);
      if (refuse) throw refuse;
      items.delete(owner);
    },
  };
  return {
    vault,
    items,
    log,
    refuse(text: string | null) {
      refuse = text;
    },
  };
}

/** Switches and waits for the owner's keys too. */
const switchTo = async (store: Parameters<typeof switchAiOwner>[0], owner: string) => (await switchAiOwner(store, owner)).keysLoaded;
const settings = (part: Partial<AiSettings>): AiSettings => ({ ...defaultAiSettings(), ...part });
const storeRecord = (state: unknown) => localStorage.setItem(aiSettingsKey, JSON.stringify({ state, version: 0 }));

beforeEach(() => localStorage.clear());

describe("the active configuration", () => {
  it("is null on a fresh device, whose settings are the defaults", () => {
    const store = createAiSettingsStore({ vault: memoryVault().vault });
    const state = store.getState();
    expect(state.getActiveConfig()).toBeNull();
    expect(state.getActiveResearchConfig()).toBeNull();
    expect([state.activeProvider, state.contextLevel, state.useQuorvelRouter, state.boundedTurns, state.activeResearchProvider]).toEqual([
      "gemini",
      "medium",
      true,
      false,
      "none",
    ]);
  });

  it.each([
    ["a key of blanks counts as none", settings({ keys: { gemini: "   " } }), null],
    [
      "a key is sent trimmed, with the default model and effort",
      settings({ keys: { gemini: "  g-key \n" } }),
      { provider: "gemini", apiKey: "g-key", model: "gemini-3.5-flash-lite", reasoningEffort: "default" },
    ],
    [
      "the chosen model and effort win over the defaults",
      settings({ activeProvider: "openai", keys: { openai: "k" }, models: { openai: "gpt-5.4" }, reasoningEfforts: { openai: "high" } }),
      { provider: "openai", apiKey: "k", model: "gpt-5.4", reasoningEffort: "high" },
    ],
    ["another provider's key does not make the active one usable", settings({ keys: { anthropic: "a" } }), null],
  ])("%s", (_name, given, expected) => {
    expect(activeConfigOf(given)).toEqual(expected);
  });

  it("gives the research configuration only for a chosen research provider with a key", () => {
    const store = createAiSettingsStore({ vault: memoryVault().vault });
    const state = () => store.getState();
    state().setResearchKey("exa", " exa-key ");
    expect(state().getActiveResearchConfig()).toBeNull();
    state().setActiveResearchProvider("exa");
    expect(state().getActiveResearchConfig()).toEqual({ provider: "exa", apiKey: "exa-key" });
    state().setActiveResearchProvider("tavily");
    expect(state().getActiveResearchConfig()).toBeNull();
  });
});

describe("following the keys", () => {
  it.each<[string, Partial<AiSettings>, string | null]>([
    ["keys for anthropic and groq while keyless gemini is active", { keys: { groq: "g", anthropic: "a" } }, "anthropic"],
    ["the active provider has a key", { keys: { gemini: "g", openai: "o" } }, null],
    ["no provider has a key", { keys: { openai: " " } }, null],
    ["the only key is blanks", { activeProvider: "openai", keys: { openai: "", xai: "  " } }, null],
  ])("%s → %s", (_name, part, expected) => {
    expect(providerToFollow(settings(part))).toBe(expected);
  });
});

describe("the reasoning select", () => {
  it.each<[string, Partial<AiSettings>, boolean]>([
    ["openai gpt-5.4", { activeProvider: "openai", keys: { openai: "k" }, models: { openai: "gpt-5.4" } }, true],
    [
      "anthropic claude-opus-4-7",
      { activeProvider: "anthropic", keys: { anthropic: "k" }, models: { anthropic: "claude-opus-4-7" } },
      true,
    ],
    ["anthropic's default model", { activeProvider: "anthropic", keys: { anthropic: "k" } }, true],
    [
      "anthropic claude-sonnet-4-6",
      { activeProvider: "anthropic", keys: { anthropic: "k" }, models: { anthropic: "claude-sonnet-4-6" } },
      false,
    ],
    ["a gemini model", { keys: { gemini: "k" }, models: { gemini: "gemini-2.5-pro" } }, false],
    ["openai gpt-5.4 without a key", { activeProvider: "openai", models: { openai: "gpt-5.4" } }, false],
  ])("%s offers efforts: %s", (_name, part, expected) => {
    expect(offersReasoningEffort(settings(part))).toBe(expected);
  });
});

describe("loading and merging", () => {
  it("lays a stored record over the defaults, migrates its models and never takes keys from it", () => {
    storeRecord({ activeProvider: "deepseek", models: { deepseek: "deepseek-v4-flash", openai: "" }, keys: { deepseek: "leaked" } });
    const state = createAiSettingsStore({ vault: memoryVault().vault }).getState();
    expect(state.activeProvider).toBe("deepseek");
    expect(state.models).toEqual({ deepseek: "deepseek-flash" });
    expect(state.keys).toEqual({});
    expect(state.contextLevel).toBe("medium");
  });

  it("leaves the defaults in place when the stored record cannot be read", () => {
    localStorage.setItem(aiSettingsKey, "{not json");
    expect(createAiSettingsStore({ vault: memoryVault().vault }).getState().activeProvider).toBe("gemini");
  });

  it.each<[string, unknown, Partial<AiSettings>]>([
    ["no ai part changes nothing", undefined, { models: { openai: "gpt-5.5" }, contextLevel: "medium" }],
    ["a part without models keeps them", { contextLevel: "high" }, { models: { openai: "gpt-5.5" }, contextLevel: "high" }],
    [
      "a part's models are migrated and laid over the current ones",
      { models: { groq: "llama-3.3-70b-versatile" } },
      { models: { openai: "gpt-5.5", groq: "openai/gpt-oss-120b" } },
    ],
    [
      "a value of the wrong kind is ignored",
      { activeProvider: "nobody", useQuorvelRouter: "yes" },
      { activeProvider: "gemini", useQuorvelRouter: true },
    ],
  ])("the settings document: %s", (_name, part, expected) => {
    const store = createAiSettingsStore({ vault: memoryVault().vault });
    store.getState().setModel("openai", "gpt-5.5");
    store.getState().setKey("openai", "kept");
    store.getState().setAIUserPreferences(part);
    expect(store.getState()).toMatchObject(expected);
    expect(store.getState().keys).toEqual({ openai: "kept" });
  });

  it("stores a legacy model id as its replacement", () => {
    const store = createAiSettingsStore({ vault: memoryVault().vault });
    store.getState().setModel("deepseek", "deepseek-v4-flash");
    expect(store.getState().models.deepseek).toBe("deepseek-flash");
  });

  it("never writes a key to local storage or the settings document's part", async () => {
    const { vault } = memoryVault();
    const store = createAiSettingsStore({ vault });
    await switchTo(store, "user_a");
    store.getState().setKey("gemini", "sk-secret-gemini");
    store.getState().setResearchKey("tavily", "tv-secret");
    await store.keyFiling.settled();
    const everything = Object.keys(localStorage)
      .map((key) => localStorage.getItem(key))
      .join("\n");
    expect(everything).not.toMatch(/secret/);
    expect(JSON.stringify(aiUserPreferencesOf(store.getState()))).not.toMatch(/secret/);
  });
});

describe("keys in the keychain", () => {
  it("files every key change under the owner, the latest value last, and clears the item when none is left", async () => {
    const keychain = memoryVault();
    const store = createAiSettingsStore({ vault: keychain.vault });
    await switchTo(store, "user_a");
    for (const typed of ["s", "sk", "sk-1", "sk-12"]) store.getState().setKey("openai", typed);
    await store.keyFiling.settled();
    expect(JSON.parse(keychain.items.get("user_a")!)).toEqual({ keys: { openai: "sk-12" }, researchKeys: {} });
    // One write in flight and one waiting, not one per key stroke.
    expect(keychain.log.filter((line) => line === "store user_a").length).toBeLessThanOrEqual(2);
    store.getState().setKey("openai", "");
    await store.keyFiling.settled();
    expect(keychain.items.has("user_a")).toBe(false);
  });

  it("reports a refused write, keeps the key in memory only, and clears the report once a write goes through", async () => {
    const keychain = memoryVault();
    const store = createAiSettingsStore({ vault: keychain.vault });
    await switchTo(store, "user_a");
    keychain.refuse("could not write to the keychain: the Secret Service is not running");
    store.getState().setKey("gemini", "g-key");
    await store.keyFiling.settled();
    expect(store.getState().keychainError).toEqual({
      action: "write",
      detail: "could not write to the keychain: the Secret Service is not running",
    });
    expect(store.getState().getActiveConfig()?.apiKey).toBe("g-key");
    expect(keychain.items.size).toBe(0);
    keychain.refuse(null);
    store.getState().setKey("gemini", "g-key2");
    await store.keyFiling.settled();
    expect(store.getState().keychainError).toBeNull();
  });

  it("keeps working without keys when the keychain cannot be read", async () => {
    const keychain = memoryVault();
    keychain.refuse("could not read the keychain: no session bus");
    const store = createAiSettingsStore({ vault: keychain.vault });
    await switchTo(store, "user_a");
    expect(store.getState().keychainError).toEqual({ action: "read", detail: "could not read the keychain: no session bus" });
    expect(store.getState().getActiveConfig()).toBeNull();
  });
});

describe("switching owners", () => {
  it("files A's settings and keys, starts B fresh, and gives A everything back", async () => {
    const keychain = memoryVault();
    const store = createAiSettingsStore({ vault: keychain.vault });
    const state = () => store.getState();
    localStorage.setItem(aiOwnerKey, "user_a");
    await switchTo(store, "user_a");
    state().setActiveProvider("openai");
    state().setKey("openai", "sk-of-a");
    state().setModel("openai", "gpt-5.4");
    state().setReasoningEffort("openai", "high");
    state().setResearchKey("exa", "exa-of-a");

    // B signs in before A's last key stroke has reached the keychain.
    const toB = switchAiOwner(store, "user_b");
    expect(state().getActiveConfig()).toBeNull();
    expect(state().keys).toEqual({});
    await (
      await toB
    ).keysLoaded;
    expect(localStorage.getItem(aiOwnerKey)).toBe("user_b");
    expect(JSON.parse(localStorage.getItem(`${aiSettingsKey}:user_a`)!).state).toMatchObject({
      activeProvider: "openai",
      models: { openai: "gpt-5.4" },
    });
    expect(state()).toMatchObject({ ...defaultAiSettings(), keysOwner: "user_b" });
    expect(JSON.parse(keychain.items.get("user_a")!)).toEqual({ keys: { openai: "sk-of-a" }, researchKeys: { exa: "exa-of-a" } });

    state().setKey("gemini", "g-of-b");
    await switchTo(store, "user_a");
    expect(state()).toMatchObject({
      activeProvider: "openai",
      models: { openai: "gpt-5.4" },
      reasoningEfforts: { openai: "high" },
      keys: { openai: "sk-of-a" },
      researchKeys: { exa: "exa-of-a" },
      keysOwner: "user_a",
    });
    expect(JSON.parse(keychain.items.get("user_b")!).keys).toEqual({ gemini: "g-of-b" });
  });

  it("keeps the settings usable while the keychain is slow, and files no key typed before the owner's keys are read", async () => {
    const keychain = memoryVault();
    keychain.items.set("user_a", JSON.stringify({ keys: { openai: "sk-stored" }, researchKeys: {} }));
    let answer = () => {};
    const slowRead = keychain.vault.read;
    keychain.vault.read = (owner) => new Promise((done) => (answer = () => done(slowRead(owner))));
    const store = createAiSettingsStore({ vault: keychain.vault });
    const { keysLoaded } = await switchAiOwner(store, "user_a");
    expect(store.getState().keysLoading).toBe(true);
    store.getState().setKey("gemini", "typed-too-early");
    answer();
    await keysLoaded;
    await store.keyFiling.settled();
    expect(store.getState().keys).toEqual({ openai: "sk-stored" });
    expect(JSON.parse(keychain.items.get("user_a")!).keys).toEqual({ openai: "sk-stored" });
  });

  it("changes nothing for the same owner and loads that owner's keys once", async () => {
    const keychain = memoryVault();
    keychain.items.set("user_a", JSON.stringify({ keys: { xai: "x" }, researchKeys: {} }));
    localStorage.setItem(aiOwnerKey, "user_a");
    storeRecord({ activeProvider: "xai" });
    const store = createAiSettingsStore({ vault: keychain.vault });
    await switchTo(store, "user_a");
    await switchTo(store, "user_a");
    expect(store.getState().getActiveConfig()).toMatchObject({ provider: "xai", apiKey: "x" });
    expect(keychain.log).toEqual(["read user_a"]);
  });
});
