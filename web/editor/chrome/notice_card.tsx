// A tip card at the bottom left of the writing area. It carries "data-app-message", so the update
// notifier waits while a tip is on screen instead of stacking a second card on it.
import { TriangleAlert } from "lucide-react";
import { Button, cn } from "@/shell/ui";

export interface NoticeCardProps {
  tone?: "remark" | "warning";
  title: string;
  body: string;
  actionLabel?: string;
  onAction?: () => void;
  actionHref?: string;
  dismissLabel?: string;
  onDismiss?: () => void;
  learnMoreHref?: string;
  learnMoreLabel?: string;
}

export function NoticeCard({ tone = "remark", ...props }: NoticeCardProps) {
  return (
    <aside
      data-app-message=""
      role="status"
      className="absolute bottom-4 left-4 z-30 max-w-[22rem] rounded-lg border border-border bg-background p-3 text-[13px] shadow-lg"
    >
      <div className="flex items-center gap-2 font-medium">
        {tone === "warning" ? (
          <TriangleAlert aria-hidden className="size-4 shrink-0 text-amber-500" />
        ) : (
          <span aria-hidden className="size-2 shrink-0 rounded-full bg-teal-500" />
        )}
        <span>{props.title}</span>
      </div>
      <p className="mt-1 text-muted-foreground">{props.body}</p>
      {props.learnMoreHref && props.learnMoreLabel ? (
        <a
          className="mt-1 inline-block text-teal-700 underline-offset-2 hover:underline"
          href={props.learnMoreHref}
          target="_blank"
          rel="noreferrer"
        >
          {props.learnMoreLabel}
        </a>
      ) : null}
      <div className={cn("mt-2 flex items-center gap-2")}>
        {props.actionLabel && props.actionHref ? (
          <Button asChild size="sm" variant="accent">
            <a href={props.actionHref} target="_blank" rel="noreferrer" onClick={() => props.onAction?.()}>
              {props.actionLabel}
            </a>
          </Button>
        ) : props.actionLabel && props.onAction ? (
          <Button size="sm" variant="accent" onClick={props.onAction}>
            {props.actionLabel}
          </Button>
        ) : null}
        {props.dismissLabel && props.onDismiss ? (
          <Button size="sm" variant="ghost" onClick={props.onDismiss}>
            {props.dismissLabel}
          </Button>
        ) : null}
      </div>
    </aside>
  );
}
