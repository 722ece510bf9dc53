// The editing view's footer row: Split here, the versions menu (handed in, it talks to the
// autosave), the stats strip, the focus-mode field that writes to the assistant, and the narrow
// layout's buttons.
import type { ReactNode } from "react";
import { KeyRound, MessageCircle } from "lucide-react";
import { Trans, useLingui } from "@lingui/react/macro";
import { Button, cn } from "@/shell/ui";

export interface EditorFooterProps {
  className: string;
  onSplit?: () => void;
  versions: ReactNode;
  stats: ReactNode;
  /** Shown in focus mode: a field that is always empty and hands what is typed to the assistant. */
  onAskQuorvel?: (text: string) => void;
  onOpenAISettings?: () => void;
  onOpenQuorvelChat?: () => void;
}

export function EditorFooter(props: EditorFooterProps) {
  const { t } = useLingui();
  const { onAskQuorvel } = props;
  return (
    <footer className={cn("items-center justify-end gap-2 px-6 py-2 md:opacity-60 md:hover:opacity-100", props.className)}>
      {props.onSplit ? (
        <Button variant="ghost" size="sm" onClick={props.onSplit}>
          <Trans>Split here</Trans>
        </Button>
      ) : null}
      {props.versions}
      <div className="ml-auto">{props.stats}</div>
      {onAskQuorvel ? (
        <input
          className="h-8 w-56 rounded-md border border-border bg-background px-2 text-sm"
          placeholder={t`Write to Quorvel…`}
          aria-label={t`Write to Quorvel`}
          value=""
          onFocus={() => onAskQuorvel("")}
          onChange={(event) => onAskQuorvel(event.target.value)}
        />
      ) : null}
      {props.onOpenAISettings ? (
        <Button className="md:hidden" variant="ghost" size="icon-sm" aria-label={t`AI API keys`} onClick={props.onOpenAISettings}>
          <KeyRound aria-hidden />
        </Button>
      ) : null}
      {props.onOpenQuorvelChat ? (
        <Button className="md:hidden" variant="ghost" size="icon-sm" aria-label={t`Open Quorvel chat`} onClick={props.onOpenQuorvelChat}>
          <MessageCircle aria-hidden />
        </Button>
      ) : null}
    </footer>
  );
}
