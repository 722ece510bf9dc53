// Under a reply: what context, model and cost tier it used, and for a costly request the
// choices of how much to read.
import { useLingui } from "@lingui/react/macro";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { isAiProvider, modelShortLabel, providerLabels } from "./catalogue";
import {
  confirmationChoiceOf,
  confirmationChoices,
  contextLabelItems,
  costTierLabels,
  replyTier,
  type ChatMessage,
  type ConfirmationChoice,
  type CostTier,
} from "./chat_model";

function modelBadgeOf(metadata: ChatMessage["metadata"]): { text: string; title?: string } | null {
  if (metadata?.usage?.modelRole === "quorvel") return { text: "Quorvel" };
  const { provider, model } = metadata ?? {};
  if (!provider && !model) return null;
  const providerName = provider && isAiProvider(provider) ? providerLabels[provider] : provider;
  return { text: modelShortLabel(provider, model), title: [providerName, model].filter(Boolean).join(" · ") };
}

export function ContextLabelLine({ message, nextMessage }: { message: ChatMessage; nextMessage?: ChatMessage }) {
  const { t } = useLingui();
  const metadata = message.metadata;
  const tier = replyTier(message);
  const tierLabel = tier && tier in costTierLabels ? costTierLabels[tier as CostTier].toLowerCase() : null;
  const items = contextLabelItems(metadata?.usedContext ?? metadata?.usage?.contextLabels ?? [], tier);
  const confirmed = metadata?.confirmationChoice ?? confirmationChoiceOf(message, nextMessage);
  const badge = modelBadgeOf(metadata);
  if (!tier && items.length === 0 && !confirmed && !badge) return null;
  const pieces = [
    ...items.map((item) => (
      <span
        key={`${item.tone}:${item.text}`}
        title={item.text}
        className={cn("max-w-[16rem] truncate", item.tone === "document" && "text-teal-700 dark:text-teal-300")}
      >
        {item.text}
      </span>
    )),
    badge && (
      <span key="model" title={badge.title}>
        {badge.text}
      </span>
    ),
    tierLabel && <span key="tier">{tierLabel}</span>,
    confirmed && (
      <span key="confirmed" className="text-green-700 dark:text-green-400">
        {t`Confirmed:`} {confirmed}
      </span>
    ),
  ].filter(Boolean);
  return (
    <div data-testid="context-line" className="flex flex-wrap items-center gap-1 text-[11px] text-muted-foreground">
      {pieces.map((piece, i) => (
        <span key={i} className="flex items-center gap-1">
          {i > 0 && <span aria-hidden>·</span>}
          {piece}
        </span>
      ))}
    </div>
  );
}

export function ConfirmationChoices({
  message,
  nextMessage,
  running,
  onConfirm,
}: {
  message: ChatMessage;
  nextMessage?: ChatMessage;
  running: boolean;
  onConfirm: (choice: ConfirmationChoice) => void;
}) {
  if (message.role !== "assistant" || replyTier(message) !== "confirm") return null;
  if (message.metadata?.confirmationChoice || confirmationChoiceOf(message, nextMessage) || nextMessage) return null;
  return (
    <div className="flex flex-wrap gap-2" data-testid="confirmation-choices">
      {confirmationChoices(message).map((choice) => (
        <Button
          key={choice.scope}
          size="xs"
          variant={choice.primary ? "default" : "outline"}
          disabled={running}
          onClick={() => onConfirm(choice)}
        >
          {choice.label}
        </Button>
      ))}
    </div>
  );
}
