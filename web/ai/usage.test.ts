import { describe, expect, it } from "vitest";
import {
  balanceOf,
  featureLabel,
  formatBalance,
  formatDuration,
  formatEventCost,
  formatEventTime,
  formatProviderCost,
  formatTokenCount,
  isProductFunded,
  providerUsageOf,
  recentEventsOf,
  totalsOf,
} from "./usage";

describe("number formats", () => {
  it.each<[string, (n: number) => string, number, string]>([
    ["tokens", formatTokenCount, 99_999, "99,999"],
    ["tokens", formatTokenCount, 123_456, "123K"],
    ["tokens", formatTokenCount, 0, "0"],
    ["tokens", formatTokenCount, 2_450_000, "2.5M"],
    ["provider cost", formatProviderCost, 0, "$0.00"],
    ["provider cost", formatProviderCost, 0.004, "<$0.01"],
    ["provider cost", formatProviderCost, 1.5, "$1.50"],
    ["provider cost", formatProviderCost, 1234.567, "$1,234.57"],
    ["event cost", formatEventCost, 0, "$0"],
    ["event cost", formatEventCost, 0.00005, "<$0.0001"],
    ["event cost", formatEventCost, 0.0042, "$0.0042"],
    ["event cost", formatEventCost, 0.25, "$0.25"],
    ["balance", formatBalance, 12.345678, "12.3457"],
    ["balance", formatBalance, 3, "3"],
    ["duration", formatDuration, 640, "640 ms"],
    ["duration", formatDuration, 1_250, "1.3 s"],
  ])("%s of %s is %s", (_kind, format, value, expected) => {
    expect(format(value)).toBe(expected);
  });

  it("shows a dash for a time that is no date, and hours and minutes otherwise", () => {
    expect(formatEventTime("yesterday-ish")).toBe("—");
    expect(formatEventTime(undefined)).toBe("—");
    expect(formatEventTime(new Date(2026, 0, 2, 9, 5))).toMatch(/^09:05/);
  });
});

describe("reading a usage report", () => {
  it("counts missing parts as nothing", () => {
    expect(totalsOf({})).toEqual({ requests: 0, totalTokens: 0, inputTokens: 0, outputTokens: 0, estimatedCostUsd: 0 });
    expect(providerUsageOf({ byProvider: {} }, "openai")).toEqual({ totalTokens: 0, estimatedCostUsd: 0, balance: null });
    expect(recentEventsOf({ recentEvents: null })).toEqual([]);
    expect(recentEventsOf({ recentEvents: [{ id: "e1", feature: "quick_chat" }] })[0].metadata).toEqual({});
  });

  it.each<[string, unknown, unknown]>([
    ["none reported", null, null],
    ["not configured", { status: "not_configured" }, { status: "not_configured" }],
    ["an error with its message", { status: "error", message: "Key refused" }, { status: "error", message: "Key refused" }],
    ["unsupported", { status: "unsupported", message: "No balance API" }, { status: "unsupported", message: "No balance API" }],
    [
      "a balance, with amounts given as texts",
      { isAvailable: true, currency: "USD", totalBalance: "10.5", toppedUpBalance: "8", grantedBalance: "2.5" },
      { status: "balance", isAvailable: true, currency: "USD", totalBalance: 10.5, toppedUpBalance: 8, grantedBalance: 2.5 },
    ],
  ])("a balance: %s", (_name, given, expected) => {
    expect(balanceOf(given)).toEqual(expected);
  });
});

describe("usage events", () => {
  it.each<[string, string, boolean]>([
    ["router work", "quorvel_router", true],
    ["marked as funded", "quick_chat", true],
    ["paid with the user's key", "quick_chat", false],
  ])("%s is product-funded: %s", (name, feature, expected) => {
    const metadata = name === "marked as funded" ? { fundedByQuorvel: true } : {};
    expect(isProductFunded({ feature, metadata })).toBe(expected);
  });

  it("labels known features from the catalog and shows any other as its id", () => {
    expect(featureLabel("take_stock")).toMatchObject({ message: { id: "AYkB4s" } });
    expect(featureLabel("character_interview")).toEqual({ raw: "character_interview" });
    expect(featureLabel("toString")).toEqual({ raw: "toString" });
  });
});
