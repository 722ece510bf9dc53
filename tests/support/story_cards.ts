// Story cards as the service stores them, for page tests, the stand-in's seeds and benchmarks:
// every field of the kind is present with a neutral value, so a test names only what it tests.
import type { BibliographyItem, Character, CharterItem, EvidenceItem, Location, Period } from "../../web/api/model";

type Fields<T> = Partial<Omit<T, "aliasesJson" | "evidenceJson">> & { aliases?: string[]; evidence?: (Partial<EvidenceItem> | string)[] };

const evidenceOf = (evidence: Fields<unknown>["evidence"]) => JSON.stringify(evidence ?? []);

export function character({ aliases, evidence, ...fields }: Fields<Character> = {}): Omit<Character, "id"> & { id?: string } {
  return {
    name: "",
    summary: "",
    characteristics: "",
    role: "unknown",
    pov: "unknown",
    status: "to_verify",
    confidence: null,
    sourceDocumentsJson: "[]",
    profileDocument: null,
    ...fields,
    aliasesJson: JSON.stringify(aliases ?? []),
    evidenceJson: evidenceOf(evidence),
  };
}

export function location({ aliases, evidence, ...fields }: Fields<Location> = {}): Omit<Location, "id"> & { id?: string } {
  return {
    name: "",
    summary: "",
    status: "to_verify",
    sourceDocumentsJson: "[]",
    profileDocument: null,
    ...fields,
    aliasesJson: JSON.stringify(aliases ?? []),
    evidenceJson: evidenceOf(evidence),
  };
}

export function period({ evidence, ...fields }: Fields<Period> = {}): Omit<Period, "id"> & { id?: string } {
  return {
    name: "",
    summary: "",
    status: "to_verify",
    notes: "",
    sourceDocumentsJson: "[]",
    ...fields,
    evidenceJson: evidenceOf(evidence),
  };
}

export function charterItem(fields: Partial<CharterItem> = {}): Omit<CharterItem, "id"> & { id?: string } {
  return {
    title: "",
    content: "",
    evidence: "",
    state: "open",
    category: "watchlist",
    updatedAt: "2026-01-01T00:00:00Z",
    profileDocument: null,
    document: null,
    ...fields,
  };
}

export function source(fields: Partial<BibliographyItem> = {}): Omit<BibliographyItem, "id"> & { id?: string } {
  return {
    documentId: null,
    title: "",
    type: "other",
    author: "",
    year: "",
    url: "",
    publisher: "",
    summary: "",
    relevance: "",
    reliability: "medium",
    quote: "",
    createdBy: "user",
    profileDocument: null,
    ...fields,
  };
}
