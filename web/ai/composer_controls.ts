// The items and trigger texts of the composers' model and research selects, from the
// catalogue and the settings. The selects themselves are in ./pickers.

import {
  aiProviders,
  isAiProvider,
  modelShortLabel,
  providerLabels,
  providerModels,
  researchChoiceLabels,
  researchProviders,
  type AiProvider,
  type ResearchChoice,
} from "./catalogue";
import { chosenModel, keyIsSet, providersWithKeys, type AiSettings } from "./settings_store";

export interface ModelPickerItem {
  value: string;
  provider: AiProvider;
  model: string;
  /** The provider and model labels; the no-key suffix is added by the select, as a catalog text. */
  label: string;
  disabled: boolean;
}

/** The keyed providers' models; with no key at all, every model, disabled and marked. */
export function modelPickerItems(settings: Pick<AiSettings, "keys">): { items: ModelPickerItem[]; noKey: boolean } {
  const keyed = providersWithKeys(settings);
  const noKey = keyed.length === 0;
  const providers = noKey ? aiProviders : keyed;
  const items = providers.flatMap((provider) =>
    providerModels[provider].map((model) => ({
      value: `${provider}:${model.id}`,
      provider,
      model: model.id,
      label: `${providerLabels[provider]} · ${model.label}`,
      disabled: noKey,
    })),
  );
  return { items, noKey };
}

/** The provider and model an item stands for; null when the provider is not in the catalogue. */
export function parseModelChoice(value: string): { provider: AiProvider; model: string } | null {
  const colon = value.indexOf(":");
  if (colon < 0) return null;
  const provider = value.slice(0, colon);
  return isAiProvider(provider) ? { provider, model: value.slice(colon + 1) } : null;
}

export function modelPickerValue(settings: Pick<AiSettings, "activeProvider" | "models">): string {
  return `${settings.activeProvider}:${chosenModel(settings, settings.activeProvider)}`;
}

/** The trigger's text; null stands for the catalog text "no model". */
export function modelTriggerLabel(settings: Pick<AiSettings, "activeProvider" | "models" | "keys">): string | null {
  if (!keyIsSet(settings.keys[settings.activeProvider])) return null;
  return modelShortLabel(settings.activeProvider, chosenModel(settings, settings.activeProvider)).toUpperCase();
}

export function researchPickerItems(settings: Pick<AiSettings, "researchKeys">): { value: ResearchChoice; label: string }[] {
  const keyed = researchProviders.filter((provider) => keyIsSet(settings.researchKeys[provider]));
  return [
    { value: "none" as const, label: researchChoiceLabels.none },
    ...keyed.map((provider) => ({ value: provider, label: researchChoiceLabels[provider] })),
  ];
}

/** The trigger's text; null stands for the catalog text "None". */
export function researchTriggerLabel(settings: Pick<AiSettings, "activeResearchProvider" | "researchKeys">): string | null {
  const provider = settings.activeResearchProvider;
  if (provider === "none" || !keyIsSet(settings.researchKeys[provider])) return null;
  return researchChoiceLabels[provider];
}
