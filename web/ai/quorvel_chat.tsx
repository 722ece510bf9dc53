// The conversation with the assistant about the open project: one thread at a time, sent to
// the service's chat stream and rendered as it arrives. The chat state, the transport and the
// stream reader are the AI SDK's; this module says what each request carries, when a turn is
// retried or reloaded, and what the composer offers.
//
// Stopping a turn aborts the fetch. In the desktop app that fetch goes through the fetch proxy
// to the host's HTTP client, whose abort cancels the transfer, so the service sees the
// connection close and stops generating (and billing) instead of finishing unseen.
import { useChat } from "@ai-sdk/react";
import { useLingui } from "@lingui/react/macro";
import { DefaultChatTransport, lastAssistantMessageIsCompleteWithApprovalResponses } from "ai";
import { ArrowDownIcon, ArrowUpIcon, SquareIcon, XIcon } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type MutableRefObject } from "react";
import { StickToBottom, useStickToBottomContext } from "use-stick-to-bottom";
import { acceptChecklistSuggestion, acceptDocumentSuggestion, acceptSourceSuggestion, branchAiThread, runResearch } from "@/api/routes";
import type { ChecklistCategory } from "@/cards/story_vocabulary";
import { Button } from "@/shell/ui/button";
import { Select, SelectContent, SelectItem, SelectTrigger } from "@/shell/ui/select";
import { AiResponseWarmup } from "./ai_response";
import {
  ChatErrorDetails,
  PendingReplyIndicator,
  type DocumentSuggestion,
  type ResearchOutcome,
  type ResearchRequest,
  type ResearchResult,
} from "./chat_cards";
import { ChatMessageView } from "./chat_message_view";
import {
  buildChatRequestBody,
  formatCostEstimate,
  isEmptyReply,
  nonBlank,
  originalRequestOf,
  pendingStatus,
  waitsForUser,
  type ChatCallFields,
  type ChatDefaults,
  type ChatMessage,
  type ConfirmationChoice,
} from "./chat_model";
import { fetchChatThread, fetchReadEstimate, type ReadEstimate } from "./chat_service";
import { NeedsAiKeyCard } from "./needs_ai_key_card";
import { ModelPicker, ReasoningSelect, ResearchPicker } from "./pickers";
import { chosenModel, keyIsSet, offersReasoningEffort, useAiSettingsStore } from "./settings_store";

/** A prompt handed over by the panel: a question to edit, or a Scan to run. */
export interface DraftPrompt {
  key: number | string;
  text: string;
  displayText?: string | null;
  selectedText?: string | null;
  autoSend?: boolean;
  reviewWithMemory?: boolean;
  language?: string | null;
}

export interface ChatThreadControls {
  openThread(threadId: string, messageId?: string): void;
  startNewChat(): void;
  handleThreadDeleted(threadId: string): void;
}

export interface QuorvelChatProps {
  project: { id: string; language: string };
  document: { id: string } | null;
  draftPrompt?: DraftPrompt | null;
  mobile?: boolean;
  onChanged: () => void | Promise<void>;
  onDraftPromptConsumed?: () => void;
  onOpenAISettings: () => void;
  controlsRef?: MutableRefObject<ChatThreadControls | null>;
}

interface CurrentThread {
  threadId: string | null;
  title: string;
  messages: ChatMessage[];
}

type SendOutcome = "sent" | "blocked" | "consent";

const highlightMs = 2_200;

export function QuorvelChat(props: QuorvelChatProps) {
  const { t } = useLingui();
  const { project, document } = props;
  const settings = useAiSettingsStore();
  const hasKey = keyIsSet(settings.keys[settings.activeProvider]);

  const [input, setInput] = useState("");
  const [chip, setChip] = useState("");
  const [thread, setThread] = useState<CurrentThread | null>(null);
  const [generation, setGeneration] = useState(0);
  const [newConversation, setNewConversation] = useState(false);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [statusText, setStatusText] = useState<string | null>(null);
  const [consent, setConsent] = useState<{ prompt: DraftPrompt; estimate: ReadEstimate } | null>(null);
  const [scrollTarget, setScrollTarget] = useState<string | null>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const [branchingFrom, setBranchingFrom] = useState<string | null>(null);
  const retries = useRef(0);
  const composer = useRef<HTMLTextAreaElement>(null);

  // The chat's defaults, read by the transport when a request goes out, so every request
  // carries what the chat shows at that moment.
  const defaults: ChatDefaults = {
    projectId: project.id,
    documentId: document?.id ?? null,
    threadId: thread?.threadId ?? null,
    newThread: newConversation && !thread?.threadId,
    selectedText: null,
    config: settings.getActiveConfig(),
    researchConfig: settings.getActiveResearchConfig(),
    language: project.language,
    useQuorvelRouter: settings.useQuorvelRouter,
  };
  const defaultsRef = useRef(defaults);
  defaultsRef.current = defaults;

  const [transport] = useState(
    () =>
      new DefaultChatTransport<ChatMessage>({
        api: "/api/v1/quorvel/basic-chat",
        // The page's fetch at the time of the request: in the desktop app, the fetch proxy.
        fetch: (request, init) => window.fetch(request, init),
        prepareSendMessagesRequest: ({ messages, body }) => ({ body: buildChatRequestBody(messages, defaultsRef.current, body) }),
      }),
  );

  const onFinishRef = useRef<(message: ChatMessage, cutShort: boolean) => void>(() => undefined);
  const chat = useChat<ChatMessage>({
    id: `quorvel-chat:${project.id}:${generation}`,
    messages: thread?.messages ?? [],
    transport,
    experimental_throttle: 40,
    sendAutomaticallyWhen: lastAssistantMessageIsCompleteWithApprovalResponses,
    onData: (part) => {
      const data = part.data as { text?: unknown } | undefined;
      if (part.type === "data-status" && typeof data?.text === "string" && data.text.trim() !== "") setStatusText(data.text);
    },
    onFinish: ({ message, isAbort, isError, isDisconnect }) => onFinishRef.current(message, isAbort || isError || isDisconnect),
  });
  const { messages, status, setMessages } = chat;
  // The hook hands a new setter with every fresh chat; loads use the current one without
  // becoming new loads themselves.
  const setMessagesRef = useRef(setMessages);
  setMessagesRef.current = setMessages;
  const running = status === "submitted" || status === "streaming";

  // ---------------------------------------------------------------------------------------
  // Threads

  const loadThread = useCallback(
    async (threadId: string | null, { quiet = false, signal }: { quiet?: boolean; signal?: AbortSignal } = {}) => {
      if (!quiet) {
        setLoading(true);
        setLoadError(null);
        setThread(null);
      }
      try {
        const loaded = await fetchChatThread(project.id, threadId, signal);
        if (loaded.threadId) setNewConversation(false);
        if (quiet) {
          setThread((current) =>
            current
              ? { ...current, threadId: loaded.threadId, title: loaded.title ?? "Quorvel chat" }
              : { threadId: loaded.threadId, title: loaded.title ?? "Quorvel chat", messages: loaded.messages },
          );
        } else {
          setThread({ threadId: loaded.threadId, title: loaded.title ?? "Quorvel chat", messages: loaded.messages });
          setMessagesRef.current(loaded.messages);
        }
      } catch (error) {
        if (signal?.aborted) return;
        if (!quiet) setLoadError(error instanceof Error && error.message ? error.message : "Could not load Quorvel chat.");
      }
      if (!quiet && !signal?.aborted) setLoading(false);
    },
    [project.id],
  );

  useEffect(() => {
    const aborter = new AbortController();
    const timer = setTimeout(() => void loadThread(null, { signal: aborter.signal }), 0);
    composer.current?.focus();
    return () => {
      clearTimeout(timer);
      aborter.abort();
    };
  }, [loadThread]);

  const startNewChat = () => {
    if (newConversation && !thread?.threadId) return;
    void chat.stop();
    setNewConversation(true);
    setConsent(null);
    setLoadError(null);
    setStatusText(null);
    setThread({ threadId: null, title: "New conversation", messages: [] });
    setGeneration((g) => g + 1);
  };

  const openThread = (threadId: string, messageId?: string) => {
    void chat.stop();
    setNewConversation(false);
    setConsent(null);
    setLoadError(null);
    setStatusText(null);
    setThread(null);
    setGeneration((g) => g + 1);
    setScrollTarget(messageId ?? null);
    void loadThread(threadId);
  };

  const controls: ChatThreadControls = {
    openThread,
    startNewChat,
    handleThreadDeleted: (threadId) => {
      if (thread?.threadId === threadId) startNewChat();
    },
  };
  const controlsNow = useRef(controls);
  controlsNow.current = controls;
  useEffect(() => {
    const target = props.controlsRef;
    if (!target) return;
    target.current = {
      openThread: (...args) => controlsNow.current.openThread(...args),
      startNewChat: () => controlsNow.current.startNewChat(),
      handleThreadDeleted: (id) => controlsNow.current.handleThreadDeleted(id),
    };
    return () => {
      target.current = null;
    };
  }, [props.controlsRef]);

  useEffect(() => {
    if (!scrollTarget || !messages.some((m) => m.id === scrollTarget)) return;
    const frame = requestAnimationFrame(() => {
      window.document.getElementById(`chat-msg-${scrollTarget}`)?.scrollIntoView({ block: "center", behavior: "smooth" });
      setHighlighted(scrollTarget);
      setScrollTarget(null);
    });
    return () => cancelAnimationFrame(frame);
  }, [scrollTarget, messages]);
  useEffect(() => {
    if (!highlighted) return;
    const timer = setTimeout(() => setHighlighted(null), highlightMs);
    return () => clearTimeout(timer);
  }, [highlighted]);

  // ---------------------------------------------------------------------------------------
  // Turns

  onFinishRef.current = (message, cutShort) => {
    setStatusText(null);
    if (waitsForUser(message)) return;
    if (isEmptyReply(message) && !cutShort && retries.current < 1) {
      retries.current++;
      setTimeout(() => void chat.regenerate({ body: { retryVariation: true } satisfies ChatCallFields }), 0);
      return;
    }
    retries.current = 0;
    void props.onChanged();
    void loadThread(null, { quiet: true });
  };

  const submitChatMessage = (
    options: { prompt?: DraftPrompt; text?: string; confirmedContext?: ChatCallFields["confirmedContext"] } = {},
  ): SendOutcome => {
    const { prompt } = options;
    const given = (options.text ?? input).trim();
    const scan = prompt?.reviewWithMemory === true;
    const messageText = scan ? prompt.displayText?.trim() || prompt.text.trim() || "Scan this document..." : given;
    if (!messageText || running || loading) return "blocked";
    chat.clearError();
    setInput("");
    setStatusText(null);
    const call: ChatCallFields = {
      selectedText: nonBlank(prompt?.selectedText) ?? nonBlank(chip),
      language: prompt?.language || project.language,
      boundedTurn: settings.boundedTurns,
      confirmedContext: options.confirmedContext ?? null,
      scan: scan ? { documentId: document?.id ?? null, prompt: nonBlank(prompt.text) } : null,
    };
    void chat.sendMessage({ text: messageText }, { body: call });
    return "sent";
  };

  // The estimate is awaited, so the send after it must see the chat as it is then, not as it
  // was when the Scan began.
  const submitNow = useRef(submitChatMessage);
  submitNow.current = submitChatMessage;
  const busyNow = useRef({ loading, running });
  busyNow.current = { loading, running };

  const launchScan = async (prompt: DraftPrompt, documentId: string): Promise<SendOutcome> => {
    const config = settings.getActiveConfig();
    const estimate = await fetchReadEstimate(documentId, config ? chosenModel(settings, config.provider) : "");
    if (estimate && !estimate.scanCached && estimate.needsConsent) {
      setConsent({ prompt, estimate });
      return "consent";
    }
    return submitNow.current({ prompt });
  };

  // A hand-off is taken once per key: the ref guards a re-render between the timer and the launch.
  const takenKeys = useRef(new Set<number | string>());
  const { draftPrompt, onDraftPromptConsumed } = props;
  const launchRef = useRef(launchScan);
  launchRef.current = launchScan;
  useEffect(() => {
    if (!draftPrompt || takenKeys.current.has(draftPrompt.key)) return;
    if (draftPrompt.autoSend && draftPrompt.reviewWithMemory) {
      if (!document) return;
      const timer = setTimeout(() => {
        // While the thread loads or a turn runs the Scan waits; a change of either runs this again.
        if (takenKeys.current.has(draftPrompt.key) || busyNow.current.loading || busyNow.current.running) return;
        takenKeys.current.add(draftPrompt.key);
        void launchRef.current(draftPrompt, document.id).then((outcome) => {
          if (outcome === "blocked") takenKeys.current.delete(draftPrompt.key);
          else onDraftPromptConsumed?.();
        });
      }, 0);
      return () => clearTimeout(timer);
    }
    if (!draftPrompt.autoSend && !draftPrompt.reviewWithMemory) {
      const timer = setTimeout(() => {
        if (takenKeys.current.has(draftPrompt.key)) return;
        takenKeys.current.add(draftPrompt.key);
        setInput(draftPrompt.text);
        if (nonBlank(draftPrompt.selectedText)) setChip(draftPrompt.selectedText!);
        onDraftPromptConsumed?.();
      }, 0);
      return () => clearTimeout(timer);
    }
  }, [draftPrompt, document, loading, running, onDraftPromptConsumed]);

  const confirm = (messageIndex: number, choice: ConfirmationChoice) => {
    const originalRequest = originalRequestOf(messages, messageIndex);
    setMessages(messages.map((m, i) => (i === messageIndex ? { ...m, metadata: { ...m.metadata, confirmationChoice: choice.label } } : m)));
    submitChatMessage({ text: choice.value, confirmedContext: { scope: choice.scope, originalRequest } });
  };

  const branch = async (messageId: string) => {
    if (!thread?.threadId || branchingFrom) return;
    setBranchingFrom(messageId);
    try {
      const branched = await branchAiThread({ threadId: thread.threadId, uptoMessageId: messageId });
      if (branched) {
        await props.onChanged();
        openThread(branched.threadId);
      }
    } catch {
      // The conversation stays as it was.
    } finally {
      setBranchingFrom(null);
    }
  };

  const research = async (request: ResearchRequest): Promise<ResearchOutcome> => {
    const config = settings.getActiveResearchConfig();
    if (!config) return { ok: false, error: "Configure a research provider and its API key in AI Settings before searching." };
    const outcome = (await runResearch({ projectId: project.id, config, request })) as unknown as
      { ok: true; results: ResearchResult[] } | { ok: false; error?: { message?: string } };
    return outcome.ok
      ? { ok: true, results: outcome.results }
      : { ok: false, error: outcome.error?.message ?? "The research search failed." };
  };

  const scanFromOffer = () => {
    if (!document || running || loading) return;
    const prompt: DraftPrompt = {
      key: Date.now(),
      text: "Scan this document",
      displayText: "Scan this document...",
      reviewWithMemory: true,
      language: project.language,
    };
    void launchScan(prompt, document.id);
  };

  const status_ = pendingStatus(running, messages, statusText);
  const canSend = hasKey && !loading && input.trim() !== "";
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (canSend && !running) submitChatMessage();
  };

  return (
    <section data-testid="quorvel-chat" className="flex h-full min-h-0 flex-col">
      <AiResponseWarmup />
      <StickToBottom className="relative min-h-0 flex-1 overflow-hidden" resize="smooth" initial="smooth" role="log">
        <StickToBottom.Content className="flex flex-col gap-2 p-3">
          {messages.length === 0 &&
            (loading ? (
              <div aria-label={t`Loading this conversation`} className="flex flex-col gap-2">
                {[60, 80, 45, 70, 55, 30].map((width, i) => (
                  <div key={i} className="h-3 animate-pulse rounded bg-muted" style={{ width: `${width}%` }} />
                ))}
              </div>
            ) : (
              <p className="rounded-lg border border-dashed border-border p-3 text-[12px] text-muted-foreground">
                {t`Ask Quorvel a direct question. This lightweight chat does not scan the whole project yet, so it should answer quickly and stream cleanly.`}
              </p>
            ))}
          {loadError && (
            <div
              role="alert"
              className="rounded-lg border border-red-300 bg-red-50 p-3 text-[12px] text-red-900 dark:bg-red-950/40 dark:text-red-100"
            >
              <p className="font-semibold">{t`Could not load this conversation.`}</p>
              <p>{loadError}</p>
            </div>
          )}
          {messages.map((message, i) => (
            <ChatMessageView
              key={message.id}
              message={message}
              nextMessage={messages[i + 1]}
              streaming={status === "streaming" && i === messages.length - 1}
              running={running}
              pendingStatus={status_}
              highlighted={highlighted === message.id}
              branching={branchingFrom === message.id}
              onBranch={thread?.threadId ? () => void branch(message.id) : undefined}
              onLaunchScan={scanFromOffer}
              onRunResearch={research}
              onSaveResearchResult={async (request, result) => {
                await acceptSourceSuggestion({ projectId: project.id, documentId: document?.id ?? null, request, result });
                await props.onChanged();
              }}
              onCreateDocument={async (suggestion: DocumentSuggestion) => {
                await acceptDocumentSuggestion({ projectId: project.id, ...suggestion });
                await props.onChanged();
              }}
              onConfirm={(choice) => confirm(i, choice)}
              onApprovalResponse={(id, approved) => void chat.addToolApprovalResponse({ id, approved })}
              onAddChecklistItem={async (title: string, description: string, category: ChecklistCategory) => {
                await acceptChecklistSuggestion({ projectId: project.id, documentId: document?.id ?? null, title, description, category });
                await props.onChanged();
              }}
            />
          ))}
          {status === "submitted" && <PendingReplyIndicator label={status_} />}
          {consent && (
            <ScanConsentCard
              estimate={consent.estimate}
              language={consent.prompt.language || project.language}
              running={running}
              onProceed={() => {
                const { prompt } = consent;
                setConsent(null);
                submitChatMessage({ prompt });
              }}
              onCancel={() => setConsent(null)}
            />
          )}
          {chat.error && (
            <div
              role="alert"
              data-testid="chat-error"
              className="rounded-lg border border-red-300 bg-red-50 p-3 text-red-900 dark:bg-red-950/40 dark:text-red-100"
            >
              <p className="text-[12px] font-semibold">{t`Quorvel could not answer.`}</p>
              <ChatErrorDetails message={chat.error.message} />
            </div>
          )}
        </StickToBottom.Content>
        <ScrollToBottomButton />
        <ScrollerWarmup quiet={messages.length === 0 && !running} />
        <FollowSentQuestion questions={messages.filter((message) => message.role === "user").length} />
      </StickToBottom>

      <div className="flex flex-col gap-2 border-t border-border p-2">
        {nonBlank(chip) && (
          <div data-testid="selected-text-chip" className="flex items-start gap-2 rounded-md bg-muted p-2 text-[11px]">
            <div className="min-w-0 flex-1">
              <p className="font-semibold">{t`Selected text included`}</p>
              <p className="truncate">{chip.trim().length > 180 ? `${chip.trim().slice(0, 180)}...` : chip.trim()}</p>
              <p className="text-muted-foreground">{t`${chip.length.toLocaleString()} chars`}</p>
            </div>
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={t`Remove selected text from this question`}
              title={t`Remove selected text from this question`}
              onClick={() => setChip("")}
            >
              <XIcon />
            </Button>
          </div>
        )}
        {!hasKey && !loading && <NeedsAiKeyCard onOpenAISettings={props.onOpenAISettings} />}
        <div className="flex items-end gap-2">
          <textarea
            ref={composer}
            rows={props.mobile ? 2 : 3}
            value={input}
            onChange={(event) => setInput(event.target.value)}
            onKeyDown={onKeyDown}
            aria-label={t`Write to Quorvel...`}
            placeholder={loading ? t`Loading Quorvel...` : hasKey ? t`Write to Quorvel...` : t`Add an AI key to start...`}
            className="min-h-0 flex-1 resize-none rounded-md border border-input bg-transparent px-2 py-1.5 text-[13px] outline-none focus-visible:ring-2 focus-visible:ring-ring/50"
          />
          {running ? (
            <Button size="icon-sm" aria-label={t`Stop response`} title={t`Stop response`} onClick={() => void chat.stop()}>
              <SquareIcon />
            </Button>
          ) : (
            <Button
              size="icon-sm"
              aria-label={t`Send message`}
              title={t`Send message`}
              disabled={!canSend}
              onClick={() => submitChatMessage()}
            >
              <ArrowUpIcon />
            </Button>
          )}
        </div>
        <ComposerChoices mobile={props.mobile} />
      </div>
    </section>
  );
}

// The selects read the settings themselves; kept apart, they are not drawn again with every
// piece of a streaming answer.
const ComposerChoices = memo(function ComposerChoices({ mobile }: { mobile?: boolean }) {
  return (
    <div className={mobile ? "hidden items-center gap-1 sm:flex" : "flex items-center gap-1"}>
      <ModelPicker />
      <span aria-hidden>·</span>
      <SpendSelect />
      <ReasoningChoice />
      <ResearchPicker className="ml-auto" />
    </div>
  );
});

/** The reasoning select, with its separator, only where the active model takes an effort. */
function ReasoningChoice() {
  const offered = useAiSettingsStore(offersReasoningEffort);
  if (!offered) return null;
  return (
    <>
      <span aria-hidden>·</span>
      <ReasoningSelect />
    </>
  );
}

function SpendSelect() {
  const { t } = useLingui();
  const bounded = useAiSettingsStore((s) => s.boundedTurns);
  const setBounded = useAiSettingsStore((s) => s.setBoundedTurns);
  return (
    <Select value={bounded ? "low" : "normal"} onValueChange={(value) => setBounded(value === "low")}>
      <SelectTrigger
        size="sm"
        className="h-7 w-auto gap-1 border-0 bg-transparent px-2 text-[11px] font-medium shadow-none"
        data-testid="spend-select"
      >
        <span>{bounded ? "$" : "$$"}</span>
      </SelectTrigger>
      <SelectContent>
        <SelectItem value="normal">{`$$ · ${t`Normal spend`}`}</SelectItem>
        <SelectItem value="low">{`$ · ${t`Low spend`}`}</SelectItem>
      </SelectContent>
    </Select>
  );
}

// Once one scroller of the page has overflowed and scrolled, WebKit has built what every later one
// needs.
let scrollerWarmed = false;

/**
 * Lets the message list overflow once and scroll by a pixel, for three frames, while the page is
 * idle. The first time a scroller of the page overflows, and again the first time it scrolls,
 * WebKitGTK builds its scrolling layers; when that came with the first long answer the window
 * drew nothing for up to a second and a half as the answer grew. The spacer is empty and lies
 * below the content, which keeps its size and moves by that pixel for one frame. Only an empty,
 * quiet list gets it, so the stall it costs never falls inside an answer.
 */
function ScrollerWarmup({ quiet }: { quiet: boolean }) {
  const { scrollRef, state } = useStickToBottomContext();
  const quietNow = useRef(quiet);
  quietNow.current = quiet;
  useEffect(() => {
    let frame = 0;
    let spacer: HTMLDivElement | null = null;
    if (scrollerWarmed) return;
    const overflowOnce = () => {
      const scroller = scrollRef.current;
      if (!scroller || !quietNow.current) return;
      scrollerWarmed = true;
      if (scroller.scrollHeight > scroller.clientHeight) return;
      spacer = document.createElement("div");
      spacer.setAttribute("aria-hidden", "true");
      spacer.style.height = `${scroller.clientHeight + 1}px`;
      scroller.append(spacer);
      // The list's own scrolling setter, so the follower does not read these scrolls as the
      // writer's and let go of the bottom.
      frame = requestAnimationFrame(() => {
        state.scrollTop = 1;
        frame = requestAnimationFrame(() => {
          state.scrollTop = 0;
          frame = requestAnimationFrame(() => spacer?.remove());
        });
      });
    };
    const idle = typeof requestIdleCallback === "function";
    const handle = idle ? requestIdleCallback(overflowOnce, { timeout: 2_000 }) : window.setTimeout(overflowOnce, 200);
    return () => {
      if (idle) cancelIdleCallback(handle);
      else clearTimeout(handle);
      cancelAnimationFrame(frame);
      spacer?.remove();
    };
  }, [scrollRef, state]);
  return null;
}

/**
 * A question just sent brings the list to its end, so the answer is followed from there. Without
 * it, a chat that mounts as the collapsed bar sends its question could start the answer unlocked
 * from the bottom and stay at the top while the answer grew.
 */
function FollowSentQuestion({ questions }: { questions: number }) {
  const { scrollToBottom } = useStickToBottomContext();
  const seen = useRef(questions);
  useEffect(() => {
    if (questions > seen.current) void scrollToBottom();
    seen.current = questions;
  }, [questions, scrollToBottom]);
  return null;
}

function ScrollToBottomButton() {
  const { isAtBottom, scrollToBottom } = useStickToBottomContext();
  if (isAtBottom) return null;
  return (
    <Button
      variant="outline"
      size="icon-sm"
      className="absolute bottom-2 left-1/2 -translate-x-1/2 rounded-full"
      aria-label="Scroll to bottom"
      onClick={() => void scrollToBottom()}
    >
      <ArrowDownIcon />
    </Button>
  );
}

// The broader-read texts are fixed in code, in English and Italian, shared with the panel's ask path.
export const broaderReadTexts = {
  en: {
    title: "This needs a broader read.",
    description: (words: string, tokens: string) =>
      `This document is around ${words} words. I can read all of it, though it'll take a little longer and use more tokens than usual — about ${tokens} before I reply.`,
    reason: "For a lighter pass, select a passage and start from the editor's context menu.",
    characters: "chars",
    proceed: "Proceed with Scan",
    quick: "Quick answer",
    cancel: "Cancel",
  },
  it: {
    title: "Serve una lettura più ampia.",
    description: (words: string, tokens: string) =>
      `Questo documento conta circa ${words} parole. Posso leggerlo per intero, ma richiederà un po' più di tempo e più token del solito: circa ${tokens} prima della risposta.`,
    reason: "Per una lettura più leggera, seleziona un passaggio e avvia dal menu contestuale dell'editor.",
    characters: "caratteri",
    proceed: "Procedi con Scan",
    quick: "Risposta rapida",
    cancel: "Annulla",
  },
};

function ScanConsentCard({
  estimate,
  language,
  running,
  onProceed,
  onCancel,
}: {
  estimate: ReadEstimate;
  language: string;
  running: boolean;
  onProceed: () => void;
  onCancel: () => void;
}) {
  const locale = language === "it" ? "it" : "en";
  const texts = broaderReadTexts[locale];
  const number = (value: number) => new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(value);
  const cost = formatCostEstimate(estimate.estimatedCostUsd);
  return (
    <div
      data-testid="scan-consent"
      className="flex flex-col gap-2 rounded-lg border border-amber-300 bg-amber-50 p-3 text-[12px] dark:bg-amber-950/30"
    >
      <p className="font-semibold">{texts.title}</p>
      <p>
        {texts.description(number(estimate.words), number(estimate.estimatedTokens))}
        {cost && ` (${cost})`}
      </p>
      <span className="self-start rounded bg-muted px-1.5 text-[11px]">
        {number(estimate.characters)} {texts.characters}
      </span>
      <div className="flex gap-2">
        <Button size="xs" disabled={running} onClick={onProceed}>
          {texts.proceed}
        </Button>
        <Button size="xs" variant="outline" disabled={running} onClick={onCancel}>
          {texts.cancel}
        </Button>
      </div>
    </div>
  );
}
