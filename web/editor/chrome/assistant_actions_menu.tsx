// The narrow layout's one button for the assistant: the Scan and the chat behind a small menu.
import { Sparkles } from "lucide-react";
import { useLingui } from "@lingui/react/macro";
import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/shell/ui";

export interface AssistantActionsMenuProps {
  disabled?: boolean;
  label?: string;
  onReview(): void;
  onAsk?: () => void;
}

export function AssistantActionsMenu({ disabled, label, onReview, onAsk }: AssistantActionsMenuProps) {
  const { t } = useLingui();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button
          variant="accent"
          size={label ? "sm" : "icon-sm"}
          aria-label={t`Quorvel actions`}
          title={t`Quorvel actions`}
          disabled={disabled}
        >
          <Sparkles aria-hidden />
          {label ? <span>{label}</span> : null}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end">
        <DropdownMenuItem onSelect={onReview}>{t`Scan`}</DropdownMenuItem>
        <DropdownMenuItem disabled={!onAsk} onSelect={() => onAsk?.()}>
          {t`Ask Quorvel`}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
