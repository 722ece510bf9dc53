// The feedback dialog: a type, a message and, when the writer allows it, technical context
// (never manuscript text), sent to the service. Its choices stay while the workspace is shown,
// so closing it by mistake loses nothing; a failed send keeps the message for another try.

import { SendIcon } from "lucide-react";
import { useState } from "react";
import { msg } from "@lingui/core/macro";
import { Trans, useLingui } from "@lingui/react/macro";
import type { MessageDescriptor } from "@lingui/core";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { FieldRow, FieldSelect } from "@/shell/ui/fields";
import { Modal, ModalBody, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";
import { SectionLabel } from "@/shell/ui/rows";

export type FeedbackType = "bug" | "idea" | "confusing" | "other";

export interface FeedbackWorkspaceContext {
  projectId: string | null;
  projectName: string | null;
  documentId: string | null;
  documentTitle: string | null;
  mode: string | null;
  projectTab: string | null;
}

export type FeedbackContext =
  | {
      included: true;
      timestamp: string;
      app: { url: string; userAgent: string; language: string; viewport: { width: number; height: number } };
      workspace: FeedbackWorkspaceContext;
    }
  | { included: false; timestamp: string };

export interface FeedbackRequest {
  type: FeedbackType;
  message: string;
  context: FeedbackContext;
}

const feedbackTypes: { type: FeedbackType; label: MessageDescriptor }[] = [
  { type: "bug", label: msg`Bug` },
  { type: "idea", label: msg`Idea` },
  { type: "confusing", label: msg`Confusing` },
  { type: "other", label: msg`Other` },
];

export function feedbackContext(included: boolean, workspace: FeedbackWorkspaceContext, now = new Date()): FeedbackContext {
  const timestamp = now.toISOString();
  if (!included) return { included: false, timestamp };
  return {
    included: true,
    timestamp,
    app: {
      url: window.location.href,
      userAgent: navigator.userAgent,
      language: navigator.language,
      viewport: { width: window.innerWidth, height: window.innerHeight },
    },
    workspace,
  };
}

/** Answers whether the service delivered it by mail; throws with the text to show. */
export async function sendFeedback(request: FeedbackRequest, fallback: string): Promise<boolean> {
  // Same-origin: in the desktop app the fetch proxy takes it to the service with the user's token.
  const response = await fetch("/api/v1/feedback", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(request),
  });
  const answer = (await response.json().catch(() => null)) as { ok?: unknown; delivered?: unknown; error?: unknown } | null;
  if (!response.ok || answer?.ok !== true) {
    throw new Error(typeof answer?.error === "string" && answer.error !== "" ? answer.error : fallback);
  }
  return answer.delivered === true;
}

type Status = { kind: "error" | "done"; text: string } | null;

export function FeedbackDialog({
  open,
  context,
  onOpenChange,
}: {
  open: boolean;
  context: FeedbackWorkspaceContext;
  onOpenChange(open: boolean): void;
}) {
  const { t } = useLingui();
  const [type, setType] = useState<FeedbackType>("bug");
  const [message, setMessage] = useState("");
  const [includeContext, setIncludeContext] = useState(true);
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<Status>(null);

  const send = async () => {
    setSending(true);
    setStatus(null);
    const fallback = t`Could not send feedback`;
    try {
      const delivered = await sendFeedback({ type, message, context: feedbackContext(includeContext, context) }, fallback);
      setMessage("");
      setStatus({
        kind: "done",
        text: delivered
          ? t`Feedback sent. Thank you.`
          : t`Feedback captured locally. Configure email delivery to receive it in your inbox.`,
      });
    } catch (error) {
      setStatus({ kind: "error", text: error instanceof Error && error.message ? error.message : fallback });
    } finally {
      setSending(false);
    }
  };

  return (
    <Modal open={open} onOpenChange={onOpenChange}>
      <ModalContent
        data-testid="feedback-dialog"
        closeLabel={t`Close`}
        className="max-w-[560px] border-0 bg-paper shadow-[0_28px_80px_-24px_rgb(0_0_0/0.38)]"
      >
        <ModalHeader>
          <SectionLabel>
            <Trans>Feedback</Trans>
          </SectionLabel>
          <ModalTitle>
            <Trans>Tell us what happened</Trans>
          </ModalTitle>
          <ModalDescription>
            <Trans>A bug, a rough edge, or an idea. Quorvel sends technical context only — never your manuscript text.</Trans>
          </ModalDescription>
        </ModalHeader>
        <ModalBody className="flex flex-col gap-3 pb-4">
          <FieldRow label={t`Type`}>
            <FieldSelect value={type} onChange={(event) => setType(event.target.value as FeedbackType)}>
              {feedbackTypes.map((option) => (
                <option key={option.type} value={option.type}>
                  {t(option.label)}
                </option>
              ))}
            </FieldSelect>
          </FieldRow>
          <label className="flex flex-col gap-1 px-2">
            <span className="text-[13px] text-muted-foreground">
              <Trans>Message</Trans>
            </span>
            <textarea
              value={message}
              onChange={(event) => setMessage(event.target.value)}
              placeholder={t`What happened, or what would make Quorvel better?`}
              className="min-h-[9rem] resize-none rounded-md border border-border bg-background px-2.5 py-2 text-[13px] outline-none focus-visible:ring-1 focus-visible:ring-teal-600/40"
            />
          </label>
          <label className="flex cursor-pointer items-start gap-2 px-2">
            <input
              type="checkbox"
              checked={includeContext}
              onChange={(event) => setIncludeContext(event.target.checked)}
              className="mt-0.5 size-3.5 accent-teal-600 dark:accent-teal-400"
            />
            <span className="flex flex-col">
              <span className="text-[13px]">
                <Trans>Include technical context</Trans>
              </span>
              <span className="text-[11px] text-muted-foreground">
                <Trans>Browser, viewport, app URL, project/document IDs and titles.</Trans>
              </span>
            </span>
          </label>
          {status && (
            <p role="status" className={cn("px-2 text-[13px]", status.kind === "error" ? "text-destructive" : "text-muted-foreground")}>
              {status.text}
            </p>
          )}
        </ModalBody>
        <ModalFooter className="justify-between">
          <span className="text-xs text-muted-foreground">
            <Trans>We read everything.</Trans>
          </span>
          <Button variant="accent" size="sm" disabled={message.trim() === "" || sending} onClick={() => void send()}>
            <SendIcon />
            {sending ? t`Sending...` : t`Send feedback`}
          </Button>
        </ModalFooter>
      </ModalContent>
    </Modal>
  );
}
