// Reading and rewriting CSS font-family lists. The preferences sheet shows the first installed
// family of the custom stack and puts a family picked in the Fonts panel at its head; page
// font registration and the PDF export read the same families.

/** Never an installed family (compared lower-cased). */
const GENERIC_FAMILIES = new Set([
  "serif",
  "sans-serif",
  "monospace",
  "cursive",
  "fantasy",
  "math",
  "emoji",
  "fangsong",
  "system-ui",
  "ui-serif",
  "ui-sans-serif",
  "ui-monospace",
  "ui-rounded",
  "-apple-system",
  "blinkmacsystemfont",
]);

/** Splits at commas outside quotation marks; `keepQuotes` keeps the marks in the entries. */
function splitStack(stack: string, keepQuotes: boolean): string[] {
  const entries: string[] = [];
  let current = "";
  let quote: string | null = null;
  for (const char of stack) {
    if (quote !== null) {
      if (char === quote) {
        quote = null;
        if (keepQuotes) current += char;
      } else current += char;
    } else if (char === '"' || char === "'") {
      quote = char;
      if (keepQuotes) current += char;
    } else if (char === ",") {
      entries.push(current);
      current = "";
    } else current += char;
  }
  entries.push(current);
  return entries;
}

/** The installed-family candidates of a stack, in order, each spelled as in the stack. */
export function parseFontFamilyList(stack: string | null | undefined): string[] {
  const families: string[] = [];
  const kept = new Set<string>();
  for (const entry of splitStack(stack ?? "", false)) {
    const family = entry.trim().replace(/\s+/g, " ");
    const key = family.toLowerCase();
    if (!family || GENERIC_FAMILIES.has(key) || kept.has(key)) continue;
    kept.add(key);
    families.push(family);
  }
  return families;
}

const unquote = (entry: string) => entry.replace(/^["']/, "").replace(/["']$/, "").trim().toLowerCase();

/** A new stack with the family first, in place of the old first entry, named only once. */
export function replacePrimaryFontFamily(stack: string | null | undefined, family: string): string {
  const head = `"${family.replace(/"/g, '\\"')}"`;
  const wanted = family.toLowerCase();
  const rest = splitStack(stack ?? "", true)
    .map((entry) => entry.trim())
    .filter(Boolean)
    .slice(1)
    .filter((entry) => unquote(entry) !== wanted);
  return [head, ...rest].join(", ");
}
