// The title a new writer's first document gets in each interface language; such a document shows
// the first-steps placeholder instead of the usual one.
const DEFAULT_FIRST_TITLES = ["First document", "Primo documento", "Primer documento", "Premier document", "Erstes Dokument"];

export const isDefaultFirstDocumentTitle = (title: string | null | undefined) => DEFAULT_FIRST_TITLES.includes((title ?? "").trim());
