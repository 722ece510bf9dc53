import { describe, expect, it } from "vitest";
import {
  aiProviders,
  defaultModels,
  migrateModelId,
  migrateModelIds,
  modelShortLabel,
  providerModels,
  takesReasoningEffort,
  type AiProvider,
} from "./catalogue";

describe("the provider catalogue", () => {
  it("offers every provider's default model in its own list", () => {
    for (const provider of aiProviders) {
      expect(providerModels[provider].map((model) => model.id)).toContain(defaultModels[provider]);
    }
  });

  it("keeps model ids unique within a provider", () => {
    for (const provider of aiProviders) {
      const ids = providerModels[provider].map((model) => model.id);
      expect(new Set(ids).size).toBe(ids.length);
    }
  });
});

describe("model migrations", () => {
  it.each([
    ["llama-3.1-8b-instant", "openai/gpt-oss-20b"],
    ["llama-3.3-70b-versatile", "openai/gpt-oss-120b"],
    ["gemini-3-flash-preview", "gemini-3.8-flash"],
    ["deepseek-v4-flash", "deepseek-flash"],
    ["gpt-5.4", "gpt-5.4"],
    ["some-future-model", "some-future-model"],
    // A text that only looks like a table key must not reach the object's prototype.
    ["constructor", "constructor"],
  ])("%s becomes %s", (stored, expected) => {
    expect(migrateModelId(stored)).toBe(expected);
  });

  it("migrates every value of a map and drops the empty ones", () => {
    expect(migrateModelIds({ deepseek: "deepseek-v4-flash", groq: "", openai: "gpt-5.5", xai: 3 })).toEqual({
      deepseek: "deepseek-flash",
      openai: "gpt-5.5",
    });
  });
});

describe("reasoning efforts", () => {
  it.each<[AiProvider, string, boolean]>([
    ["openai", "gpt-5.4", true],
    ["openai", "o3", true],
    ["openai", "gpt-6-luna", false],
    ["openai", "omni", false],
    ["anthropic", "claude-opus-4-7", true],
    ["anthropic", "claude-sonnet-5-5", true],
    ["anthropic", "claude-sonnet-4-6", false],
    ["gemini", "gemini-2.5-pro", false],
    ["deepseek", "gpt-5.4", false],
  ])("%s %s takes an effort: %s", (provider, model, expected) => {
    expect(takesReasoningEffort(provider, model)).toBe(expected);
  });
});

describe("short model labels", () => {
  it.each<[string | null, string | null, string]>([
    ["openai", "gpt-6-luna", "GPT 6 LUNA"],
    ["openai", "gpt-5.4-nano", "NANO 5.4"],
    ["openai", "gpt-5.4-mini", "MINI 5.4"],
    ["openai", "o4-mini", "O-MINI"],
    ["openai", "o3-pro", "O3 PRO"],
    ["openai", "GPT-5.4", "GPT 5.4"],
    ["anthropic", "claude-sonnet-5-5", "SON 5.5"],
    ["anthropic", "claude-opus-5", "OPUS 5"],
    ["anthropic", "claude-haiku-4-5-20251001", "HAIKU 4.5"],
    ["anthropic", "claude-fable-5-1", "FABLE 5.1"],
    ["gemini", "gemini-3.5-flash-lite", "G-LITE 3.5"],
    ["gemini", "gemini-3.1-pro-preview", "G-PRO 3.1"],
    ["gemini", "gemini-3.8-flash", "FLASH 3.8"],
    ["deepseek", "deepseek-flash", "DS FLASH"],
    ["deepseek", "deepseek-v4-pro", "DS 4 PRO"],
    ["groq", "openai/gpt-oss-120b", "OSS 120B"],
    ["groq", "llama-3.3-70b-versatile", "LLAMA 3.3"],
    ["xai", "grok-build-0.1", "GROK"],
    ["xai", "grok-4.7", "GROK 4.7"],
    ["moonshot", "kimi-k2.7-code", "KIMI K2.7 CODE"],
    ["moonshot", "kimi-k3", "KIMI K3"],
    ["mistral", "mistral_large/latest-2", "MIST-LARG"],
    ["openai", null, "OPENA"],
    [null, null, "AI"],
  ])("(%s, %s) is %s", (provider, model, expected) => {
    expect(modelShortLabel(provider, model)).toBe(expected);
  });
});
