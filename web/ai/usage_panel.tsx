// The project's usage inside the AI settings dialog: the totals, the recent calls, and each
// provider's balance with its dashboard link.
import { useLingui } from "@lingui/react/macro";
import { ExternalLinkIcon } from "lucide-react";
import type { ReactNode } from "react";
import { cn } from "@/shell/ui/cn";
import { isAiProvider, providerDashboards, providerLabels, type AiProvider } from "./catalogue";
import {
  featureLabel,
  formatBalance,
  formatDuration,
  formatEventCost,
  formatEventTime,
  formatProviderCost,
  formatTokenCount,
  isProductFunded,
  recentEventsOf,
  totalsOf,
  type ProviderBalance as Balance,
  type UsageEvent,
} from "./usage";

export function UsageTotals({ report }: { report: unknown }) {
  const { t } = useLingui();
  if (!report) return <p className="text-[12px] text-muted-foreground">{t`Open the panel or refresh to load usage.`}</p>;
  const totals = totalsOf(report);
  const boxes: [string, string][] = [
    [t`Requests`, String(totals.requests)],
    [t`Tokens`, formatTokenCount(totals.totalTokens)],
    [t`Input`, formatTokenCount(totals.inputTokens)],
    [t`Output`, formatTokenCount(totals.outputTokens)],
  ];
  if (totals.estimatedCostUsd > 0) boxes.push([t`Estimated cost`, formatProviderCost(totals.estimatedCostUsd)]);
  return (
    <dl className="grid grid-cols-2 gap-2" data-testid="usage-totals">
      {boxes.map(([label, value]) => (
        <div key={label} className="rounded-lg bg-background/70 px-3 py-2">
          <dt className="text-[10.5px] uppercase tracking-[0.12em] text-muted-foreground">{label}</dt>
          <dd className="text-[14px] font-semibold tabular-nums">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

const tableColumns = "grid grid-cols-[1.1fr_0.75fr_0.6fr_0.65fr] gap-2";

export function RecentCalls({ report }: { report: unknown }) {
  const { t } = useLingui();
  const events = recentEventsOf(report);
  if (events.length === 0) {
    return (
      <p className="text-[12px] text-muted-foreground">
        {t`No AI requests logged yet. Run a quick chat or a Scan, then refresh this panel.`}
      </p>
    );
  }
  return (
    <div className="flex flex-col gap-1.5" data-testid="recent-calls">
      <div className="flex items-baseline gap-2">
        <span className="text-[12px] font-semibold">{t`Recent calls`}</span>
        <span className="text-[11px] text-muted-foreground">{t`latest 30`}</span>
      </div>
      <div role="table" className="text-[11.5px]">
        <div role="row" className={cn(tableColumns, "px-2 pb-1 text-[10.5px] uppercase tracking-[0.1em] text-muted-foreground")}>
          <span role="columnheader">{t`Feature`}</span>
          <span role="columnheader">{t`Tokens`}</span>
          <span role="columnheader">{t`Cost`}</span>
          <span role="columnheader">{t`Time`}</span>
        </div>
        {events.map((event, index) => (
          <UsageEventRow key={event.id} event={event} shaded={index % 2 === 1} />
        ))}
      </div>
    </div>
  );
}

function UsageEventRow({ event, shaded }: { event: UsageEvent; shaded: boolean }) {
  const { t } = useLingui();
  const label = featureLabel(event.feature);
  const funded = isProductFunded(event);
  const effort = event.metadata.reasoningEffort;
  const provider = isAiProvider(event.provider) ? providerLabels[event.provider] : event.provider;
  const source = funded
    ? t`Quorvel`
    : [provider, event.model, ...(typeof effort === "string" && effort !== "default" ? [effort] : [])].join(" · ");
  const duration = event.metadata.durationMs;
  return (
    <div role="row" className={cn(tableColumns, "rounded-md px-2 py-1.5", shaded && "bg-black/[.03] dark:bg-white/[.04]")}>
      <span role="cell" className="min-w-0">
        <span className="block truncate font-medium">{"message" in label ? t(label.message) : label.raw}</span>
        <span className="block truncate text-[10.5px] text-muted-foreground">{source}</span>
      </span>
      <span role="cell" className="tabular-nums">
        <span className="block">{formatTokenCount(event.totalTokens)}</span>
        <span className="block text-[10.5px] text-muted-foreground">
          {t`${formatTokenCount(event.inputTokens)} in · ${formatTokenCount(event.outputTokens)} out`}
        </span>
      </span>
      <span role="cell" className="tabular-nums">
        {funded ? (
          "—"
        ) : (
          <>
            <span className="block">{formatEventCost(event.estimatedCostUsd)}</span>
            <span className="block text-[10.5px] text-muted-foreground">{t`estimate`}</span>
          </>
        )}
      </span>
      <span role="cell" className="tabular-nums">
        <span className="block">{typeof duration === "number" ? formatDuration(duration) : "—"}</span>
        <span className="block text-[10.5px] text-muted-foreground">{formatEventTime(event.createdAt)}</span>
      </span>
    </div>
  );
}

function DashboardLink({ provider, icon = false }: { provider: AiProvider; icon?: boolean }) {
  const { t } = useLingui();
  const dashboard = providerDashboards[provider];
  return (
    <a
      href={dashboard.url}
      target="_blank"
      rel="noreferrer"
      className="inline-flex items-center gap-1 text-[11.5px] font-medium text-teal-700 underline-offset-2 hover:underline dark:text-teal-300"
    >
      {t(dashboard.label)}
      {icon && <ExternalLinkIcon className="size-3" aria-hidden />}
    </a>
  );
}

export function ProviderBalance({ provider, balance }: { provider: AiProvider; balance: Balance }) {
  const { t } = useLingui();
  const note = (text: string, tone?: "error") => (
    <p className={cn("text-[11.5px] leading-[1.5]", tone === "error" ? "text-destructive" : "text-muted-foreground")}>{text}</p>
  );
  if (balance?.status === "balance") {
    return (
      <div className="flex flex-col gap-1 rounded-lg bg-background/70 px-3 py-2" data-testid={`balance-${provider}`}>
        <div className="flex items-baseline gap-2 text-[12px]">
          <span className="font-semibold">{t`${providerLabels[provider]} balance`}</span>
          {balance.isAvailable ? (
            <span className="text-emerald-700 dark:text-emerald-400">{t`available`}</span>
          ) : (
            <span className="text-destructive">{t`not available`}</span>
          )}
        </div>
        <span className="text-[14px] font-semibold tabular-nums">
          {balance.currency} {formatBalance(balance.totalBalance)}
        </span>
        <span className="text-[11px] text-muted-foreground tabular-nums">
          {t`topped up ${formatBalance(balance.toppedUpBalance)} · granted ${formatBalance(balance.grantedBalance)}`}
        </span>
        <DashboardLink provider={provider} icon />
      </div>
    );
  }
  let text: ReactNode;
  if (balance === null) text = note(t`Open the provider dashboard to check billing and remaining balance.`);
  else if (balance.status === "not_configured") text = note(t`Add a key for Quorvel estimates. Check balance in the provider dashboard.`);
  else text = note(balance.message, balance.status === "error" ? "error" : undefined);
  return (
    <div className="flex flex-col gap-1" data-testid={`balance-${provider}`}>
      <DashboardLink provider={provider} />
      {text}
    </div>
  );
}
