// A small chat with the assistant for a writer who has no project yet: three starter
// questions, the answers streamed as in the project chat, and nothing kept once it is gone.
import { useChat } from "@ai-sdk/react";
import { useLingui } from "@lingui/react/macro";
import { DefaultChatTransport } from "ai";
import { ArrowUpIcon, SquareIcon } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ProductLogo } from "@/shell/product_logo";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { AiResponse } from "./ai_response";
import { messageText, type ChatMessage } from "./chat_model";
import { NeedsAiKeyCard } from "./needs_ai_key_card";
import { keyIsSet, useAiSettingsStore } from "./settings_store";

export const welcomeStarterQuestions = [
  "What is Quorvel, in short?",
  "How do I start my first project?",
  "What does the document scan do?",
];

export interface WelcomeChatProps {
  onOpenAISettings: () => void;
  className?: string;
}

export function WelcomeChat({ onOpenAISettings, className }: WelcomeChatProps) {
  const { t } = useLingui();
  const canSend = useAiSettingsStore((settings) => keyIsSet(settings.keys[settings.activeProvider]));
  const [input, setInput] = useState("");
  const [transport] = useState(
    () =>
      new DefaultChatTransport<ChatMessage>({
        api: "/api/v1/quorvel/basic-chat",
        // The page's fetch at the time of the request: in the desktop app, the fetch proxy.
        fetch: (request, init) => window.fetch(request, init),
        prepareSendMessagesRequest: ({ messages, body }) => ({
          body: {
            messages,
            projectId: null,
            documentId: null,
            threadId: null,
            newThread: false,
            selectedText: null,
            config: useAiSettingsStore.getState().getActiveConfig(),
            language: "auto",
            useQuorvelRouter: false,
            confirmedContext: null,
            scan: null,
            ...body,
          },
        }),
      }),
  );
  const { messages, status, sendMessage, stop, error } = useChat<ChatMessage>({
    id: "quorvel-welcome-chat",
    transport,
    experimental_throttle: 40,
  });
  const running = status === "submitted" || status === "streaming";
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Newer engines answer scrollIntoView with a promise, which an effect must not return.
    void end.current?.scrollIntoView({ block: "end" });
  }, [messages]);

  const send = (given: string) => {
    const text = given.trim();
    if (!text || running || !canSend) return;
    setInput("");
    void sendMessage({ text }, { body: { config: useAiSettingsStore.getState().getActiveConfig() } });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    send(input);
  };

  const shown = messages.filter((message) => messageText(message).trim() !== "");
  const thinking = running && messages.at(-1)?.role === "user";
  return (
    <section data-testid="welcome-chat" aria-label="Quorvel AI" className={cn("flex min-h-0 flex-col gap-2", className)}>
      <header className="flex items-center gap-2">
        <ProductLogo className="size-5" decorative />
        <p className="text-[13px] font-semibold">Quorvel AI</p>
        {canSend && <p className="text-[11px] text-muted-foreground">{t`Ask before you start`}</p>}
      </header>
      <div role="log" className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto">
        {messages.length === 0 ? (
          <div className="flex flex-col gap-2 rounded-lg bg-teal-50 p-3 text-[12px] dark:bg-teal-950/40">
            <p className="font-semibold">{t`Hi, I'm Quorvel.`}</p>
            <p>{t`No projects yet — perfect time to ask me anything about how this place works. Or jump straight in with the buttons on the left.`}</p>
            <div className="flex flex-wrap gap-1.5">
              {welcomeStarterQuestions.map((question) => (
                <Button
                  key={question}
                  size="xs"
                  variant="outline"
                  className="rounded-full"
                  disabled={running || !canSend}
                  onClick={() => send(question)}
                >
                  {question}
                </Button>
              ))}
            </div>
          </div>
        ) : (
          shown.map((message) =>
            message.role === "user" ? (
              <p key={message.id} className="max-w-[85%] self-end rounded-lg bg-muted px-2.5 py-1.5 text-[12px] whitespace-pre-wrap">
                {messageText(message)}
              </p>
            ) : (
              <div key={message.id} data-role="assistant">
                <AiResponse mode={running && message === messages.at(-1) ? "streaming" : "static"}>{messageText(message)}</AiResponse>
              </div>
            ),
          )
        )}
        {thinking && <p className="text-[12px] text-muted-foreground">{t`Quorvel is thinking…`}</p>}
        {error && !running && (
          <p role="alert" className="text-[12px] text-red-700 dark:text-red-300">
            {t`Quorvel could not answer.`}
          </p>
        )}
        <div ref={end} />
      </div>
      {!canSend && <NeedsAiKeyCard onOpenAISettings={onOpenAISettings} />}
      <div className="flex items-end gap-1.5">
        <textarea
          rows={2}
          value={input}
          onChange={(event) => setInput(event.target.value)}
          onKeyDown={onKeyDown}
          aria-label={canSend ? t`Ask Quorvel anything...` : t`Add an AI key to start...`}
          placeholder={canSend ? t`Ask Quorvel anything...` : t`Add an AI key to start...`}
          className="min-h-0 flex-1 resize-none rounded-md border border-input bg-transparent px-2 py-1 text-[12px] outline-none"
        />
        {running ? (
          <Button size="icon-xs" aria-label={t`Stop response`} title={t`Stop response`} onClick={() => void stop()}>
            <SquareIcon />
          </Button>
        ) : (
          <Button
            size="icon-xs"
            aria-label={t`Send message`}
            title={t`Send message`}
            disabled={input.trim() === "" || !canSend}
            onClick={() => send(input)}
          >
            <ArrowUpIcon />
          </Button>
        )}
      </div>
    </section>
  );
}
