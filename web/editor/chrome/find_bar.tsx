// The find and replace bar over the writing surface.
import { useT } from "@/i18n/locale_provider";
import { Button } from "@/shell/ui";
import { findStatus } from "../editing/find";
import type { FindControls } from "../editing/use_find";

export function FindBar({ find }: { find: FindControls }) {
  const t = useT();
  const status = findStatus(find.query, find.matches.length, find.currentIndex);
  const statusText = status.kind === "ready" ? t("ckH3fT") : status.kind === "none" ? t("4TVVsS") : status.text;
  const noMatches = find.matches.length === 0;
  return (
    <div className="flex flex-wrap items-center gap-2 px-6 pb-2" data-find-bar>
      <input
        ref={find.findInput}
        className="h-8 w-48 rounded-md border border-border bg-background px-2 text-sm"
        placeholder={t("KujtjC")}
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
        placeholder={t("fqSfXY")}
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
        {t("PvprFB")}
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={() => find.step(1)}>
        {t("hXzOVo")}
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={() => find.replaceCurrent()}>
        {t("fqSfXY")}
      </Button>
      <Button variant="ghost" size="sm" disabled={noMatches} onClick={find.replaceAll}>
        {t("ygUw8s")}
      </Button>
    </div>
  );
}
