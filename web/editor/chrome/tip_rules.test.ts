import { describe, expect, it } from "vitest";
import {
  anyConnectorActivity,
  anyDocumentScanned,
  hoursSince,
  shouldSuggestBrief,
  shouldSuggestConnector,
  shouldSuggestScan,
} from "./tip_rules";

describe("shouldSuggestScan", () => {
  const never = { characters: 1200, scanState: "never_scanned", hasEverScanned: false, dismissed: false };
  it.each([
    ["1,200 characters never scanned", never, true],
    ["1,199 characters", { ...never, characters: 1199 }, false],
    ["dismissed", { ...never, dismissed: true }, false],
    ["something scanned anywhere", { ...never, hasEverScanned: true }, false],
    ["a document already scanned", { ...never, scanState: "outdated" }, false],
    ["an empty document", { ...never, scanState: "empty" }, false],
  ])("%s: %s", (_name, input, expected) => {
    expect(shouldSuggestScan(input)).toBe(expected);
  });
});

describe("shouldSuggestBrief", () => {
  it.each([
    [{ briefCharacters: 240, hasEverScanned: true, dismissed: false }, true],
    [{ briefCharacters: 241, hasEverScanned: true, dismissed: false }, false],
    [{ briefCharacters: 0, hasEverScanned: false, dismissed: false }, false],
    [{ briefCharacters: 0, hasEverScanned: true, dismissed: true }, false],
  ])("%j: %s", (input, expected) => {
    expect(shouldSuggestBrief(input)).toBe(expected);
  });
});

describe("shouldSuggestConnector", () => {
  it.each([
    ["never answered a tip", { hasUsedConnector: false, dismissed: false, hoursSinceLastTip: null }, true],
    ["answered 23 hours ago", { hasUsedConnector: false, dismissed: false, hoursSinceLastTip: 23 }, false],
    ["answered 24 hours ago", { hasUsedConnector: false, dismissed: false, hoursSinceLastTip: 24 }, true],
    ["dismissed", { hasUsedConnector: false, dismissed: true, hoursSinceLastTip: null }, false],
    ["used the connector", { hasUsedConnector: true, dismissed: false, hoursSinceLastTip: null }, false],
    ["unknown use counts as used", { dismissed: false, hoursSinceLastTip: null }, false],
  ])("%s: %s", (_name, input, expected) => {
    expect(shouldSuggestConnector(input)).toBe(expected);
  });

  it("counts the hours since an answer, and none for no answer or an unreadable time", () => {
    const now = Date.parse("2026-03-02T12:00:00.000Z");
    expect(hoursSince("2026-03-01T12:00:00.000Z", now)).toBe(24);
    expect(hoursSince(null, now)).toBeNull();
    expect(hoursSince("yesterday", now)).toBeNull();
  });
});

describe("what the workspace passes on", () => {
  it("finds a scanned document and connector activity in any list", () => {
    expect(anyDocumentScanned([{ scanState: "never_scanned" }, { scanState: "outdated" }])).toBe(true);
    expect(anyDocumentScanned([{ scanState: "empty" }, { scanState: "unread" }])).toBe(false);
    expect(anyConnectorActivity([{ connectorActivity: null }, { connectorActivity: { client: null } }])).toBe(true);
    expect(anyConnectorActivity([{ connectorActivity: null }, {}])).toBe(false);
  });
});
