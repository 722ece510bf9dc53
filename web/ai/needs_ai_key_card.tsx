// The invitation shown where the assistant would answer but the active provider has no key.
import { KeyRoundIcon } from "lucide-react";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";

export interface NeedsAiKeyCardProps {
  title?: string;
  description?: string;
  actionLabel?: string;
  onOpenAISettings?: () => void;
  className?: string;
}

export function NeedsAiKeyCard({
  title = "Quorvel needs an AI key to reply.",
  description = "Bring your own key from a supported provider — Google Gemini has a free tier, so you can start at no cost. Keys stay in your desktop's keychain.",
  actionLabel = "Add a key",
  onOpenAISettings,
  className,
}: NeedsAiKeyCardProps) {
  return (
    <div
      data-testid="needs-ai-key-card"
      className={cn(
        "flex items-start gap-3 rounded-xl bg-teal-50 px-3.5 py-3 text-teal-950 dark:bg-teal-950/40 dark:text-teal-50",
        className,
      )}
    >
      <KeyRoundIcon className="mt-0.5 size-4 shrink-0 text-teal-700 dark:text-teal-300" aria-hidden />
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <p className="text-[13px] font-semibold leading-5">{title}</p>
        <p className="text-[12px] leading-[1.5] text-teal-900/80 dark:text-teal-100/80">{description}</p>
        {onOpenAISettings && (
          <Button size="xs" variant="accent" className="self-start rounded-full px-3" onClick={onOpenAISettings}>
            {actionLabel}
          </Button>
        )}
      </div>
    </div>
  );
}
