// Guesses a project's language from its documents' previews by counting common short words.
import type { Project, ProjectLanguageValue } from "@/api/model";

// In order: ties go to the earlier language.
const commonWords: ReadonlyArray<[Exclude<ProjectLanguageValue, "auto">, string[]]> = [
  ["it", ["che", "di", "non", "per", "una", "del", "della", "con", "gli", "questo"]],
  ["en", ["the", "and", "of", "to", "in", "that", "with", "for", "not", "this"]],
  ["fr", ["que", "de", "le", "la", "les", "une", "pour", "pas", "avec", "dans"]],
  ["es", ["que", "de", "el", "la", "los", "una", "para", "con", "por", "no"]],
  ["de", ["der", "die", "und", "das", "nicht", "mit", "den", "ein", "eine", "zu"]],
  ["pt", ["que", "de", "não", "para", "com", "uma", "por", "os", "as", "este"]],
];

function occurrences(text: string, needle: string): number {
  let count = 0;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + 1)) count += 1;
  return count;
}

export function detectProjectLanguage(project: Pick<Project, "documents"> | null): ProjectLanguageValue {
  if (!project) return "auto";
  const text = project.documents
    .map((node) => node.preview ?? "")
    .join(" ")
    .slice(0, 6000)
    .toLowerCase();
  if (text.trim() === "") return "auto";
  let best: ProjectLanguageValue = "auto";
  let bestScore = 0;
  for (const [language, words] of commonWords) {
    const score = words.reduce((sum, word) => sum + occurrences(text, ` ${word} `), 0);
    if (score > bestScore) {
      best = language;
      bestScore = score;
    }
  }
  return best;
}
