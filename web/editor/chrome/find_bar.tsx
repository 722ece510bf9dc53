// The find and replace bar over the writing surface.
import { Trans, useLingui } from "@lingui/react/macro";
import { Button } from "@/shell/ui";
import { findStatus } from "../editing/find";
import type { FindControls } from "../editing/use_find";

export function FindBar({ find }: { find: FindControls }) {
  const { t } = useLingui();
  const status = findStatus(find.query, find.matches.length, find.currentIndex);
  const statusText = status.kind === "ready" ? t`Ready` : status.kind === "none" ? t`No matches` : status.text;
  const noMatches = find.matches.length === 0;
  return (
    <div className="flex flex-wrap items-center gap-2 px-6 pb-2" data-find-bar>
      <input
        ref={find.findInput}
        className="h-8 w-48 rounded-md border border-border bg-background px-2 text-sm"
        placeholder={t`Find`}
        value={find.findQuery}
        onChange={(event) => find.typeQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          find.step(event.shiftKey ? -1 : 1);
        }}
      />
      <input
        className="h-8 w-48 rounded-md border border-border bg-background px-2 text-sm"
        placeholder={t`Replace`}
        value={find.replacement}
        onChange={(event) => find.setReplacement(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          find.replaceFieldEnter(event.shiftKey);
        }}
      />
      <span className="min-w-16 text-xs text-muted-foreground" data-find-status>
        {statusText}
      </span>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={() => find.step(-1)}>
        <Trans>Prev</Trans>
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={() => find.step(1)}>
        <Trans>Next</Trans>
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={() => find.replaceCurrent()}>
        <Trans>Replace</Trans>
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={find.replaceAll}>
        <Trans>Replace all</Trans>
      </Button>
    </div>
  );
}
