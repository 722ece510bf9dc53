// The assistant's place in the workspace: a panel at the right edge holding the project chat
// under a header (conversations, AI settings, collapse), or, collapsed, a bar with a small
// composer under the editorial desk. It takes the editor's hand-offs, each once, and owns the
// ask path (one question answered as an event stream), shown above the chat while it runs.
//
// The chat stays mounted while the panel is collapsed, once it has been opened, so collapsing
// never loses a conversation or a turn under way.
import { useLingui } from "@lingui/react/macro";
import { ArrowUpIcon, PlusIcon, SettingsIcon, SparklesIcon, XIcon } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { createPortal } from "react-dom";
import type { ReaderThread } from "@/api/model";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { useWorkspaceLayoutStore } from "@/typography/workspace_layout";
import { AskView, StoredSuggestions, useAsk } from "./ask_view";
import { ConversationList } from "./conversation_list";
import { QuorvelChat, type ChatThreadControls, type DraftPrompt } from "./quorvel_chat";

export type AiPanelMode = "document" | "project" | "projectBrief";

export interface AiPanelProps {
  project: { id: string; language: string; readerThreads: ReaderThread[] } | null;
  document: { id: string; title: string; contentText?: string | null } | null;
  selectedText: string;
  mode: AiPanelMode;
  draftPrompt: DraftPrompt | null;
  open: boolean;
  variant?: "sidebar" | "mobile";
  onOpenChange: (open: boolean) => void;
  onOpenAISettings: () => void;
  onChanged: () => void | Promise<void>;
  onDraftPromptConsumed: () => void;
  /** Where the collapsed bar goes (under the editorial desk); none while the desk is not shown. */
  collapsedBarContainer?: HTMLElement | null;
}

export const aiPanelWidthRange = { min: 320, max: 760 } as const;

/** The width a drag gives: the edge follows the pointer, within the panel's bounds. */
export function draggedPanelWidth(startWidth: number, startX: number, x: number): number {
  return Math.min(aiPanelWidthRange.max, Math.max(aiPanelWidthRange.min, Math.round(startWidth + startX - x)));
}

export function AiPanel(props: AiPanelProps) {
  const { project } = props;
  if (!project) return null;
  return <ProjectAiPanel {...props} project={project} />;
}

function ProjectAiPanel(props: AiPanelProps & { project: NonNullable<AiPanelProps["project"]> }) {
  const { t } = useLingui();
  const { project, document, open, draftPrompt, onDraftPromptConsumed } = props;
  const variant = props.variant ?? "sidebar";
  const width = useWorkspaceLayoutStore((store) => store.aiChatWidth);
  const setWidth = useWorkspaceLayoutStore((store) => store.setAiChatWidth);
  const [dragging, setDragging] = useState(false);
  const [chatMounted, setChatMounted] = useState(open);
  const [barText, setBarText] = useState("");
  const [chatDraft, setChatDraft] = useState<DraftPrompt | null>(null);
  const controls = useRef<ChatThreadControls | null>(null);
  const section = useRef<HTMLElement>(null);
  const takenKeys = useRef(new Set<number | string>());
  const ask = useAsk({ project, document, selectedText: props.selectedText, handedOver: draftPrompt, onChanged: props.onChanged });
  const askNow = useRef(ask.run);
  askNow.current = ask.run;

  if (open && !chatMounted) setChatMounted(true);

  // Each hand-off once: a Scan and a question for an open panel go to the chat; a question
  // while the panel is closed waits in the bar; one that asks at once takes the ask path.
  useEffect(() => {
    if (!draftPrompt || takenKeys.current.has(draftPrompt.key)) return;
    const autoSend = draftPrompt.autoSend !== false;
    if (autoSend && draftPrompt.reviewWithMemory) {
      takenKeys.current.add(draftPrompt.key);
      setChatDraft(draftPrompt);
      return;
    }
    if (autoSend) {
      const timer = setTimeout(() => {
        if (takenKeys.current.has(draftPrompt.key)) return;
        takenKeys.current.add(draftPrompt.key);
        askNow.current(draftPrompt.text, { language: draftPrompt.language, displayText: draftPrompt.displayText });
        onDraftPromptConsumed();
      }, 0);
      return () => clearTimeout(timer);
    }
    takenKeys.current.add(draftPrompt.key);
    if (open) setChatDraft(draftPrompt);
    else {
      setBarText(draftPrompt.text);
      onDraftPromptConsumed();
    }
  }, [draftPrompt, open, onDraftPromptConsumed]);

  // Opened, the chat's composer takes the focus, and a text left in the bar moves into it.
  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() =>
      section.current?.querySelector<HTMLTextAreaElement>("[data-testid=quorvel-chat] textarea")?.focus(),
    );
    return () => cancelAnimationFrame(frame);
  }, [open]);

  const openWithBarText = () => {
    if (barText.trim() !== "") setChatDraft({ key: Date.now(), text: barText, autoSend: false });
    setBarText("");
    props.onOpenChange(true);
  };

  const sendFromBar = () => {
    const text = barText;
    props.onOpenChange(true);
    if (ask.run(text, {})) setBarText("");
  };

  const startResize = (event: ReactPointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const startX = event.clientX;
    const startWidth = width;
    setDragging(true);
    const move = (moveEvent: PointerEvent) => setWidth(draggedPanelWidth(startWidth, startX, moveEvent.clientX));
    const up = () => {
      setDragging(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };

  const context = props.mode === "projectBrief" ? "Brief" : props.mode === "project" ? "Project" : document?.title || "Document";

  const bar = !open && variant === "sidebar" && props.collapsedBarContainer && (
    <CollapsedAiBar
      text={barText}
      onTextChange={setBarText}
      canSend={barText.trim() !== "" && !ask.inFlight}
      onFocusComposer={openWithBarText}
      onSend={sendFromBar}
      onExpand={openWithBarText}
      onOpenAISettings={props.onOpenAISettings}
    />
  );

  return (
    <>
      {bar && createPortal(bar, props.collapsedBarContainer!)}
      {chatMounted && (
        <section
          ref={section}
          aria-label="Quorvel AI"
          hidden={!open}
          data-testid="ai-panel"
          data-variant={variant}
          style={{ ["--quorvel-ai-chat-width" as string]: `${width}px` }}
          className={cn(
            "z-40 flex flex-col overflow-hidden bg-background text-foreground",
            // The narrow form keeps its own insets: the chat class's margin would push it
            // further from the edges and below the header.
            variant === "sidebar"
              ? "quorvel-chat fixed right-0 bottom-0 h-[min(max(90dvh,42rem),100dvh)] w-(--quorvel-ai-chat-width) rounded-t-xl border-l border-border shadow-xl"
              : "fixed inset-x-2 top-12 bottom-[max(0.5rem,env(safe-area-inset-bottom))] rounded-xl border border-border shadow-2xl",
            variant === "sidebar" && !dragging && "transition-[width,height] duration-200",
            !open && "hidden",
          )}
        >
          {variant === "sidebar" && (
            <div
              role="separator"
              aria-orientation="vertical"
              aria-label={t`Resize Quorvel AI`}
              aria-valuenow={width}
              aria-valuemin={aiPanelWidthRange.min}
              aria-valuemax={aiPanelWidthRange.max}
              onPointerDown={startResize}
              className="absolute inset-y-0 left-0 z-10 w-2 cursor-col-resize hover:bg-border/60"
            />
          )}
          {dragging && <div data-testid="ai-panel-drag-cover" className="fixed inset-0 z-50 cursor-col-resize select-none" />}
          <header className="flex h-11 shrink-0 items-center gap-1.5 border-b border-border pr-2 pl-4">
            <SparklesIcon className="size-4 shrink-0 fill-current text-teal-600" aria-hidden />
            <p className="min-w-0 flex-1 truncate text-[13px] font-semibold">
              Quorvel AI<span className="font-normal text-muted-foreground">{` · ${context}`}</span>
            </p>
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={t`New conversation`}
              title={t`New conversation`}
              onClick={() => controls.current?.startNewChat()}
            >
              <PlusIcon />
            </Button>
            <ConversationList
              projectId={project.id}
              onOpenThread={(threadId, messageId) => controls.current?.openThread(threadId, messageId)}
              onThreadDeleted={(threadId) => controls.current?.handleThreadDeleted(threadId)}
            />
            <Button variant="ghost" size="icon-xs" aria-label={t`AI settings`} title={t`AI settings`} onClick={props.onOpenAISettings}>
              <SettingsIcon />
            </Button>
            <Button
              variant="ghost"
              size="icon-xs"
              aria-label={t`Collapse Quorvel AI`}
              title={t`Collapse Quorvel AI`}
              onClick={() => props.onOpenChange(false)}
            >
              <XIcon />
            </Button>
          </header>
          <StoredSuggestions ask={ask} threads={project.readerThreads} />
          <AskView ask={ask} />
          <div className="min-h-0 flex-1">
            <QuorvelChat
              project={{ id: project.id, language: project.language }}
              document={document ? { id: document.id } : null}
              draftPrompt={chatDraft}
              mobile={variant === "mobile"}
              onChanged={props.onChanged}
              onDraftPromptConsumed={() => {
                setChatDraft(null);
                if (draftPrompt && chatDraft && draftPrompt.key === chatDraft.key) onDraftPromptConsumed();
              }}
              onOpenAISettings={props.onOpenAISettings}
              controlsRef={controls}
            />
          </div>
        </section>
      )}
    </>
  );
}

function CollapsedAiBar(props: {
  text: string;
  onTextChange: (text: string) => void;
  canSend: boolean;
  onFocusComposer: () => void;
  onSend: () => void;
  onExpand: () => void;
  onOpenAISettings: () => void;
}) {
  const { t } = useLingui();
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (props.canSend) props.onSend();
  };
  return (
    <div data-testid="collapsed-ai-bar" className="flex flex-col gap-1.5 border-t border-border p-2">
      <div className="flex items-center gap-1.5">
        <SparklesIcon className="size-3.5 fill-current text-teal-600" aria-hidden />
        <p className="flex-1 text-[12px] font-semibold">Quorvel AI</p>
        <Button variant="ghost" size="icon-xs" aria-label={t`AI settings`} title={t`AI settings`} onClick={props.onOpenAISettings}>
          <SettingsIcon />
        </Button>
        <Button variant="ghost" size="icon-xs" aria-label={t`Expand Quorvel AI`} title={t`Expand Quorvel AI`} onClick={props.onExpand}>
          <SparklesIcon />
        </Button>
      </div>
      <div className="flex items-end gap-1.5">
        <textarea
          rows={2}
          value={props.text}
          onChange={(event) => props.onTextChange(event.target.value)}
          onFocus={props.onFocusComposer}
          onKeyDown={onKeyDown}
          aria-label={t`Write to Quorvel...`}
          placeholder={t`Write to Quorvel...`}
          className="min-h-0 flex-1 resize-none rounded-md border border-input bg-transparent px-2 py-1 text-[12px] outline-none"
        />
        <Button size="icon-xs" aria-label={t`Send message`} title={t`Send message`} disabled={!props.canSend} onClick={props.onSend}>
          <ArrowUpIcon />
        </Button>
      </div>
    </div>
  );
}
