// The user's AI settings: the active provider, keys, chosen models and efforts, the context
// level, the router and low-spend switches, and the research provider with its keys. Every
// AI request is built from here.
//
// The settings other than the keys are a persisted record under "quorvel-ai-settings". The two
// key maps are held in memory only and filed in the desktop's keychain under the owner whose
// keys they are (`keysOwner`); a key setter files them at once, nothing else does, so a reset
// of the store never erases a stored key.

import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistedRecord } from "@/typography/persisted_store";
import {
  aiProviders,
  defaultModels,
  isAiProvider,
  isContextLevel,
  isResearchProvider,
  migrateModelId,
  migrateModelIds,
  takesReasoningEffort,
  type AiProvider,
  type ContextLevel,
  type ReasoningEffort,
  type ResearchChoice,
  type ResearchProvider,
} from "./catalogue";
import { createKeyFiling, hostKeyVault, type AiKeyMaps, type AiKeyVault, type KeyFiling } from "./key_vault";

export const aiSettingsKey = "quorvel-ai-settings";
export const aiOwnerKey = "quorvel-ai-owner";

export interface AiSettings {
  activeProvider: AiProvider;
  keys: Partial<Record<AiProvider, string>>;
  models: Partial<Record<AiProvider, string>>;
  reasoningEfforts: Partial<Record<AiProvider, ReasoningEffort>>;
  contextLevel: ContextLevel;
  useQuorvelRouter: boolean;
  boundedTurns: boolean;
  activeResearchProvider: ResearchChoice;
  researchKeys: Partial<Record<ResearchProvider, string>>;
}

export function defaultAiSettings(): AiSettings {
  return {
    activeProvider: "gemini",
    keys: {},
    models: {},
    reasoningEfforts: {},
    contextLevel: "medium",
    useQuorvelRouter: true,
    boundedTurns: false,
    activeResearchProvider: "none",
    researchKeys: {},
  };
}

export interface AiActiveConfig {
  provider: AiProvider;
  apiKey: string;
  model: string;
  reasoningEffort: ReasoningEffort;
}

export interface AiResearchConfig {
  provider: ResearchProvider;
  apiKey: string;
}

/** The settings document's "ai" part: the synced fields, never the keys. */
export interface AiUserPreferences {
  activeProvider?: AiProvider;
  models?: Record<string, string>;
  reasoningEfforts?: Record<string, ReasoningEffort>;
  activeResearchProvider?: ResearchChoice;
  contextLevel?: ContextLevel;
  useQuorvelRouter?: boolean;
  boundedTurns?: boolean;
}

export const keyIsSet = (key: string | undefined): boolean => (key ?? "").trim() !== "";

export function providersWithKeys(settings: Pick<AiSettings, "keys">): AiProvider[] {
  return aiProviders.filter((provider) => keyIsSet(settings.keys[provider]));
}

export function chosenModel(settings: Pick<AiSettings, "models">, provider: AiProvider): string {
  return settings.models[provider] || defaultModels[provider];
}

export function activeConfigOf(settings: AiSettings): AiActiveConfig | null {
  const provider = settings.activeProvider;
  const key = settings.keys[provider];
  if (!keyIsSet(key)) return null;
  return {
    provider,
    apiKey: key!.trim(),
    model: chosenModel(settings, provider),
    reasoningEffort: settings.reasoningEfforts[provider] ?? "default",
  };
}

export function activeResearchConfigOf(settings: AiSettings): AiResearchConfig | null {
  const provider = settings.activeResearchProvider;
  if (provider === "none") return null;
  const key = settings.researchKeys[provider];
  return keyIsSet(key) ? { provider, apiKey: key!.trim() } : null;
}

/**
 * The provider that should become active so that requests can go out: the first provider with
 * a key, when the active one has none and another has; otherwise null (nothing to change).
 */
export function providerToFollow(settings: Pick<AiSettings, "keys" | "activeProvider">): AiProvider | null {
  if (keyIsSet(settings.keys[settings.activeProvider])) return null;
  return providersWithKeys(settings)[0] ?? null;
}

/** Whether the chat composer offers the reasoning select. */
export function offersReasoningEffort(settings: AiSettings): boolean {
  const provider = settings.activeProvider;
  return keyIsSet(settings.keys[provider]) && takesReasoningEffort(provider, chosenModel(settings, provider));
}

/** The "ai" part that the settings document carries. */
export function aiUserPreferencesOf(settings: AiSettings): Required<AiUserPreferences> {
  return {
    activeProvider: settings.activeProvider,
    models: { ...settings.models } as Record<string, string>,
    reasoningEfforts: { ...settings.reasoningEfforts } as Record<string, ReasoningEffort>,
    activeResearchProvider: settings.activeResearchProvider,
    contextLevel: settings.contextLevel,
    useQuorvelRouter: settings.useQuorvelRouter,
    boundedTurns: settings.boundedTurns,
  };
}

export function keyMapsOf(settings: Pick<AiSettings, "keys" | "researchKeys">): AiKeyMaps {
  return { keys: { ...settings.keys } as Record<string, string>, researchKeys: { ...settings.researchKeys } as Record<string, string> };
}

export interface AiSettingsState extends AiSettings {
  /** The owner whose keys are in memory, and under whom a key setter files them; null before any owner is known. */
  keysOwner: string | null;
  /** True while `keysOwner`'s keys are being read; the key setters wait for them. */
  keysLoading: boolean;
  /** The last trouble with the keychain (a read or a write), or null. */
  keychainError: { action: "read" | "write"; detail: string } | null;

  setActiveProvider(provider: AiProvider): void;
  setKey(provider: AiProvider, key: string): void;
  setModel(provider: AiProvider, model: string): void;
  setReasoningEffort(provider: AiProvider, effort: ReasoningEffort): void;
  setContextLevel(level: ContextLevel): void;
  setUseQuorvelRouter(on: boolean): void;
  setBoundedTurns(on: boolean): void;
  setActiveResearchProvider(provider: ResearchChoice): void;
  setResearchKey(provider: ResearchProvider, key: string): void;
  setAIUserPreferences(part: unknown): void;
  getActiveConfig(): AiActiveConfig | null;
  getActiveResearchConfig(): AiResearchConfig | null;
  /** Every field back to the defaults, the keys in memory included; nothing stored is erased. */
  resetForNewUser(): void;
  /** Empties the keys in memory for an owner whose keys are about to be read. */
  awaitKeys(owner: string): void;
  /** Puts an owner's keys in memory (from the keychain), without filing them again. */
  holdKeys(owner: string | null, maps: AiKeyMaps): void;
}

const record = (value: unknown): Record<string, unknown> | null =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

function mergePreferences(current: AiSettings, part: unknown): Partial<AiSettings> {
  const ai = record(part);
  if (!ai) return {};
  const next: Partial<AiSettings> = {};
  if (isAiProvider(ai.activeProvider)) next.activeProvider = ai.activeProvider;
  if (ai.activeResearchProvider === "none" || isResearchProvider(ai.activeResearchProvider)) {
    next.activeResearchProvider = ai.activeResearchProvider;
  }
  if (isContextLevel(ai.contextLevel)) next.contextLevel = ai.contextLevel;
  if (typeof ai.useQuorvelRouter === "boolean") next.useQuorvelRouter = ai.useQuorvelRouter;
  if (typeof ai.boundedTurns === "boolean") next.boundedTurns = ai.boundedTurns;
  const models = record(ai.models);
  if (models) next.models = { ...current.models, ...migrateModelIds(models) };
  const efforts = record(ai.reasoningEfforts);
  if (efforts) next.reasoningEfforts = { ...current.reasoningEfforts, ...(efforts as AiSettings["reasoningEfforts"]) };
  return next;
}

type StoredRecord = Omit<AiSettings, "keys" | "researchKeys">;

function storedFields(state: AiSettingsState): StoredRecord {
  return {
    activeProvider: state.activeProvider,
    models: state.models,
    reasoningEfforts: state.reasoningEfforts,
    contextLevel: state.contextLevel,
    useQuorvelRouter: state.useQuorvelRouter,
    boundedTurns: state.boundedTurns,
    activeResearchProvider: state.activeResearchProvider,
  };
}

export interface AiSettingsStoreOptions {
  vault?: AiKeyVault;
}

export function createAiSettingsStore(options: AiSettingsStoreOptions = {}) {
  let filing: KeyFiling;
  const store = create<AiSettingsState>()(
    persist(
      (set, get) => {
        // A key typed before the owner's keys are read would be filed over them.
        const fileKeys = () => {
          const state = get();
          if (state.keysOwner !== null) filing.file(state.keysOwner, keyMapsOf(state));
        };
        return {
          ...defaultAiSettings(),
          keysOwner: null,
          keysLoading: false,
          keychainError: null,
          setActiveProvider: (activeProvider) => set({ activeProvider }),
          setKey: (provider, key) => {
            if (get().keysLoading) return;
            set((state) => ({ keys: { ...state.keys, [provider]: key } }));
            fileKeys();
          },
          setModel: (provider, model) => set((state) => ({ models: { ...state.models, [provider]: migrateModelId(model) } })),
          setReasoningEffort: (provider, effort) =>
            set((state) => ({ reasoningEfforts: { ...state.reasoningEfforts, [provider]: effort } })),
          setContextLevel: (contextLevel) => set({ contextLevel }),
          setUseQuorvelRouter: (useQuorvelRouter) => set({ useQuorvelRouter }),
          setBoundedTurns: (boundedTurns) => set({ boundedTurns }),
          setActiveResearchProvider: (activeResearchProvider) => set({ activeResearchProvider }),
          setResearchKey: (provider, key) => {
            if (get().keysLoading) return;
            set((state) => ({ researchKeys: { ...state.researchKeys, [provider]: key } }));
            fileKeys();
          },
          setAIUserPreferences: (part) => set((state) => mergePreferences(state, part)),
          getActiveConfig: () => activeConfigOf(get()),
          getActiveResearchConfig: () => activeResearchConfigOf(get()),
          resetForNewUser: () => set(defaultAiSettings()),
          awaitKeys: (keysOwner) => set({ keysOwner, keysLoading: true, keys: {}, researchKeys: {} }),
          holdKeys: (keysOwner, maps) =>
            set({
              keysOwner,
              keysLoading: false,
              keys: maps.keys as AiSettings["keys"],
              researchKeys: maps.researchKeys as AiSettings["researchKeys"],
            }),
        };
      },
      {
        ...persistedRecord<AiSettingsState>(aiSettingsKey),
        partialize: (state) => storedFields(state) as AiSettingsState,
        // A stored record never brings keys, whatever an older or foreign record holds.
        merge: (stored, current) => {
          const fields = { ...(record(stored) ?? {}) } as Partial<AiSettingsState>;
          delete fields.keys;
          delete fields.researchKeys;
          delete fields.keysOwner;
          delete fields.keysLoading;
          delete fields.keychainError;
          const merged = { ...current, ...fields };
          return { ...merged, models: migrateModelIds(record(merged.models) ?? {}) };
        },
      },
    ),
  );
  filing = createKeyFiling(options.vault ?? hostKeyVault, {
    onWriteResult: (error) => {
      const current = store.getState().keychainError;
      if (error !== null) store.setState({ keychainError: { action: "write", detail: error } });
      else if (current?.action === "write") store.setState({ keychainError: null });
    },
  });
  return Object.assign(store, { keyFiling: filing });
}

export type AiSettingsStore = ReturnType<typeof createAiSettingsStore>;

/** The page's one AI settings store. */
export const useAiSettingsStore: AiSettingsStore = createAiSettingsStore();
