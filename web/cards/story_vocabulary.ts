// Every enumerated value of the story model with its label, and the few rules several
// subsystems share over them: which item states are closed, the language and Scan prompt
// rules, and which Charter rules are in force. No state, no storage, no requests.
// Values are the service's wire values; each list's order is the order selectors offer.
// Labels are message descriptors, looked up where they are shown; shared English texts are one
// message ("Canon", "Style", "Open", "Resolved", "Other", "Unknown").

import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import { toInstant, type CharterItem, type DateTime } from "@/api/model";

const DRAFT: MessageDescriptor = msg`Draft`;
const CANON: MessageDescriptor = msg`Canon`;
const STYLE: MessageDescriptor = msg`Style`;
const OPEN: MessageDescriptor = msg`Open`;
const RESOLVED: MessageDescriptor = msg`Resolved`;
const OTHER: MessageDescriptor = msg`Other`;
const UNKNOWN: MessageDescriptor = msg`Unknown`;

export const documentStatuses = ["draft", "canon", "material"] as const;
export type DocumentStatus = (typeof documentStatuses)[number];
export const documentStatusLabels: Record<DocumentStatus, MessageDescriptor> = {
  draft: DRAFT,
  canon: CANON,
  material: msg`Material (not exportable)`,
};

/** "unread" (a document made offline) has no label: views show no text for it. */
export type ScanState = "fresh" | "outdated" | "never_scanned" | "empty" | "unread";
export const scanStateLabels: Record<Exclude<ScanState, "unread">, MessageDescriptor> = {
  fresh: msg`Scanned`,
  outdated: msg`Scan out of date`,
  never_scanned: msg`Never scanned`,
  empty: msg`Nothing to scan`,
};

export const checklistCategories = ["structure", "source", "continuity", "style", "decision", "risk"] as const;
export type ChecklistCategory = (typeof checklistCategories)[number];
export const checklistCategoryLabels: Record<ChecklistCategory, MessageDescriptor> = {
  structure: msg`Structure`,
  source: msg`Sources`,
  continuity: msg`Continuity`,
  style: STYLE,
  decision: msg`Decisions`,
  risk: msg`Risks`,
};

export type ItemState = "open" | "accepted" | "resolved" | "dismissed";
const itemStateLabels: Record<ItemState, MessageDescriptor> = {
  open: OPEN,
  accepted: msg`Accepted`,
  resolved: RESOLVED,
  dismissed: msg`Dismissed`,
};
export const checklistStateLabels: Record<ItemState, MessageDescriptor> = { ...itemStateLabels };
export const charterStateLabels: Record<ItemState, MessageDescriptor> = { ...itemStateLabels };
/** Only the service dismisses an item: "dismissed" is shown, never offered. */
export const checklistStateOptions = ["open", "accepted", "resolved"] as const satisfies readonly ItemState[];
export const charterStateOptions = ["open", "accepted", "resolved"] as const satisfies readonly ItemState[];

export function isClosedState(state: string | null | undefined): boolean {
  return state === "resolved" || state === "dismissed";
}

export const characterRoles = ["protagonist", "narrator", "antagonist", "supporting", "mentioned", "unknown"] as const;
export type CharacterRole = (typeof characterRoles)[number];
export const characterRoleLabels: Record<CharacterRole, MessageDescriptor> = {
  protagonist: msg`Protagonist`,
  narrator: msg`Narrator`,
  antagonist: msg`Antagonist`,
  supporting: msg`Supporting`,
  mentioned: msg`Mentioned`,
  unknown: UNKNOWN,
};

export const characterPovValues = ["viewpoint", "secondary_viewpoint", "mentioned_only", "not_pov", "unknown"] as const;
export type CharacterPov = (typeof characterPovValues)[number];
export const characterPovLabels: Record<CharacterPov, MessageDescriptor> = {
  viewpoint: msg`POV`,
  secondary_viewpoint: msg`Secondary POV`,
  mentioned_only: msg`Mentioned only`,
  not_pov: msg`Not POV`,
  unknown: UNKNOWN,
};

export const cardStatuses = ["to_verify", "canon", "unused"] as const;
export type CardStatus = (typeof cardStatuses)[number];
export const cardStatusLabels: Record<CardStatus, MessageDescriptor> = {
  to_verify: msg`To verify`,
  canon: CANON,
  unused: msg`Unused`,
};

export const charterCategories = ["narrative_mode", "tone", "style", "reader", "watchlist"] as const;
export type CharterCategory = (typeof charterCategories)[number];
export const charterCategoryLabels: Record<CharterCategory, MessageDescriptor> = {
  narrative_mode: msg`Narrative mode`,
  tone: msg`Tone`,
  style: STYLE,
  reader: msg`How to read me`,
  watchlist: msg`Watchlist`,
};

export const sourceTypes = ["web", "book", "article", "archive", "note", "other"] as const;
export type SourceType = (typeof sourceTypes)[number];
export const sourceTypeLabels: Record<SourceType, MessageDescriptor> = {
  web: msg`Web`,
  book: msg`Book`,
  article: msg`Article`,
  archive: msg`Archive`,
  note: msg`Note`,
  other: OTHER,
};

export const sourceReliabilities = ["low", "medium", "high"] as const;
export type SourceReliability = (typeof sourceReliabilities)[number];
export const sourceReliabilityLabels: Record<SourceReliability, MessageDescriptor> = {
  low: msg`Low`,
  medium: msg`Medium`,
  high: msg`High`,
};

export const projectKinds = ["fiction", "nonfiction", "script", "comic", "game", "other"] as const;
export type ProjectKind = (typeof projectKinds)[number];
export const projectKindLabels: Record<ProjectKind, MessageDescriptor> = {
  fiction: msg`Fiction`,
  nonfiction: msg`Non-fiction`,
  script: msg`Script`,
  comic: msg`Comic`,
  game: msg`Game`,
  other: OTHER,
};

/** "auto": detected from the text. Independent of the interface language. */
export const projectLanguages = ["auto", "it", "en", "fr", "es", "de", "pt"] as const;
export type ProjectLanguage = (typeof projectLanguages)[number];
export const projectLanguageLabels: Record<ProjectLanguage, MessageDescriptor> = {
  auto: msg`Autodetect`,
  it: msg`Italian`,
  en: msg`English`,
  fr: msg`French`,
  es: msg`Spanish`,
  de: msg`German`,
  pt: msg`Portuguese`,
};
/** Fixed English names, used only inside prompts. */
export const projectLanguageNames: Record<ProjectLanguage, string> = {
  auto: "Autodetect",
  it: "Italian",
  en: "English",
  fr: "French",
  es: "Spanish",
  de: "German",
  pt: "Portuguese",
};

export const annotationStates = ["open", "resolved", "ignored"] as const;
export type AnnotationState = (typeof annotationStates)[number];
export const annotationStateLabels: Record<AnnotationState, MessageDescriptor> = {
  open: OPEN,
  resolved: RESOLVED,
  ignored: msg`Ignored`,
};

// ---- Languages and the Scan prompt. Built in code in English and Italian only. ----

export function resolveProjectLanguage(projectLanguage: string, detectedLanguage: string): string {
  return projectLanguage === "auto" ? detectedLanguage : projectLanguage;
}

export function replyLanguageSentence(language: string, fallback: string): string {
  const chosen = language === "auto" ? fallback : language;
  if (chosen === "auto") return "Reply in the language of the text.";
  return `Reply in ${projectLanguageNames[chosen as ProjectLanguage] ?? chosen}.`;
}

export type ScanTarget = "selection" | "brief" | "document";

export interface ScanRequest {
  target: string;
  language: string;
}

const knownTarget = (target: string): ScanTarget => (target === "selection" || target === "brief" ? target : "document");

const italianTargets: Record<ScanTarget, string> = {
  selection: "questo passaggio selezionato",
  brief: "questo brief di progetto",
  document: "questo documento",
};
const englishTargets: Record<ScanTarget, string> = {
  selection: "this selected passage",
  brief: "this project brief",
  document: "this document",
};

export function buildScanPrompt({ target, language }: ScanRequest): string {
  const scanned = knownTarget(target);
  if (language === "it") {
    return (
      `Scansiona ${italianTargets[scanned]}. Rispondi in italiano in massimo 110 parole: ` +
      "una frase su cosa hai aggiornato nella memoria, una o due osservazioni utili, " +
      "e una domanda finale per capire se voglio discutere un punto specifico o continuare a scrivere. " +
      "Suggerisci checklist, charter o ricerca solo se serve davvero."
    );
  }
  return (
    `Scan ${englishTargets[scanned]}. ${replyLanguageSentence(language, language)} Use at most 110 words: ` +
    "one sentence about what project memory was updated, one or two useful observations, " +
    "and one final question asking whether I want to discuss a specific point or keep writing. " +
    "Suggest checklist, Charter, or research only when it is genuinely useful."
  );
}

const italianProgress: Record<ScanTarget, string> = {
  selection: "Scan del passaggio...",
  brief: "Scan del project brief...",
  document: "Scan del documento...",
};
const englishProgress: Record<ScanTarget, string> = {
  selection: "Scanning this passage...",
  brief: "Scanning the project brief...",
  document: "Scanning this document...",
};

/** The line shown in the conversation in place of the Scan prompt while the Scan runs. */
export function scanProgressLabel({ target, language }: ScanRequest): string {
  return (language === "it" ? italianProgress : englishProgress)[knownTarget(target)];
}

// ---- Charter rules in force: the most recently edited accepted rules go with every reply. ----

export const CHARTER_LAW_ITEM_LIMIT = 50;
/** The length in UTF-16 units that a Charter item card counts `charterRuleText` against. */
export const CHARTER_RULE_MAX_LENGTH = 280;

/** The fields of a `CharterItem` the rules read; a missing time is taken as unreadable. */
export type CharterRuleLike = Pick<CharterItem, "id"> & { state: string; updatedAt: DateTime | null | undefined };

/** A time that cannot be read counts as older than every readable one. */
const editedAt = (item: CharterRuleLike): number => toInstant(item.updatedAt) ?? -Infinity;

const accepted = <T extends CharterRuleLike>(items: readonly T[]) => items.filter((item) => item.state === "accepted");

/** Newest first; the sort is stable, so equal times keep the project's list order. */
export function charterItemsInForce<T extends CharterRuleLike>(items: readonly T[]): T[] {
  return accepted(items)
    .map((item) => ({ item, time: editedAt(item) }))
    .sort((a, b) => (a.time === b.time ? 0 : a.time > b.time ? -1 : 1))
    .slice(0, CHARTER_LAW_ITEM_LIMIT)
    .map(({ item }) => item);
}

export function charterIdsInForce(items: readonly CharterRuleLike[]): Set<string> {
  return new Set(charterItemsInForce(items).map((item) => item.id));
}

export function charterItemsNotInForce(items: readonly CharterRuleLike[]): number {
  return Math.max(0, accepted(items).length - CHARTER_LAW_ITEM_LIMIT);
}

export function charterRuleText(title: string | null | undefined, content: string | null | undefined): string {
  const head = (title ?? "").trim();
  const body = (content ?? "").trim();
  const text = head && body ? `${head} — ${body}` : body || head;
  return text.replace(/\s+/g, " ").trim();
}
