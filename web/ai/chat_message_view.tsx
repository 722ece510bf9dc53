// One message of the chat: who speaks, the text (Markdown for the assistant, plain for the
// user), the approval questions and suggestion cards the reply carries, the working line while
// it streams, and under a reply the context, model and cost it used with any confirmation.
import { useLingui } from "@lingui/react/macro";
import { CopyIcon, GitBranchIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ChecklistCategory } from "@/cards/story_vocabulary";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { AiResponse } from "./ai_response";
import {
  ChecklistSuggestionCard,
  DocumentSuggestionCard,
  ResearchSuggestionCard,
  ScanOfferCard,
  ToolApprovalCard,
  WorkingDots,
  type DocumentSuggestion,
  type ResearchOutcome,
  type ResearchRequest,
  type ResearchResult,
} from "./chat_cards";
import { ContextLabelLine, ConfirmationChoices } from "./chat_context_line";
import { isToolPart, messageText, toolNameOf, type ChatMessage, type ToolPart } from "./chat_model";

export interface ChatMessageViewProps {
  message: ChatMessage;
  nextMessage?: ChatMessage;
  streaming: boolean;
  running: boolean;
  pendingStatus: string;
  highlighted: boolean;
  branching: boolean;
  onBranch?: () => void;
  onLaunchScan: () => void;
  onRunResearch: (request: ResearchRequest) => Promise<ResearchOutcome>;
  onSaveResearchResult: (request: ResearchRequest, result: ResearchResult) => Promise<void>;
  onCreateDocument: (suggestion: DocumentSuggestion) => Promise<void>;
  onConfirm: (choice: { label: string; value: string; scope: string }) => void;
  onApprovalResponse: (id: string, approved: boolean) => void;
  onAddChecklistItem: (title: string, description: string, category: ChecklistCategory) => Promise<void>;
}

const stallMs = 1_200;

/** True while a streaming message's text has not changed for a while. */
function useStalledStream(streaming: boolean, text: string): boolean {
  const [stalled, setStalled] = useState(false);
  useEffect(() => {
    setStalled(false);
    if (!streaming) return;
    const timer = setTimeout(() => setStalled(true), stallMs);
    return () => clearTimeout(timer);
  }, [streaming, text]);
  return streaming && stalled;
}

function CopyButton({ text }: { text: string }) {
  const { t } = useLingui();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    await navigator.clipboard?.writeText(text).catch(() => undefined);
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), 1_500);
  };
  return (
    <Button variant="ghost" size="icon-xs" aria-label={t`Copy message`} title={copied ? t`Copied` : t`Copy`} onClick={() => void copy()}>
      <CopyIcon />
    </Button>
  );
}

export function ChatMessageView(props: ChatMessageViewProps) {
  const { t } = useLingui();
  const { message, streaming, running } = props;
  const text = messageText(message);
  const stalled = useStalledStream(streaming, text);
  const isUser = message.role === "user";
  const tools = message.parts.filter(isToolPart) as ToolPart[];
  const ofTool = (name: string) => tools.filter((part) => toolNameOf(part) === name);

  return (
    <article
      id={`chat-msg-${message.id}`}
      data-testid="chat-message"
      data-role={message.role}
      className={cn(
        "group flex flex-col gap-1.5 rounded-lg px-2 py-1.5",
        isUser && "ml-6 bg-muted/60",
        props.highlighted && "ring-2 ring-teal-500",
      )}
    >
      <header className="flex items-center gap-1 text-[11px] font-semibold text-muted-foreground">
        <span>{isUser ? t`You` : "Quorvel"}</span>
        <span className="ml-auto flex gap-0.5 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
          {text && <CopyButton text={text} />}
          {props.onBranch && !streaming && (
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={t`Branch a new chat from here`}
              title={t`Branch a new chat from here`}
              disabled={props.branching || running}
              onClick={props.onBranch}
            >
              <GitBranchIcon />
            </Button>
          )}
        </span>
      </header>
      {isUser ? (
        <p className="whitespace-pre-wrap text-[13px]">{text}</p>
      ) : (
        <div className="flex flex-col gap-1.5" data-testid="assistant-body">
          {message.parts.map((part, i) => {
            if (part.type === "text")
              return (
                <AiResponse key={i} mode={streaming ? "streaming" : "static"}>
                  {part.text}
                </AiResponse>
              );
            if (
              isToolPart(part) &&
              part.state === "approval-requested" &&
              !["suggest_checklist_item", "offer_document_scan"].includes(toolNameOf(part))
            ) {
              return <ToolApprovalCard key={i} part={part} running={running} onApprovalResponse={props.onApprovalResponse} />;
            }
            return null;
          })}
          {streaming && (text === "" || stalled) && (
            <div data-testid="working-line" className="flex items-center gap-2 text-[12px] text-muted-foreground">
              <WorkingDots />
              <span>{props.pendingStatus}</span>
            </div>
          )}
          {ofTool("suggest_checklist_item").map((part) => (
            <ChecklistSuggestionCard key={part.toolCallId} part={part} onAdd={props.onAddChecklistItem} />
          ))}
          {ofTool("offer_document_scan").length > 0 && <ScanOfferCard running={running} onLaunchScan={props.onLaunchScan} />}
          {ofTool("suggest_research").map((part) => (
            <ResearchSuggestionCard
              key={part.toolCallId}
              part={part}
              onRunResearch={props.onRunResearch}
              onSaveResearchResult={props.onSaveResearchResult}
            />
          ))}
          {ofTool("suggest_document").map((part) => (
            <DocumentSuggestionCard key={part.toolCallId} part={part} onCreate={props.onCreateDocument} />
          ))}
          <ContextLabelLine message={message} nextMessage={props.nextMessage} />
          {!streaming && (
            <ConfirmationChoices message={message} nextMessage={props.nextMessage} running={running} onConfirm={props.onConfirm} />
          )}
        </div>
      )}
    </article>
  );
}
