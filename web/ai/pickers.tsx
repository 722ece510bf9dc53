// The composers' small selects: the model, the research provider and the reasoning effort.
// Their items and trigger texts come from ./composer_controls; choosing writes the settings.
import { useLingui } from "@lingui/react/macro";
import { cn } from "@/shell/ui/cn";
import { Select, SelectContent, SelectItem, SelectTrigger } from "@/shell/ui/select";
import { reasoningEffortOptions, type ReasoningEffort } from "./catalogue";
import {
  modelPickerItems,
  modelPickerValue,
  modelTriggerLabel,
  parseModelChoice,
  researchPickerItems,
  researchTriggerLabel,
} from "./composer_controls";
import { offersReasoningEffort, useAiSettingsStore } from "./settings_store";

const triggerClasses = "h-7 w-auto gap-1 border-0 bg-transparent px-2 text-[11px] font-medium tracking-wide shadow-none";

export function ModelPicker({ className }: { className?: string }) {
  const { t } = useLingui();
  const settings = useAiSettingsStore();
  const { items, noKey } = modelPickerItems(settings);
  const shown = modelTriggerLabel(settings) ?? t`no model`.toUpperCase();
  const choose = (value: string) => {
    const choice = parseModelChoice(value);
    if (!choice) return;
    settings.setActiveProvider(choice.provider);
    settings.setModel(choice.provider, choice.model);
  };
  return (
    <Select value={modelPickerValue(settings)} onValueChange={choose}>
      <SelectTrigger size="sm" className={cn(triggerClasses, className)} data-testid="model-picker">
        <span>{shown}</span>
      </SelectTrigger>
      <SelectContent>
        {items.map((item) => (
          <SelectItem key={item.value} value={item.value} disabled={item.disabled}>
            {item.label}
            {noKey && t` · no key`}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

export function ResearchPicker({ className }: { className?: string }) {
  const { t } = useLingui();
  const settings = useAiSettingsStore();
  const shown = researchTriggerLabel(settings) ?? t`None`;
  return (
    <Select value={settings.activeResearchProvider} onValueChange={(value) => settings.setActiveResearchProvider(value as never)}>
      <SelectTrigger size="sm" className={cn(triggerClasses, className)} data-testid="research-picker">
        <span>{shown}</span>
      </SelectTrigger>
      <SelectContent>
        {researchPickerItems(settings).map((item) => (
          <SelectItem key={item.value} value={item.value}>
            {item.value === "none" ? t`No research` : item.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

/** Shown only while the active provider has a key and its model takes an effort. */
export function ReasoningSelect({ className }: { className?: string }) {
  const { t } = useLingui();
  const settings = useAiSettingsStore();
  if (!offersReasoningEffort(settings)) return null;
  const provider = settings.activeProvider;
  const effort = settings.reasoningEfforts[provider] ?? "default";
  const label = reasoningEffortOptions.find((option) => option.value === effort)?.label ?? reasoningEffortOptions[0].label;
  return (
    <Select value={effort} onValueChange={(value) => settings.setReasoningEffort(provider, value as ReasoningEffort)}>
      <SelectTrigger size="sm" className={cn(triggerClasses, className)} data-testid="reasoning-select">
        <span>{t(label).toLowerCase()}</span>
      </SelectTrigger>
      <SelectContent>
        {reasoningEffortOptions.map((option) => (
          <SelectItem key={option.value} value={option.value}>
            {t(option.label)}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
