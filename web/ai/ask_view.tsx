// The ask path in the panel: its state (one request in flight, later ones superseding earlier
// ones, a stopped one reporting nothing) and the card above the chat that shows the question,
// the phase, the answer as it grows, what it rests on, and any failure in plain words. The
// answer also lands in the project's reader thread, which the next ask continues; what it
// suggests stays on that stored message until it is taken or dismissed, so the list of
// suggestions waiting is read from the reader threads, not from this panel's memory.
import { useLingui } from "@lingui/react/macro";
import { ChevronDownIcon, ChevronRightIcon, SquareIcon, XIcon } from "lucide-react";
import { startTransition, useRef, useState } from "react";
import type { ReaderThread } from "@/api/model";
import {
  acceptCharterSuggestion,
  acceptChecklistSuggestion,
  acceptSourceSuggestion,
  dismissMessageSuggestion,
  runResearch,
} from "@/api/routes";
import { Button } from "@/shell/ui/button";
import { AiResponse } from "./ai_response";
import { askFailure, planAsk, type AskOptions, type AskPreflight } from "./ask_model";
import { askStream, type AskError, type AskPhase, type AskSuccess } from "./ask_stream";
import { ResearchRequestView, WorkingDots, type ResearchSearchState } from "./chat_cards";
import { broaderReadTexts, type DraftPrompt } from "./quorvel_chat";
import {
  answerMessageId,
  charterSuggestionFrom,
  checklistSuggestionFrom,
  researchKey,
  researchRequestFrom,
  searchForAsk,
  storedSuggestions,
  type ResearchRequest,
  type ResearchResult,
  type StoredSuggestion,
  type SuggestionKind,
} from "./research_model";
import { chosenModel, keyIsSet, useAiSettingsStore } from "./settings_store";

interface AskInputs {
  project: { id: string; readerThreads: ReaderThread[] };
  document: { id: string; contentText?: string | null } | null;
  selectedText: string;
  handedOver: DraftPrompt | null;
  onChanged: () => void | Promise<void>;
}

/** Where a suggestion comes from: the answer on screen, or a message stored in a reader thread. */
export type SuggestionOrigin = { from: "answer" } | { from: "stored"; messageId: string; documentId: string | null };

export interface ResearchHeld extends ResearchSearchState {
  saving: boolean;
}

export interface AskState {
  pendingQuestion: string | null;
  answer: string;
  result: AskSuccess | null;
  error: AskError | null;
  phase: AskPhase;
  preflight: AskPreflight | null;
  inFlight: boolean;
  /** The stored message holding the answer on screen, once the project shows it. */
  answerMessage: string | null;
  /** Search results and errors by research request (question and query). */
  research: Record<string, ResearchHeld>;
  /** Adds a checklist item or Charter note to the project, then clears the suggestion. */
  accept: (kind: "checklist" | "charter", origin: SuggestionOrigin) => Promise<void>;
  /** Clears a suggestion without taking it; a stored one is cleared on the service. */
  dismissSuggestion: (kind: SuggestionKind, origin: SuggestionOrigin) => Promise<void>;
  searchResearch: (request: ResearchRequest) => Promise<void>;
  saveSource: (request: ResearchRequest, result: ResearchResult, origin: SuggestionOrigin) => Promise<void>;
  /** Starts an ask; false when nothing was sent (blank text, or refused with an error shown). */
  run: (text: string, options: AskOptions) => boolean;
  stop: () => void;
  dismiss: () => void;
}

export function useAsk(inputs: AskInputs): AskState {
  const { t } = useLingui();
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

  const answerMessage = result ? answerMessageId(inputs.project.readerThreads, result.threadId, result.answer) : null;
  const answerMessageNow = useRef(answerMessage);
  answerMessageNow.current = answerMessage;

  const suggestionMember = { checklist: "checklistSuggestion", charter: "charterSuggestion", research: "researchRequest" } as const;

  // Taking or dismissing a suggestion clears it where it lives: on the answer on screen (and on
  // the message that stores that answer), or on a stored message alone.
  const clear = async (kind: SuggestionKind, origin: SuggestionOrigin) => {
    const messageId = origin.from === "stored" ? origin.messageId : answerMessageNow.current;
    if (origin.from === "answer") setResult((current) => current && { ...current, [suggestionMember[kind]]: null });
    if (messageId) await dismissMessageSuggestion({ messageId, kind });
  };

  const accept = async (kind: "checklist" | "charter", origin: SuggestionOrigin) => {
    const given =
      origin.from === "answer" ? result?.[suggestionMember[kind]] : storedOf(latest.current.project.readerThreads, origin, kind);
    const { project, document } = latest.current;
    if (kind === "checklist") {
      const item = checklistSuggestionFrom(given);
      if (!item) return;
      const documentId = (origin.from === "stored" ? origin.documentId : null) ?? document?.id ?? null;
      await acceptChecklistSuggestion({ projectId: project.id, documentId, ...item });
    } else {
      const note = charterSuggestionFrom(given);
      if (!note) return;
      await acceptCharterSuggestion(project.id, note);
    }
    // Taken is taken: a suggestion that could not be cleared afterwards shows again, but the
    // item is in the project and the card must not say otherwise.
    await clear(kind, origin).catch((failure: unknown) => console.error("Could not clear the suggestion", failure));
    await latest.current.onChanged();
  };

  const dismissSuggestion = async (kind: SuggestionKind, origin: SuggestionOrigin) => {
    await clear(kind, origin);
    if (origin.from === "stored" || answerMessageNow.current) await latest.current.onChanged();
  };

  const [research, setResearch] = useState<Record<string, ResearchHeld>>({});
  const hold = (request: ResearchRequest, change: Partial<ResearchHeld>) =>
    setResearch((held) => {
      const key = researchKey(request);
      const before = held[key] ?? { results: [], error: null, searching: false, saving: false };
      return { ...held, [key]: { ...before, ...change } };
    });

  const searchResearch = async (request: ResearchRequest) => {
    hold(request, { searching: true, error: null });
    const settings = useAiSettingsStore.getState();
    try {
      const outcome = await searchForAsk({
        activeResearchProvider: settings.activeResearchProvider,
        config: settings.getActiveResearchConfig(),
        run: (config) => runResearch({ projectId: latest.current.project.id, config, request }),
      });
      hold(request, outcome.ok ? { results: outcome.results, searching: false } : { error: outcome.error, searching: false });
    } catch (failure) {
      console.error("The research search failed", failure);
      hold(request, { error: t`The research search failed.`, searching: false });
    }
  };

  const saveSource = async (request: ResearchRequest, found: ResearchResult, origin: SuggestionOrigin) => {
    hold(request, { saving: true, error: null });
    const { project, document } = latest.current;
    const documentId = (origin.from === "stored" ? origin.documentId : null) ?? document?.id ?? null;
    try {
      await acceptSourceSuggestion({ projectId: project.id, documentId, request, result: found });
    } catch (failure) {
      console.error("Could not save this source", failure);
      hold(request, { error: t`Could not save this source.`, saving: false });
      return;
    }
    setResearch((held) => {
      const { [researchKey(request)]: _saved, ...rest } = held;
      return rest;
    });
    await clear("research", origin).catch((failure: unknown) => console.error("Could not clear the source check", failure));
    await latest.current.onChanged();
  };

  const dismiss = () => {
    setAnswer("");
    setResult(null);
    setError(null);
    setPreflight(null);
    setPendingQuestion(null);
  };

  return {
    pendingQuestion,
    answer,
    result,
    error,
    phase,
    preflight,
    inFlight: inFlight !== null,
    answerMessage,
    research,
    accept,
    dismissSuggestion,
    searchResearch,
    saveSource,
    run,
    stop,
    dismiss,
  };
}

/** The suggestion of one kind that a stored message still holds. */
function storedOf(threads: ReaderThread[], origin: SuggestionOrigin, kind: "checklist" | "charter"): unknown {
  if (origin.from !== "stored") return null;
  for (const thread of threads) {
    const message = (Array.isArray(thread.messages) ? thread.messages : []).find((candidate) => candidate?.id === origin.messageId);
    if (message) return kind === "checklist" ? message.checklistSuggestion : message.charterSuggestion;
  }
  return null;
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
  const checklist = checklistSuggestionFrom(result.checklistSuggestion);
  const charter = charterSuggestionFrom(result.charterSuggestion);
  const research = researchRequestFrom(result.researchRequest);
  const origin: SuggestionOrigin = { from: "answer" };
  return (
    <>
      {checklist && (
        <SuggestionCard ask={ask} kind="checklist" origin={origin} title={checklist.title} description={checklist.description} />
      )}
      {charter && (
        <SuggestionCard ask={ask} kind="charter" origin={origin} title={textOf(charter.title)} description={textOf(charter.description)} />
      )}
      {research && <SourceCheck ask={ask} request={research} origin={origin} />}
    </>
  );
}

const textOf = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

function SuggestionCard(props: {
  ask: AskState;
  kind: "checklist" | "charter";
  origin: SuggestionOrigin;
  title: string;
  description: string;
}) {
  const { t } = useLingui();
  const { ask, kind, origin } = props;
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const act = (action: () => Promise<void>, failure: string) => {
    setBusy(true);
    setFailed(null);
    action().then(
      () => setBusy(false),
      (error: unknown) => {
        console.error(failure, error);
        setFailed(failure);
        setBusy(false);
      },
    );
  };
  return (
    <div data-testid={`ask-${kind}-suggestion`} className="flex flex-col gap-1 rounded-lg border border-border p-2.5">
      <p className="text-[11px] font-semibold text-muted-foreground">{kind === "checklist" ? t`Suggested next step` : t`Charter note`}</p>
      <p className="font-medium">{props.title}</p>
      {props.description && <p>{props.description}</p>}
      {failed && (
        <p role="alert" className="text-red-700 dark:text-red-300">
          {failed}
        </p>
      )}
      <div className="flex gap-2">
        <Button size="xs" disabled={busy} onClick={() => act(() => ask.accept(kind, origin), t`Could not add this suggestion.`)}>
          {kind === "checklist" ? t`Add to checklist` : t`Add to Charter`}
        </Button>
        <Button
          size="xs"
          variant="outline"
          disabled={busy}
          onClick={() => act(() => ask.dismissSuggestion(kind, origin), t`Could not dismiss this suggestion.`)}
        >
          {t`Dismiss`}
        </Button>
      </div>
    </div>
  );
}

const noSearchYet: ResearchHeld = { results: [], error: null, searching: false, saving: false };

function SourceCheck({ ask, request, origin }: { ask: AskState; request: ResearchRequest; origin: SuggestionOrigin }) {
  const { t } = useLingui();
  const [discarding, setDiscarding] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const held = ask.research[researchKey(request)] ?? noSearchYet;
  const discard = () => {
    setDiscarding(true);
    setFailed(null);
    ask.dismissSuggestion("research", origin).then(
      () => setDiscarding(false),
      (error: unknown) => {
        console.error("Could not dismiss this suggestion", error);
        setFailed(t`Could not dismiss this suggestion.`);
        setDiscarding(false);
      },
    );
  };
  return (
    <div data-testid="ask-research-suggestion" className="rounded-lg border border-violet-200 p-2.5">
      <ResearchRequestView
        request={request}
        state={{ ...held, error: failed ?? held.error }}
        saved={[]}
        pending={held.saving || discarding}
        onSearch={() => void ask.searchResearch(request)}
        onDiscard={discard}
        onSave={(result) => void ask.saveSource(request, result, origin)}
      />
    </div>
  );
}

/**
 * What earlier answers suggested and nobody has taken or dismissed yet, folded to one line
 * until the writer opens it, so that it never pushes the conversation out of the panel.
 */
export function StoredSuggestions({ ask, threads }: { ask: AskState; threads: ReaderThread[] }) {
  const { t } = useLingui();
  const [open, setOpen] = useState(false);
  const waiting = storedSuggestions(threads, ask.answerMessage);
  if (waiting.length === 0) return null;
  const count = waiting.length;
  return (
    <div data-testid="stored-suggestions" className="flex max-h-[40%] shrink-0 flex-col border-b border-border text-[12px]">
      <button
        type="button"
        aria-expanded={open}
        className="flex shrink-0 items-center gap-1.5 px-3 py-2 text-left font-medium hover:bg-muted/60"
        onClick={() => setOpen(!open)}
      >
        {open ? <ChevronDownIcon className="size-3.5" /> : <ChevronRightIcon className="size-3.5" />}
        {t`Suggestions to review (${count})`}
      </button>
      {open && (
        <div className="flex min-h-0 flex-col gap-2 overflow-y-auto px-3 pb-3">
          {waiting.map((suggestion) => (
            <StoredSuggestionCard key={`${suggestion.messageId}:${suggestion.kind}`} ask={ask} suggestion={suggestion} />
          ))}
        </div>
      )}
    </div>
  );
}

function StoredSuggestionCard({ ask, suggestion }: { ask: AskState; suggestion: StoredSuggestion }) {
  const origin: SuggestionOrigin = { from: "stored", messageId: suggestion.messageId, documentId: suggestion.documentId };
  switch (suggestion.kind) {
    case "checklist":
      return (
        <SuggestionCard
          ask={ask}
          kind="checklist"
          origin={origin}
          title={suggestion.checklist.title}
          description={suggestion.checklist.description}
        />
      );
    case "charter":
      return (
        <SuggestionCard
          ask={ask}
          kind="charter"
          origin={origin}
          title={textOf(suggestion.charter.title)}
          description={textOf(suggestion.charter.description)}
        />
      );
    case "research":
      return <SourceCheck ask={ask} request={suggestion.research} origin={origin} />;
  }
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
