// The ask path in the panel: its state (one request in flight, later ones superseding earlier
// ones, a stopped one reporting nothing) and the card above the chat that shows the question,
// the phase, the answer as it grows, what it rests on, and any failure in plain words. The
// answer also lands in the project's reader thread, which the next ask continues.
import { useLingui } from "@lingui/react/macro";
import { SquareIcon, XIcon } from "lucide-react";
import { startTransition, useRef, useState } from "react";
import type { ReaderThread } from "@/api/model";
import { acceptCharterSuggestion, acceptChecklistSuggestion } from "@/api/routes";
import { Button } from "@/shell/ui/button";
import { AiResponse } from "./ai_response";
import { askFailure, planAsk, type AskOptions, type AskPreflight } from "./ask_model";
import { askStream, type AskError, type AskPhase, type AskSuccess } from "./ask_stream";
import { WorkingDots } from "./chat_cards";
import { broaderReadTexts, type DraftPrompt } from "./quorvel_chat";
import { chosenModel, keyIsSet, useAiSettingsStore } from "./settings_store";

interface AskInputs {
  project: { id: string; readerThreads: ReaderThread[] };
  document: { id: string; contentText?: string | null } | null;
  selectedText: string;
  handedOver: DraftPrompt | null;
  onChanged: () => void | Promise<void>;
}

export interface AskState {
  pendingQuestion: string | null;
  answer: string;
  result: AskSuccess | null;
  error: AskError | null;
  phase: AskPhase;
  preflight: AskPreflight | null;
  inFlight: boolean;
  /** Adds the answer's checklist item or Charter note to the project, then forgets it. */
  accept: (kind: "checklist" | "charter") => Promise<void>;
  /** Starts an ask; false when nothing was sent (blank text, or refused with an error shown). */
  run: (text: string, options: AskOptions) => boolean;
  stop: () => void;
  dismiss: () => void;
}

export function useAsk(inputs: AskInputs): AskState {
  const [pendingQuestion, setPendingQuestion] = useState<string | null>(null);
  const [answer, setAnswer] = useState("");
  const [result, setResult] = useState<AskSuccess | null>(null);
  const [error, setError] = useState<AskError | null>(null);
  const [phase, setPhase] = useState<AskPhase>("loading-context");
  const [preflight, setPreflight] = useState<AskPreflight | null>(null);
  const [inFlight, setInFlight] = useState<number | null>(null);
  const requests = useRef({
    last: 0,
    inFlight: null as number | null,
    stopped: new Set<number>(),
    aborter: null as AbortController | null,
  });
  const lastThreadId = useRef<string | null>(null);
  const latest = useRef(inputs);
  latest.current = inputs;

  const current = (request: number) => requests.current.inFlight === request && !requests.current.stopped.has(request);

  const run = (text: string, options: AskOptions): boolean => {
    const settings = useAiSettingsStore.getState();
    const { project, document, selectedText, handedOver } = latest.current;
    const activeModel = chosenModel(settings, settings.activeProvider);
    const plan = planAsk(text, options, {
      projectId: project.id,
      readerThreads: project.readerThreads,
      lastThreadId: lastThreadId.current,
      document: document ? { id: document.id, text: document.contentText ?? "" } : null,
      selectedText: handedOver?.selectedText?.trim() ? handedOver.selectedText : selectedText,
      contextLevel: settings.contextLevel,
      researchProvider: settings.activeResearchProvider,
      researchConfigured: settings.activeResearchProvider !== "none" && keyIsSet(settings.researchKeys[settings.activeResearchProvider]),
      activeProvider: settings.activeProvider,
      activeModel,
      config: settings.getActiveConfig(),
      inFlight: requests.current.inFlight !== null,
      handedOverLanguage: handedOver?.language ?? null,
    });
    if (plan.kind === "nothing") return false;
    if (plan.kind === "refused") {
      setError(plan.error);
      return false;
    }
    if (plan.kind === "preflight") {
      setPreflight(plan.preflight);
      return true;
    }
    setAnswer("");
    setResult(null);
    setError(null);
    setPreflight(null);
    setPendingQuestion(plan.displayQuestion);
    const request = ++requests.current.last;
    const aborter = new AbortController();
    requests.current.inFlight = request;
    requests.current.aborter = aborter;
    setInFlight(request);
    const failure = { activeProvider: settings.activeProvider, activeModel };
    startTransition(async () => {
      try {
        const outcome = await askStream(plan.request, {
          signal: aborter.signal,
          onPhase: (next) => current(request) && setPhase(next),
          onPartialAnswer: (next) => current(request) && setAnswer(next),
        });
        if (!current(request)) return;
        requests.current.inFlight = null;
        setInFlight(null);
        setPhase("loading-context");
        if (outcome.ok) {
          lastThreadId.current = outcome.threadId;
          setResult(outcome);
          setAnswer(outcome.answer);
          await latest.current.onChanged();
        } else {
          setPendingQuestion(null);
          setError(outcome.error);
        }
      } catch (failed) {
        if (!current(request)) return;
        console.error("Quorvel request failed", failed);
        requests.current.inFlight = null;
        setInFlight(null);
        setPhase("loading-context");
        setPendingQuestion(null);
        setError(askFailure(failure, failed));
      }
    });
    return true;
  };

  const stop = () => {
    const request = requests.current.inFlight;
    if (request === null) return;
    requests.current.stopped.add(request);
    requests.current.aborter?.abort();
    requests.current.inFlight = null;
    setInFlight(null);
    setPhase("loading-context");
    setPendingQuestion(null);
  };

  const accept = async (kind: "checklist" | "charter") => {
    const suggestion = kind === "checklist" ? checklistSuggestionOf(result) : charterSuggestionOf(result);
    if (!suggestion || !result) return;
    const { project, document } = latest.current;
    if (kind === "checklist") {
      const item = suggestion as ChecklistSuggestion;
      await acceptChecklistSuggestion({ projectId: project.id, documentId: document?.id ?? null, ...item });
    } else await acceptCharterSuggestion(project.id, suggestion as Record<string, unknown>);
    setResult((current) => current && { ...current, [kind === "checklist" ? "checklistSuggestion" : "charterSuggestion"]: null });
    await latest.current.onChanged();
  };

  const dismiss = () => {
    setAnswer("");
    setResult(null);
    setError(null);
    setPreflight(null);
    setPendingQuestion(null);
  };

  return { pendingQuestion, answer, result, error, phase, preflight, inFlight: inFlight !== null, accept, run, stop, dismiss };
}

interface ChecklistSuggestion {
  title: string;
  description: string;
  category: string;
}

const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

/** The answer's checklist item, when it names one. */
function checklistSuggestionOf(result: AskSuccess | null): ChecklistSuggestion | null {
  const given = result?.checklistSuggestion as Record<string, unknown> | null | undefined;
  if (!given || typeof given !== "object" || !textOf(given.title).trim()) return null;
  return { title: textOf(given.title), description: textOf(given.description), category: textOf(given.category) || "structure" };
}

/** The answer's Charter note, when it has any text. */
function charterSuggestionOf(result: AskSuccess | null): Record<string, unknown> | null {
  const given = result?.charterSuggestion as Record<string, unknown> | null | undefined;
  if (!given || typeof given !== "object") return null;
  return textOf(given.title).trim() || textOf(given.description).trim() ? given : null;
}

export function AskView({ ask }: { ask: AskState }) {
  const { t } = useLingui();
  const phaseLabels: Record<AskPhase, string> = {
    "reading-document": t`Scanning this document`,
    "updating-memory": t`Updating project memory`,
    "loading-context": t`Gathering project context`,
    "asking-model": t`Quorvel is thinking…`,
    "saving-answer": t`Saving this exchange`,
  };
  const shown = ask.inFlight || ask.result || ask.error || ask.preflight || (ask.pendingQuestion && ask.answer);
  if (!shown) return null;
  const confidence = typeof ask.result?.confidence === "string" ? ask.result.confidence : null;
  return (
    <div data-testid="ask-view" className="flex max-h-[45%] shrink-0 flex-col gap-2 overflow-y-auto border-b border-border p-3 text-[12px]">
      {ask.pendingQuestion && (
        <p className="self-end rounded-lg bg-muted px-2.5 py-1.5 whitespace-pre-wrap" data-testid="ask-question">
          {ask.pendingQuestion}
        </p>
      )}
      {ask.inFlight && (
        <div className="flex items-center gap-2 text-muted-foreground" data-testid="ask-phase">
          <WorkingDots />
          <span className="flex-1">{phaseLabels[ask.phase]}</span>
          <Button size="icon-xs" variant="outline" aria-label={t`Stop response`} title={t`Stop response`} onClick={ask.stop}>
            <SquareIcon />
          </Button>
        </div>
      )}
      {ask.answer && (
        <div data-testid="ask-answer">
          <AiResponse mode={ask.inFlight ? "streaming" : "static"}>{ask.answer}</AiResponse>
        </div>
      )}
      {ask.result && (ask.result.basis?.length > 0 || ask.result.limits?.length > 0 || confidence) && (
        <div className="flex flex-col gap-1 text-[11px] text-muted-foreground">
          {Array.isArray(ask.result.basis) && ask.result.basis.length > 0 && (
            <AskList title={t`Why Quorvel says this`} items={ask.result.basis} />
          )}
          {Array.isArray(ask.result.limits) && ask.result.limits.length > 0 && (
            <AskList title={t`What Quorvel could not verify`} items={ask.result.limits} />
          )}
          {confidence && <p>{t`${String(confidence)} confidence`}</p>}
          {(ask.result.provider || ask.result.model) && <p>{[ask.result.provider, ask.result.model].filter(Boolean).join(" · ")}</p>}
        </div>
      )}
      {ask.result && <AskSuggestions ask={ask} result={ask.result} />}
      {ask.preflight && (
        <div
          data-testid="ask-preflight"
          className="flex flex-col gap-2 rounded-lg border border-amber-300 bg-amber-50 p-2.5 dark:bg-amber-950/30"
        >
          <p>{ask.preflight.reason}</p>
          <p className="text-muted-foreground">{t`${ask.preflight.words.toLocaleString()} words · ~${ask.preflight.estimatedTokens.toLocaleString()} tokens`}</p>
          <PreflightChoices ask={ask} preflight={ask.preflight} />
        </div>
      )}
      {ask.error && (
        <div
          role="alert"
          data-testid="ask-error"
          className="rounded-lg border border-red-300 bg-red-50 p-2.5 text-red-900 dark:bg-red-950/40 dark:text-red-100"
        >
          <p className="font-semibold">{ask.error.message}</p>
          {ask.error.detail && <p>{ask.error.detail}</p>}
        </div>
      )}
      {!ask.inFlight && (
        <Button variant="ghost" size="xs" className="self-end" onClick={ask.dismiss}>
          <XIcon />
          {t`Close`}
        </Button>
      )}
    </div>
  );
}

function AskSuggestions({ ask, result }: { ask: AskState; result: AskSuccess }) {
  const { t } = useLingui();
  const [busy, setBusy] = useState(false);
  const checklist = checklistSuggestionOf(result);
  const charter = charterSuggestionOf(result);
  const take = (kind: "checklist" | "charter") => {
    setBusy(true);
    ask.accept(kind).then(
      () => setBusy(false),
      (failure: unknown) => {
        console.error("Could not add the suggestion", failure);
        setBusy(false);
      },
    );
  };
  return (
    <>
      {checklist && (
        <div data-testid="ask-checklist-suggestion" className="flex flex-col gap-1 rounded-lg border border-border p-2.5">
          <p className="text-[11px] font-semibold text-muted-foreground">{t`Suggested next step`}</p>
          <p className="font-medium">{checklist.title}</p>
          {checklist.description && <p>{checklist.description}</p>}
          <Button size="xs" className="self-start" disabled={busy} onClick={() => take("checklist")}>
            {t`Add to checklist`}
          </Button>
        </div>
      )}
      {charter && (
        <div data-testid="ask-charter-suggestion" className="flex flex-col gap-1 rounded-lg border border-border p-2.5">
          <p className="text-[11px] font-semibold text-muted-foreground">{t`Charter note`}</p>
          <p className="font-medium">{textOf(charter.title)}</p>
          {textOf(charter.description) && <p>{textOf(charter.description)}</p>}
          <Button size="xs" className="self-start" disabled={busy} onClick={() => take("charter")}>
            {t`Add to Charter`}
          </Button>
        </div>
      )}
    </>
  );
}

function PreflightChoices({ ask, preflight }: { ask: AskState; preflight: AskPreflight }) {
  const texts = broaderReadTexts[preflight.language === "it" ? "it" : "en"];
  const proceed = () =>
    ask.run(preflight.question, {
      review: true,
      skipPreflight: true,
      language: preflight.language,
      displayText: preflight.displayQuestion,
    });
  return (
    <div className="flex gap-2">
      <Button size="xs" onClick={proceed}>
        {texts.proceed}
      </Button>
      <Button size="xs" variant="outline" onClick={ask.dismiss}>
        {texts.cancel}
      </Button>
    </div>
  );
}

function AskList({ title, items }: { title: string; items: unknown[] }) {
  return (
    <div>
      <p className="font-semibold">{title}</p>
      <ul className="list-disc pl-4">
        {items.map((item, i) => (
          <li key={i}>{String(item)}</li>
        ))}
      </ul>
    </div>
  );
}
