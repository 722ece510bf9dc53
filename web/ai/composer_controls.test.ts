import { describe, expect, it } from "vitest";
import { modelPickerItems, modelTriggerLabel, parseModelChoice, researchPickerItems, researchTriggerLabel } from "./composer_controls";
import { defaultAiSettings, type AiSettings } from "./settings_store";

const settings = (part: Partial<AiSettings>): AiSettings => ({ ...defaultAiSettings(), ...part });

describe("the model select", () => {
  it("offers only keyed providers' models, in catalogue order", () => {
    const { items, noKey } = modelPickerItems(settings({ keys: { groq: "g", openai: "o", xai: "  " } }));
    expect(noKey).toBe(false);
    expect([...new Set(items.map((item) => item.provider))]).toEqual(["openai", "groq"]);
    expect(items.find((item) => item.value === "groq:openai/gpt-oss-120b")).toMatchObject({
      label: "Groq (Llama) · GPT OSS 120B",
      disabled: false,
    });
  });

  it("offers every model disabled when no provider has a key", () => {
    const { items, noKey } = modelPickerItems(settings({}));
    expect(noKey).toBe(true);
    expect(items).toHaveLength(39);
    expect(items.every((item) => item.disabled)).toBe(true);
  });

  it.each([
    ["groq:openai/gpt-oss-20b", { provider: "groq", model: "openai/gpt-oss-20b" }],
    ["anthropic:claude-opus-5", { provider: "anthropic", model: "claude-opus-5" }],
    ["mistral:large", null],
    ["no-colon", null],
  ])("reads the choice %s", (value, expected) => {
    expect(parseModelChoice(value)).toEqual(expected);
  });

  it.each<[string, Partial<AiSettings>, string | null]>([
    ["keyed, default model", { activeProvider: "anthropic", keys: { anthropic: "k" } }, "SON 5.5"],
    ["keyed, chosen model", { activeProvider: "openai", keys: { openai: "k" }, models: { openai: "gpt-5.4-nano" } }, "NANO 5.4"],
    ["active provider without a key", { activeProvider: "openai", keys: { anthropic: "k" } }, null],
  ])("the trigger: %s", (_name, part, expected) => {
    expect(modelTriggerLabel(settings(part))).toBe(expected);
  });
});

describe("the research select", () => {
  it("offers No research and the keyed research providers", () => {
    expect(researchPickerItems(settings({ researchKeys: { exa: "e", tavily: " ", brave: "b" } }))).toEqual([
      { value: "none", label: "No research" },
      { value: "brave", label: "Brave Search" },
      { value: "exa", label: "Exa" },
    ]);
  });

  it.each<[string, Partial<AiSettings>, string | null]>([
    ["none chosen", { researchKeys: { exa: "e" } }, null],
    ["chosen without a key", { activeResearchProvider: "tavily" }, null],
    ["chosen and keyed", { activeResearchProvider: "perplexity", researchKeys: { perplexity: "p" } }, "Perplexity"],
  ])("the trigger: %s", (_name, part, expected) => {
    expect(researchTriggerLabel(settings(part))).toBe(expected);
  });
});
