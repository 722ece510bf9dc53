// When the editor offers a tip: the Scan once a never-scanned document is long enough to be worth
// reading, the brief once the writer has scanned something but wrote little or no brief, and the
// outside-assistant connector to someone who never used it, at most once a day after any tip.

export const scanSuggestionMinCharacters = 1200;
export const briefSuggestionMaxCharacters = 240;
export const connectorTipCooldownHours = 24;

export function shouldSuggestScan(input: { characters: number; scanState: string; hasEverScanned: boolean; dismissed: boolean }): boolean {
  if (input.dismissed || input.hasEverScanned || input.scanState !== "never_scanned") return false;
  return input.characters >= scanSuggestionMinCharacters;
}

export function shouldSuggestBrief(input: { briefCharacters: number; hasEverScanned: boolean; dismissed: boolean }): boolean {
  if (input.dismissed || !input.hasEverScanned) return false;
  return input.briefCharacters <= briefSuggestionMaxCharacters;
}

export function shouldSuggestConnector(input: {
  hasUsedConnector?: boolean;
  dismissed: boolean;
  hoursSinceLastTip: number | null;
}): boolean {
  if (input.dismissed || input.hasUsedConnector !== false) return false;
  return input.hoursSinceLastTip === null || input.hoursSinceLastTip >= connectorTipCooldownHours;
}

export function hoursSince(iso: string | null, now: number): number | null {
  if (!iso) return null;
  const then = Date.parse(iso);
  return Number.isNaN(then) ? null : (now - then) / 3_600_000;
}

type ScannedLike = { scanState?: string | null };
type ConnectedLike = { connectorActivity?: unknown };

export function anyDocumentScanned(documents: readonly ScannedLike[]): boolean {
  return documents.some((document) => document.scanState === "fresh" || document.scanState === "outdated");
}

export function anyConnectorActivity(documents: readonly ConnectedLike[]): boolean {
  return documents.some((document) => !!document.connectorActivity);
}
