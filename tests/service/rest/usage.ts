// The project's AI usage: the calls the service counted, summed over the project and per
// provider, the 30 latest shown newest first, and each provider's balance as the provider
// reported it. The stand-in makes no AI calls itself, so tests seed the calls and balances.
import { v1 } from "./request";
import type { Route } from "./route";
import { iso, type Ms } from "./state";
import type { RestStore } from "./store";

export interface StoredUsageEvent {
  id: string;
  projectId: string;
  feature: string;
  provider: string;
  model: string;
  inputTokens: number;
  outputTokens: number;
  estimatedCostUsd: number;
  createdAt: Ms;
  metadata: Record<string, unknown>;
}

/** A call as a test seeds it: the token counts and the time may be left out. */
export type SeedUsageEvent = Partial<Omit<StoredUsageEvent, "projectId" | "createdAt">> & {
  projectId: string;
  createdAt?: Ms;
};

export const recentEventLimit = 30;

export function usageReport(store: RestStore, projectId: string): unknown {
  const events = store.state.usageEvents.filter((event) => event.projectId === projectId);
  const sum = (pick: (event: StoredUsageEvent) => number, list = events) => list.reduce((total, event) => total + pick(event), 0);
  const tokens = (event: StoredUsageEvent) => event.inputTokens + event.outputTokens;
  const providers = new Set([...events.map((event) => event.provider), ...Object.keys(store.state.providerBalances)]);
  const byProvider = Object.fromEntries(
    [...providers].map((provider) => {
      const own = events.filter((event) => event.provider === provider);
      return [
        provider,
        {
          totalTokens: sum(tokens, own),
          estimatedCostUsd: sum((event) => event.estimatedCostUsd, own),
          balance: store.state.providerBalances[provider] ?? null,
        },
      ];
    }),
  );
  const recentEvents = [...events]
    .sort((a, b) => b.createdAt - a.createdAt)
    .slice(0, recentEventLimit)
    .map(({ projectId: _project, createdAt, ...event }) => ({
      ...event,
      totalTokens: tokens(event as StoredUsageEvent),
      createdAt: iso(createdAt),
    }));
  return {
    totals: {
      requests: events.length,
      totalTokens: sum(tokens),
      inputTokens: sum((event) => event.inputTokens),
      outputTokens: sum((event) => event.outputTokens),
      estimatedCostUsd: sum((event) => event.estimatedCostUsd),
    },
    byProvider,
    recentEvents,
  };
}

export function seedUsageEvent(store: RestStore, seed: SeedUsageEvent): void {
  store.state.usageEvents.push({
    id: seed.id ?? store.newId("use"),
    feature: "quick_chat",
    provider: "gemini",
    model: "gemini-3.5-flash-lite",
    inputTokens: 0,
    outputTokens: 0,
    estimatedCostUsd: 0,
    metadata: {},
    ...seed,
    createdAt: seed.createdAt ?? store.now(),
  });
}

export function addUsageRoutes(route: Route, store: RestStore): void {
  route("GET", `${v1}/projects/:id/usage`, (request) => {
    store.project(request.params.id);
    return usageReport(store, request.params.id);
  });
}
