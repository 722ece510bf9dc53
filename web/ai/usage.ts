// The project's AI usage as the service reports it, read defensively (a missing part counts as
// nothing), and the number formats the settings dialog shows it in. English conventions
// throughout: the figures are estimates in US dollars.

import type { MessageDescriptor } from "@lingui/core";
import { msg } from "@lingui/core/macro";

export interface UsageTotals {
  requests: number;
  totalTokens: number;
  inputTokens: number;
  outputTokens: number;
  estimatedCostUsd: number;
}

export type ProviderBalance =
  | null
  | { status: "not_configured" }
  | { status: "error"; message: string }
  | { status: "unsupported"; message: string }
  | {
      status: "balance";
      isAvailable: boolean;
      currency: string;
      totalBalance: number;
      toppedUpBalance: number;
      grantedBalance: number;
    };

export interface ProviderUsage {
  totalTokens: number;
  estimatedCostUsd: number;
  balance: ProviderBalance;
}

export interface UsageEvent {
  id: string;
  feature: string;
  provider: string;
  model: string;
  totalTokens: number;
  inputTokens: number;
  outputTokens: number;
  estimatedCostUsd: number;
  createdAt: unknown;
  metadata: { durationMs?: unknown; reasoningEffort?: unknown; fundedByQuorvel?: unknown };
}

const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
const count = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function totalsOf(report: unknown): UsageTotals {
  const totals = record(record(report).totals);
  return {
    requests: count(totals.requests),
    totalTokens: count(totals.totalTokens),
    inputTokens: count(totals.inputTokens),
    outputTokens: count(totals.outputTokens),
    estimatedCostUsd: count(totals.estimatedCostUsd),
  };
}

export function balanceOf(value: unknown): ProviderBalance {
  if (!value || typeof value !== "object") return null;
  const balance = value as Record<string, unknown>;
  switch (balance.status) {
    case "not_configured":
      return { status: "not_configured" };
    case "error":
    case "unsupported":
      return { status: balance.status, message: text(balance.message) };
  }
  if (!("totalBalance" in balance) && !("isAvailable" in balance)) return null;
  return {
    status: "balance",
    isAvailable: balance.isAvailable === true,
    currency: text(balance.currency),
    totalBalance: count(Number(balance.totalBalance)),
    toppedUpBalance: count(Number(balance.toppedUpBalance)),
    grantedBalance: count(Number(balance.grantedBalance)),
  };
}

export function providerUsageOf(report: unknown, provider: string): ProviderUsage {
  const entry = record(record(record(report).byProvider)[provider]);
  return { totalTokens: count(entry.totalTokens), estimatedCostUsd: count(entry.estimatedCostUsd), balance: balanceOf(entry.balance) };
}

export function recentEventsOf(report: unknown): UsageEvent[] {
  const events = record(report).recentEvents;
  if (!Array.isArray(events)) return [];
  return events.map((value, index) => {
    const event = record(value);
    return {
      id: text(event.id) || String(index),
      feature: text(event.feature),
      provider: text(event.provider),
      model: text(event.model),
      totalTokens: count(event.totalTokens),
      inputTokens: count(event.inputTokens),
      outputTokens: count(event.outputTokens),
      estimatedCostUsd: count(event.estimatedCostUsd),
      createdAt: event.createdAt,
      metadata: record(event.metadata),
    };
  });
}

const featureLabels: Record<string, MessageDescriptor> = {
  take_stock: msg`Take Stock`,
  document_intake: msg`Scan intake`,
  project_brief: msg`Project Brief`,
  ask_quorvel: msg`Ask Quorvel`,
  quick_chat: msg`Quick chat`,
  quorvel_quick: msg`Quorvel quick`,
  scan_summary: msg`Scan summary`,
  quorvel_router: msg`Quorvel router`,
};

/** The catalog message naming a feature, or the feature's own id when it has none. */
export function featureLabel(feature: string): { message: MessageDescriptor } | { raw: string } {
  return Object.hasOwn(featureLabels, feature) ? { message: featureLabels[feature] } : { raw: feature };
}

/** The service's own model did the work, not the user's key. */
export function isProductFunded(event: Pick<UsageEvent, "feature" | "metadata">): boolean {
  return event.metadata.fundedByQuorvel === true || event.feature === "quorvel_router";
}

const grouped = new Intl.NumberFormat("en-US");
const compact = new Intl.NumberFormat("en-US", { notation: "compact" });
const dollars = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD", maximumFractionDigits: 2 });
const balanceNumber = new Intl.NumberFormat("en-US", { maximumFractionDigits: 4 });

export function formatTokenCount(tokens: number): string {
  return tokens >= 100_000 ? compact.format(tokens) : grouped.format(tokens);
}

export function formatProviderCost(usd: number): string {
  if (usd === 0) return "$0.00";
  if (usd < 0.01) return "<$0.01";
  return dollars.format(usd);
}

export function formatEventCost(usd: number): string {
  if (usd === 0) return "$0";
  if (usd < 0.0001) return "<$0.0001";
  if (usd < 0.01) return `$${usd.toFixed(4)}`;
  return dollars.format(usd);
}

export function formatBalance(amount: number): string {
  return balanceNumber.format(amount);
}

export function formatDuration(ms: number): string {
  return ms < 1_000 ? `${Math.round(ms)} ms` : `${(ms / 1_000).toFixed(1)} s`;
}

export function formatEventTime(value: unknown): string {
  const date = value instanceof Date ? value : new Date(typeof value === "string" || typeof value === "number" ? value : NaN);
  if (Number.isNaN(date.getTime())) return "—";
  return date.toLocaleTimeString("en-US", { hour: "2-digit", minute: "2-digit" });
}
