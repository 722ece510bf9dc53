// A document's last Scan as the desk reads it. The service keeps its parts as JSON texts; a
// part that is missing, unreadable or of the wrong shape reads as empty, so a broken scan shows
// less, never an error.
import type { DocumentIntake } from "@/api/model";
import { parseJsonField } from "@/cards/card_model";

export interface ScanResult {
  contentKind: "fiction" | "nonfiction" | "mixed";
  synopsis: string;
  fiction: { characters: unknown[]; period: unknown; locations: unknown[] };
  nonfiction: { thematicArea: string | null; coreTheme: string | null };
  /** Excerpt texts; other kinds of element are shown as text. */
  evidence: string[];
  createdAt: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const textOrNull = (value: unknown): string | null => (typeof value === "string" && value.trim() !== "" ? value : null);

function evidenceText(value: unknown): string | null {
  if (typeof value === "string") return value;
  if (isRecord(value) && typeof value.excerpt === "string") return value.excerpt;
  if (value === null || value === undefined) return null;
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

export function parseDocumentIntake(intake: DocumentIntake | null | undefined): ScanResult | null {
  if (!intake) return null;
  const fiction = parseJsonField<unknown>(intake.fictionJson, null);
  const nonfiction = parseJsonField<unknown>(intake.nonfictionJson, null);
  const evidence = parseJsonField<unknown>(intake.evidenceJson, []);
  const createdAt = intake.createdAt instanceof Date ? intake.createdAt.toISOString() : String(intake.createdAt ?? "");
  return {
    contentKind: intake.contentKind,
    synopsis: typeof intake.synopsis === "string" ? intake.synopsis : "",
    fiction: isRecord(fiction)
      ? {
          characters: Array.isArray(fiction.characters) ? fiction.characters : [],
          period: fiction.period ?? null,
          locations: Array.isArray(fiction.locations) ? fiction.locations : [],
        }
      : { characters: [], period: null, locations: [] },
    nonfiction: isRecord(nonfiction)
      ? { thematicArea: textOrNull(nonfiction.thematicArea), coreTheme: textOrNull(nonfiction.coreTheme) }
      : { thematicArea: null, coreTheme: null },
    evidence: Array.isArray(evidence) ? evidence.map(evidenceText).filter((text): text is string => text !== null) : [],
    createdAt,
  };
}
