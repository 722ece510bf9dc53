import { describe, expect, it } from "vitest";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";
import * as vocabulary from "./story_vocabulary";
import {
  buildScanPrompt,
  charterIdsInForce,
  charterItemsInForce,
  charterItemsNotInForce,
  charterRuleText,
  isClosedState,
  replyLanguageSentence,
  resolveProjectLanguage,
  scanProgressLabel,
  type CharterRuleLike,
} from "./story_vocabulary";

describe("labels", () => {
  // Each table's English texts, in the order its values are offered.
  const english: Record<string, Record<string, string>> = {
    documentStatusLabels: { draft: "Draft", canon: "Canon", material: "Material (not exportable)" },
    scanStateLabels: { fresh: "Scanned", outdated: "Scan out of date", never_scanned: "Never scanned", empty: "Nothing to scan" },
    checklistCategoryLabels: {
      structure: "Structure",
      source: "Sources",
      continuity: "Continuity",
      style: "Style",
      decision: "Decisions",
      risk: "Risks",
    },
    checklistStateLabels: { open: "Open", accepted: "Accepted", resolved: "Resolved", dismissed: "Dismissed" },
    charterStateLabels: { open: "Open", accepted: "Accepted", resolved: "Resolved", dismissed: "Dismissed" },
    characterRoleLabels: {
      protagonist: "Protagonist",
      narrator: "Narrator",
      antagonist: "Antagonist",
      supporting: "Supporting",
      mentioned: "Mentioned",
      unknown: "Unknown",
    },
    characterPovLabels: {
      viewpoint: "POV",
      secondary_viewpoint: "Secondary POV",
      mentioned_only: "Mentioned only",
      not_pov: "Not POV",
      unknown: "Unknown",
    },
    cardStatusLabels: { to_verify: "To verify", canon: "Canon", unused: "Unused" },
    charterCategoryLabels: {
      narrative_mode: "Narrative mode",
      tone: "Tone",
      style: "Style",
      reader: "How to read me",
      watchlist: "Watchlist",
    },
    sourceTypeLabels: { web: "Web", book: "Book", article: "Article", archive: "Archive", note: "Note", other: "Other" },
    sourceReliabilityLabels: { low: "Low", medium: "Medium", high: "High" },
    projectKindLabels: {
      fiction: "Fiction",
      nonfiction: "Non-fiction",
      script: "Script",
      comic: "Comic",
      game: "Game",
      other: "Other",
    },
    projectLanguageLabels: {
      auto: "Autodetect",
      it: "Italian",
      en: "English",
      fr: "French",
      es: "Spanish",
      de: "German",
      pt: "Portuguese",
    },
    annotationStateLabels: { open: "Open", resolved: "Resolved", ignored: "Ignored" },
  };
  const tables = vocabulary as unknown as Record<string, Record<string, { id: string }>>;

  it.each(Object.keys(english))("%s name the catalog messages of their English texts", (name) => {
    expect(Object.keys(tables[name])).toEqual(Object.keys(english[name]));
    for (const [value, text] of Object.entries(english[name])) {
      expect(tables[name][value].id, `${name}.${value}`).toBe(messageId(text));
    }
  });

  it.each([
    ["documentStatuses", "documentStatusLabels"],
    ["checklistCategories", "checklistCategoryLabels"],
    ["characterRoles", "characterRoleLabels"],
    ["characterPovValues", "characterPovLabels"],
    ["cardStatuses", "cardStatusLabels"],
    ["charterCategories", "charterCategoryLabels"],
    ["sourceTypes", "sourceTypeLabels"],
    ["sourceReliabilities", "sourceReliabilityLabels"],
    ["projectKinds", "projectKindLabels"],
    ["projectLanguages", "projectLanguageLabels"],
    ["annotationStates", "annotationStateLabels"],
  ])("%s offers the values of %s in order", (list, labels) => {
    expect((vocabulary as unknown as Record<string, string[]>)[list]).toEqual(Object.keys(english[labels]));
  });

  it("never offers dismissed", () => {
    expect(vocabulary.checklistStateOptions).toEqual(["open", "accepted", "resolved"]);
    expect(vocabulary.charterStateOptions).toEqual(["open", "accepted", "resolved"]);
  });
});

describe("isClosedState", () => {
  it.each([
    ["resolved", true],
    ["dismissed", true],
    ["open", false],
    ["accepted", false],
    ["ignored", false],
    [undefined, false],
  ])("%s -> %s", (state, closed) => {
    expect(isClosedState(state)).toBe(closed);
  });
});

describe("languages", () => {
  it.each([
    ["auto", "it", "it"],
    ["fr", "it", "fr"],
    ["auto", "auto", "auto"],
  ])("project %s with detected %s resolves to %s", (project, detected, resolved) => {
    expect(resolveProjectLanguage(project, detected)).toBe(resolved);
  });

  it.each([
    ["de", "it", "Reply in German."],
    ["auto", "pt", "Reply in Portuguese."],
    ["auto", "auto", "Reply in the language of the text."],
  ])("replyLanguageSentence(%s, %s)", (language, fallback, sentence) => {
    expect(replyLanguageSentence(language, fallback)).toBe(sentence);
  });
});

describe("the Scan prompt", () => {
  const english = (target: string, reply: string) =>
    `Scan ${target}. ${reply} Use at most 110 words: one sentence about what project memory was updated, ` +
    "one or two useful observations, and one final question asking whether I want to discuss a specific point " +
    "or keep writing. Suggest checklist, Charter, or research only when it is genuinely useful.";
  const italian = (target: string) =>
    `Scansiona ${target}. Rispondi in italiano in massimo 110 parole: una frase su cosa hai aggiornato nella ` +
    "memoria, una o due osservazioni utili, e una domanda finale per capire se voglio discutere un punto " +
    "specifico o continuare a scrivere. Suggerisci checklist, charter o ricerca solo se serve davvero.";

  it.each([
    ["selection", "en", english("this selected passage", "Reply in English.")],
    ["brief", "pt", english("this project brief", "Reply in Portuguese.")],
    ["document", "auto", english("this document", "Reply in the language of the text.")],
    ["chapter", "fr", english("this document", "Reply in French.")],
    ["selection", "it", italian("questo passaggio selezionato")],
    ["brief", "it", italian("questo brief di progetto")],
    ["chapter", "it", italian("questo documento")],
  ])("target %s in %s", (target, language, prompt) => {
    expect(buildScanPrompt({ target, language })).toBe(prompt);
  });

  it("the Italian prompt holds no English sentence", () => {
    const prompt = buildScanPrompt({ target: "brief", language: "it" });
    expect(prompt.startsWith("Scansiona questo brief di progetto.")).toBe(true);
    expect(prompt).not.toMatch(/Reply|Scan |words/);
  });

  it.each([
    ["selection", "it", "Scan del passaggio..."],
    ["brief", "it", "Scan del project brief..."],
    ["other", "it", "Scan del documento..."],
    ["selection", "de", "Scanning this passage..."],
    ["brief", "auto", "Scanning the project brief..."],
    ["other", "en", "Scanning this document..."],
  ])("the progress label of %s in %s", (target, language, label) => {
    expect(scanProgressLabel({ target, language })).toBe(label);
  });
});

describe("Charter rules in force", () => {
  const rule = (id: string, state: string, updatedAt: CharterRuleLike["updatedAt"]): CharterRuleLike => ({
    id,
    state,
    updatedAt,
  });
  const day = (n: number) => new Date(Date.UTC(2026, 0, 1) + n * 86_400_000);

  it("keeps the 50 newest accepted rules; other states never count, however recent", () => {
    const items = [
      ...Array.from({ length: 51 }, (_, i) => rule(`a${i}`, "accepted", day(i))),
      rule("open", "open", day(100)),
      rule("resolved", "resolved", day(100)),
      rule("dismissed", "dismissed", day(100)),
    ];
    const inForce = charterItemsInForce(items);
    expect(inForce).toHaveLength(50);
    expect(inForce[0].id).toBe("a50");
    expect(charterIdsInForce(items).has("a0")).toBe(false);
    expect(charterItemsNotInForce(items)).toBe(1);
    expect(charterItemsNotInForce(items.slice(0, 10))).toBe(0);
  });

  it("reads texts and dates alike, keeps list order for equal times and puts unreadable times last", () => {
    const items = [
      rule("broken", "accepted", "not a date"),
      rule("first", "accepted", "2026-03-01T10:00:00Z"),
      rule("missing", "accepted", null),
      rule("second", "accepted", new Date("2026-03-01T10:00:00Z")),
      rule("newest", "accepted", "2026-03-02T00:00:00.000+01:00"),
    ];
    expect(charterItemsInForce(items).map((item) => item.id)).toEqual(["newest", "first", "second", "broken", "missing"]);
  });

  it.each([
    ["  A  title ", " the\n rule\t\tholds  ", "A title — the rule holds"],
    ["", " only  the rule ", "only the rule"],
    [" only the title ", "  ", "only the title"],
    ["", "", ""],
    [null, undefined, ""],
  ])("charterRuleText(%j, %j)", (title, content, text) => {
    expect(charterRuleText(title, content)).toBe(text);
  });
});
