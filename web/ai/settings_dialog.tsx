// Where the user manages the assistant: the router, the context level, the project's usage,
// one row per provider with its key, model, spend and balance, and the research provider.
// The workspace keeps it mounted, open or not, so that the active provider follows the keys
// and the open rows and shown keys last while the workspace does.
import type { MessageDescriptor } from "@lingui/core";
import { msg } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import { EyeIcon, EyeOffIcon } from "lucide-react";
import { useEffect, useState, useTransition, type ReactNode } from "react";
import { fetchProjectUsage } from "@/api/routes";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { Modal, ModalContent, ModalDescription, ModalTitle } from "@/shell/ui/modal";
import { DividedList, ExpandableSettingsRow, SectionLabel } from "@/shell/ui/rows";
import { ScrollEdgeFade, useScrollEdges } from "@/shell/ui/scroll_edges";
import { Select, SelectContent, SelectItem, SelectTrigger } from "@/shell/ui/select";
import {
  aiProviders,
  contextLevelOptions,
  isContextLevel,
  modelLabel,
  providerKeyPages,
  providerLabels,
  researchDashboards,
  researchProviderLabels,
  researchProviders,
  type AiProvider,
  type ResearchChoice,
} from "./catalogue";
import { keyProblem, type KeyProblem } from "./key_vault";
import { chosenModel, keyIsSet, providerToFollow, useAiSettingsStore } from "./settings_store";
import { formatProviderCost, formatTokenCount, providerUsageOf, totalsOf } from "./usage";
import { ProviderBalance, RecentCalls, UsageTotals } from "./usage_panel";

export interface AiSettingsDialogProps {
  open: boolean;
  projectId: string | null;
  onOpenChange: (open: boolean) => void;
}

/** Makes the first keyed provider active whenever the active one has no key. */
function useFollowKeys(): void {
  const keys = useAiSettingsStore((state) => state.keys);
  const activeProvider = useAiSettingsStore((state) => state.activeProvider);
  useEffect(() => {
    const next = providerToFollow({ keys, activeProvider });
    if (next) useAiSettingsStore.getState().setActiveProvider(next);
  }, [keys, activeProvider]);
}

/** The report of the open dialog's project; a failed load keeps the one shown. */
function useProjectUsage(open: boolean, projectId: string | null): unknown {
  const [report, setReport] = useState<unknown>(null);
  const [, startTransition] = useTransition();
  useEffect(() => {
    if (!open) return;
    let current = true;
    startTransition(async () => {
      try {
        const answer = await fetchProjectUsage(projectId);
        if (current) startTransition(() => setReport(answer));
      } catch {
        // The previous report stays; the rows fall back to their key state.
      }
    });
    return () => {
      current = false;
    };
  }, [open, projectId]);
  return report;
}

function useToggleSet(): [Set<string>, (id: string) => void] {
  const [set, setSet] = useState<Set<string>>(() => new Set());
  const toggle = (id: string) =>
    setSet((previous) => {
      const next = new Set(previous);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  return [set, toggle];
}

export function AiSettingsDialog({ open, projectId, onOpenChange }: AiSettingsDialogProps) {
  const { t } = useLingui();
  useFollowKeys();
  const report = useProjectUsage(open, projectId);
  const [openRows, toggleRow] = useToggleSet();
  const [shownKeys, toggleShown] = useToggleSet();
  const [explained, setExplained] = useState(false);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const edges = useScrollEdges(scroller);
  const settings = useAiSettingsStore();
  const level = contextLevelOptions.find((option) => option.value === settings.contextLevel) ?? contextLevelOptions[0];

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent
        className="max-w-[560px] rounded-[22px] border-0 bg-paper shadow-[0_28px_80px_-24px_rgb(0_0_0/0.38)]"
        data-testid="ai-settings-dialog"
      >
        <div className="flex flex-col gap-1 px-6 pt-5 pb-3 pr-12">
          <SectionLabel>{t`Settings`}</SectionLabel>
          <ModalTitle className="text-[19px] font-semibold leading-7">{t`Artificial intelligence`}</ModalTitle>
          <ModalDescription className="text-[12.5px] leading-[1.55] text-muted-foreground">
            {t`Keys, models and source search. Your keys are kept in your desktop's keychain, not in the project database.`}{" "}
            <button
              type="button"
              aria-pressed={explained}
              onClick={() => setExplained(!explained)}
              className="font-medium text-teal-700 underline-offset-2 hover:underline dark:text-teal-300"
            >
              {t`How it works`}
            </button>
          </ModalDescription>
          {explained && (
            <div className="flex flex-col gap-2 pt-1 text-[12px] leading-[1.55] text-muted-foreground">
              <p>
                {t`Quorvel keeps API keys in your desktop's keychain, not in the project database. When you ask Quorvel to use AI, the selected key is sent only to this Quorvel server action so it can call the provider for that request.`}
              </p>
              <p>
                {t`You can reveal, replace, or delete a key here at any time. Provider dashboards remain the source of truth for billing, limits, and key revocation.`}
              </p>
            </div>
          )}
          <KeychainTrouble />
        </div>

        <div ref={setScroller} className="flex min-h-0 flex-1 flex-col overflow-y-auto px-6 pb-4">
          <ScrollEdgeFade edge="top" visible={edges.top} />
          <DividedList>
            <ExpandableSettingsRow
              label={t`Quorvel router`}
              value={settings.useQuorvelRouter ? t`On` : t`Off`}
              open={openRows.has("router")}
              onToggle={() => toggleRow("router")}
            >
              <RowText>
                {t`Let Quorvel choose whether a question needs no context, recent chat, document context, project memory, or a more expensive confirmation. Turn it off to benchmark the selected model directly.`}
              </RowText>
              <Button
                size="xs"
                variant={settings.useQuorvelRouter ? "accent" : "outline"}
                aria-pressed={settings.useQuorvelRouter}
                className="mt-2 rounded-full px-3"
                onClick={() => settings.setUseQuorvelRouter(!settings.useQuorvelRouter)}
              >
                {settings.useQuorvelRouter ? t`On` : t`Off`}
              </Button>
            </ExpandableSettingsRow>
            <ExpandableSettingsRow
              label={t`AI Context`}
              value={t(level.label)}
              open={openRows.has("context")}
              onToggle={() => toggleRow("context")}
            >
              <RowText>
                {t`Choose how much project memory Quorvel should bring into each AI request. Higher context can be more useful, but it is slower and spends more tokens.`}
              </RowText>
              <div className="mt-2 flex flex-col gap-1.5">
                {contextLevelOptions.map((option) => {
                  const current = isContextLevel(settings.contextLevel) && option.value === settings.contextLevel;
                  return (
                    <button
                      key={option.value}
                      type="button"
                      aria-pressed={current}
                      onClick={() => settings.setContextLevel(option.value)}
                      className={cn(
                        "flex flex-col gap-0.5 rounded-lg px-3 py-2 text-left ring-1 ring-black/[.06] dark:ring-white/[.08]",
                        current && "bg-teal-50 ring-teal-600/60 dark:bg-teal-950/40",
                      )}
                    >
                      <span className={cn("text-[12.5px] font-semibold", current && "text-teal-800 dark:text-teal-200")}>
                        {t(option.label)}
                      </span>
                      <span className="text-[11.5px] leading-[1.45] text-muted-foreground">{t(option.description)}</span>
                    </button>
                  );
                })}
              </div>
            </ExpandableSettingsRow>
            <ExpandableSettingsRow
              label={t`Usage`}
              value={report ? t`${formatTokenCount(totalsOf(report).totalTokens)} tokens` : "—"}
              open={openRows.has("usage")}
              onToggle={() => toggleRow("usage")}
            >
              <div className="flex flex-col gap-3">
                <RowText>{t`Quorvel estimate for this project.`}</RowText>
                <UsageTotals report={report} />
                <RecentCalls report={report} />
              </div>
            </ExpandableSettingsRow>
          </DividedList>

          <SectionLabel className="pt-5 pb-1">{t`Providers`}</SectionLabel>
          <DividedList>
            {aiProviders.map((provider) => (
              <ProviderRow
                key={provider}
                provider={provider}
                report={report}
                open={openRows.has(provider)}
                onToggle={() => toggleRow(provider)}
                keyShown={shownKeys.has(provider)}
                onToggleKeyShown={() => toggleShown(provider)}
              />
            ))}
          </DividedList>

          <SectionLabel className="pt-5 pb-1">{t`Sources`}</SectionLabel>
          <DividedList>
            <ResearchRow
              open={openRows.has("research")}
              onToggle={() => toggleRow("research")}
              keyShown={shownKeys.has("research")}
              onToggleKeyShown={() => toggleShown("research")}
            />
          </DividedList>
          <ScrollEdgeFade edge="bottom" visible={edges.bottom} />
        </div>

        <div className="flex items-center justify-between gap-3 border-t border-black/[.06] px-6 py-3 dark:border-white/[.06]">
          <p className="text-[11.5px] text-muted-foreground">{t`Provider dashboards stay the source of truth for billing and limits.`}</p>
          <Button size="sm" onClick={() => onOpenChange(false)}>
            {t`Done`}
          </Button>
        </div>
      </ModalContent>
    </Modal>
  );
}

function RowText({ children }: { children: ReactNode }) {
  return <p className="text-[12px] leading-[1.55] text-muted-foreground">{children}</p>;
}

/** What went wrong with the keychain, said where the keys are managed. */
function KeychainTrouble() {
  const { t } = useLingui();
  const trouble = useAiSettingsStore((state) => state.keychainError);
  if (!trouble) return null;
  const text =
    trouble.action === "write"
      ? t`Your keys could not be saved in the desktop's keychain, so they last only until Quorvel closes. ${trouble.detail}`
      : t`Your saved keys could not be read from the desktop's keychain. ${trouble.detail}`;
  return (
    <p role="alert" className="mt-2 rounded-lg bg-destructive/10 px-3 py-2 text-[12px] leading-[1.5] text-destructive">
      {text}
    </p>
  );
}

function problemText(problem: KeyProblem): MessageDescriptor {
  return problem.kind === "too-long"
    ? msg`This is longer than any API key (${problem.limit.toLocaleString("en-US")} characters at most), so it was not kept.`
    : msg`An API key is a single line without control characters, so this was not kept.`;
}

interface KeyFieldProps {
  value: string;
  onChange: (key: string) => void;
  placeholder: string;
  shown: boolean;
  onToggleShown: () => void;
  label: string;
}

/** A key as a password field with an eye; a text that cannot be a key is refused, not kept. */
function KeyField({ value, onChange, placeholder, shown, onToggleShown, label }: KeyFieldProps) {
  const { t } = useLingui();
  // Until the owner's keys are read, a typed key would be filed over them.
  const loading = useAiSettingsStore((state) => state.keysLoading);
  const [problem, setProblem] = useState<KeyProblem | null>(null);
  const message = problem ? t(problemText(problem)) : null;
  return (
    <div className="flex flex-col gap-1">
      <div className="flex items-center gap-1.5">
        <input
          type={shown ? "text" : "password"}
          value={value}
          placeholder={placeholder}
          aria-label={label}
          aria-invalid={problem !== null}
          disabled={loading}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => {
            const typed = event.target.value;
            const found = keyProblem(typed);
            setProblem(found);
            if (!found) onChange(typed);
          }}
          className="h-8 min-w-0 flex-1 rounded-md bg-background px-2.5 font-mono text-[12px] ring-1 ring-black/[.08] outline-none focus-visible:ring-2 focus-visible:ring-teal-600/50 aria-invalid:ring-destructive/60 dark:ring-white/[.1]"
        />
        <Button
          type="button"
          variant="ghost"
          size="icon-sm"
          aria-label={shown ? t`Hide key` : t`Show key`}
          aria-pressed={shown}
          onClick={onToggleShown}
        >
          {shown ? <EyeOffIcon className="size-4" /> : <EyeIcon className="size-4" />}
        </Button>
      </div>
      {message && (
        <p role="alert" className="text-[11.5px] text-destructive">
          {message}
        </p>
      )}
    </div>
  );
}

function KeyDot({ state }: { state: "in-use" | "key-set" | "no-key" }) {
  const { t } = useLingui();
  const title = state === "in-use" ? t`In use` : state === "key-set" ? t`Key set` : t`No key`;
  return (
    <span
      title={title}
      data-state={state}
      className={cn(
        "block size-2 rounded-full",
        state === "in-use" && "bg-teal-600",
        state === "key-set" && "bg-muted-foreground/50",
        state === "no-key" && "ring-1 ring-muted-foreground/60 ring-inset",
      )}
    />
  );
}

interface ProviderRowProps {
  provider: AiProvider;
  report: unknown;
  open: boolean;
  onToggle: () => void;
  keyShown: boolean;
  onToggleKeyShown: () => void;
}

function ProviderRow({ provider, report, open, onToggle, keyShown, onToggleKeyShown }: ProviderRowProps) {
  const { t } = useLingui();
  const key = useAiSettingsStore((state) => state.keys[provider] ?? "");
  const active = useAiSettingsStore((state) => state.activeProvider === provider);
  const models = useAiSettingsStore((state) => state.models);
  const setKey = useAiSettingsStore((state) => state.setKey);
  const hasKey = keyIsSet(key);
  const usage = providerUsageOf(report, provider);
  const model = modelLabel(provider, chosenModel({ models }, provider));
  const value =
    report && usage.totalTokens > 0
      ? `${formatTokenCount(usage.totalTokens)} · ${formatProviderCost(usage.estimatedCostUsd)}`
      : hasKey
        ? t`Key set`
        : t`Add key`;
  return (
    <div data-testid={`provider-${provider}`}>
      <ExpandableSettingsRow
        leading={<KeyDot state={hasKey ? (active ? "in-use" : "key-set") : "no-key"} />}
        label={model ? `${providerLabels[provider]} · ${model}` : providerLabels[provider]}
        value={value}
        open={open}
        onToggle={onToggle}
      >
        <div className="flex flex-col gap-2">
          <span className="text-[11.5px] font-semibold">{t`API Key`}</span>
          <KeyField
            value={key}
            onChange={(typed) => setKey(provider, typed)}
            placeholder={t`Paste your key here`}
            label={`${providerLabels[provider]} ${t`API Key`}`}
            shown={keyShown}
            onToggleShown={onToggleKeyShown}
          />
          {!hasKey && (
            <a
              href={providerKeyPages[provider]}
              target="_blank"
              rel="noreferrer"
              className="text-[11.5px] font-medium text-teal-700 underline-offset-2 hover:underline dark:text-teal-300"
            >
              {t`Get your ${providerLabels[provider]} key`}
              {provider === "gemini" && t` — free tier available`}
              {" →"}
            </a>
          )}
          <ProviderBalance provider={provider} balance={usage.balance} />
        </div>
      </ExpandableSettingsRow>
    </div>
  );
}

interface ResearchRowProps {
  open: boolean;
  onToggle: () => void;
  keyShown: boolean;
  onToggleKeyShown: () => void;
}

function ResearchRow({ open, onToggle, keyShown, onToggleKeyShown }: ResearchRowProps) {
  const { t } = useLingui();
  const choice = useAiSettingsStore((state) => state.activeResearchProvider);
  const researchKeys = useAiSettingsStore((state) => state.researchKeys);
  const setChoice = useAiSettingsStore((state) => state.setActiveResearchProvider);
  const setResearchKey = useAiSettingsStore((state) => state.setResearchKey);
  const keyed = choice !== "none" && keyIsSet(researchKeys[choice]);
  const label = researchProviderLabels[choice];
  return (
    <div data-testid="research-provider">
      <ExpandableSettingsRow
        leading={<KeyDot state={keyed ? "in-use" : "no-key"} />}
        label={t`Research provider`}
        value={choice === "none" ? t`None` : label}
        open={open}
        onToggle={onToggle}
      >
        <div className="flex flex-col gap-2">
          <RowText>{t`Web/source lookup for Sources. Quorvel uses this provider when you confirm a research pass from chat.`}</RowText>
          <Select value={choice} onValueChange={(value) => setChoice(value as ResearchChoice)}>
            <SelectTrigger size="sm" className="w-full" aria-label={t`Research provider`}>
              <span>{choice === "none" ? t`Not configured` : label}</span>
            </SelectTrigger>
            <SelectContent>
              <SelectItem value="none">{t`Not configured`}</SelectItem>
              {researchProviders.map((provider) => (
                <SelectItem key={provider} value={provider}>
                  {researchProviderLabels[provider]}
                  {!keyIsSet(researchKeys[provider]) && <span className="ml-1.5 text-muted-foreground">{t`no key`}</span>}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
          {choice === "none" ? (
            <RowText>{t`Quorvel will ask to configure a research provider before it can verify external facts.`}</RowText>
          ) : (
            <>
              <span className="text-[11.5px] font-semibold">{t`${researchProviderLabels[choice]} API Key`}</span>
              <KeyField
                value={researchKeys[choice] ?? ""}
                onChange={(typed) => setResearchKey(choice, typed)}
                placeholder={t`Paste your research key here`}
                label={t`${researchProviderLabels[choice]} API Key`}
                shown={keyShown}
                onToggleShown={onToggleKeyShown}
              />
              <div className="flex flex-col gap-1 rounded-lg bg-background/70 px-3 py-2">
                <a
                  href={researchDashboards[choice]}
                  target="_blank"
                  rel="noreferrer"
                  className="text-[11.5px] font-medium text-teal-700 underline-offset-2 hover:underline dark:text-teal-300"
                >
                  {t`${researchProviderLabels[choice]} dashboard`}
                </a>
                <RowText>
                  {choice === "perplexity"
                    ? t`Perplexity is saved here, but Quorvel source search currently supports Tavily, Brave, and Exa.`
                    : t`Use the provider dashboard to check usage, billing, and limits.`}
                </RowText>
              </div>
            </>
          )}
        </div>
      </ExpandableSettingsRow>
    </div>
  );
}
