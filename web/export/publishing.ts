// The project's publishing details as the EPUB dialog keeps them: every field checked on the
// way in, so what is saved and exported is always well formed; and the ISBN's check digit,
// which only ever warns.
import type { PublishingDetails } from "@/api/model";

const textField = (value: unknown, max: number): string | undefined => {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed.length > 0 && trimmed.length <= max ? trimmed : undefined;
};

const optionalText = (value: unknown, max: number): string | undefined => {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  return trimmed.length <= max ? trimmed : undefined;
};

// Dashes (U+2010–U+2015, U+2212, the soft hyphen) and apostrophe-like marks typed or pasted
// into an ISBN all mean the ASCII hyphen.
const isbnDashes = /[\u2010-\u2015\u2212\u00ad\u2018\u2019\u02bc'`\u00b4]/g;

export function normalizeIsbn(value: string): string {
  return value.trim().slice(0, 24).replace(isbnDashes, "-");
}

export function sanitizePublishingDetails(value: unknown): PublishingDetails {
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const raw = value as Record<string, unknown>;
  const details: PublishingDetails = {};
  const title = textField(raw.title, 200);
  if (title !== undefined) details.title = title;
  const author = textField(raw.author, 200);
  if (author !== undefined) details.author = author;
  if (typeof raw.isbn === "string") {
    const isbn = normalizeIsbn(raw.isbn);
    if (/^[0-9X][0-9X\s-]{8,20}$/.test(isbn)) details.isbn = isbn;
  }
  const publisher = optionalText(raw.publisher, 160);
  if (publisher !== undefined) details.publisher = publisher;
  const date = optionalText(raw.publicationDate, 10);
  if (date !== undefined && /^\d{4}(-\d{2}(-\d{2})?)?$/.test(date)) details.publicationDate = date;
  const series = optionalText(raw.seriesName, 160);
  if (series !== undefined) details.seriesName = series;
  if (typeof raw.seriesIndex === "number" && Number.isFinite(raw.seriesIndex)) {
    const index = Math.round(raw.seriesIndex);
    if (index >= 1 && index <= 999) details.seriesIndex = index;
  }
  const description = optionalText(raw.description, 2000);
  if (description !== undefined) details.description = description;
  return details;
}

export function parsePublishingDetails(json: string | null | undefined): PublishingDetails {
  if (!json || json.trim() === "") return {};
  try {
    return sanitizePublishingDetails(JSON.parse(json));
  } catch {
    return {};
  }
}

/** True when the ISBN's check digit does not add up (or it is no ISBN-10 or ISBN-13 at all). */
export function hasIsbnChecksumError(isbn: string): boolean {
  const compact = isbn.replace(/[\s-]/g, "").toUpperCase();
  if (compact.length === 13) {
    if (!/^\d{13}$/.test(compact)) return true;
    const sum = [...compact].reduce((total, digit, i) => total + Number(digit) * (i % 2 === 0 ? 1 : 3), 0);
    return sum % 10 !== 0;
  }
  if (compact.length === 10 && /^\d{9}[\dX]$/.test(compact)) {
    const sum = [...compact].reduce((total, digit, i) => total + (digit === "X" ? 10 : Number(digit)) * (10 - i), 0);
    return sum % 11 !== 0;
  }
  return true;
}

const detailFields = ["isbn", "publicationDate", "publisher", "seriesName", "seriesIndex", "description"] as const;

/** How many of the "Publishing details" fields hold something. */
export function filledPublishingFields(details: PublishingDetails): number {
  return detailFields.filter((field) => details[field] !== undefined && details[field] !== "").length;
}
