// Regenerates web/i18n/messages/*.json from the written message list of the product
// documentation. Usage (from the repository root):
//
//   node web/i18n/extract_messages.ts <path to the document holding the message list>
//
// English is rewritten whole. For the other languages the translations that the document
// itself gives (the plural table and the positional "Showing the first…" row) are set,
// translations of messages that no longer exist are dropped, and every other translation
// already in the file is kept: translating is done in those files, not here.

import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";

export const translatedLocales = ["it", "es", "fr", "de"] as const;

export interface EnglishEntry {
  message: string;
  context?: string;
  group: string;
  /** Only for messages shown by several subsystems; the others carry their subsystem's name as group. */
  subsystems?: number[];
}

/** The context that sets the text-metric "Characters" apart from the story-card heading. */
export const METRIC_CONTEXT = "text metric";

// The product's web domain, named in the sign-in screen's explanation; the list describes
// that message instead of quoting it whole.
const WEB_DOMAIN = "quorvel.com";

// Lines of the list that describe a message rather than quote it, with the text to use.
const DESCRIBED: Array<{ starts: string; message: string }> = [
  {
    starts: '- "This opens your browser at " followed by',
    message: `This opens your browser at ${WEB_DOMAIN}. Your password, your passkey and your password manager stay there — this window never sees them.`,
  },
];

const GROUP_HEADING = /^Shown by (?:subsystem (\d+) \((.+)\)|several subsystems \(their numbers in brackets\)), (\d+) messages?:$/;
const ITEM = /^- "(.*)"(?: \((.+?)\))?(?: \[([\d, ]+)\])?$/;

// The message list lives in the document's section titled "Message catalogs".
const SECTION_HEADING = /^# .*\bMessage catalogs$/;

function section(text: string): string[] {
  const lines = text.split("\n");
  const start = lines.findIndex((line) => SECTION_HEADING.test(line));
  if (start < 0) throw new Error("the document has no section titled Message catalogs");
  const end = lines.findIndex((line, i) => i > start && line.startsWith("# "));
  return lines.slice(start, end < 0 ? undefined : end);
}

export function parseEnglish(lines: string[]): Record<string, EnglishEntry> {
  const entries: Record<string, EnglishEntry> = {};
  let group: { name: string; subsystems: number[]; expected: number; found: number } | null = null;
  const closeGroup = () => {
    if (group && group.found !== group.expected) {
      throw new Error(`group "${group.name}" lists ${group.found} messages, its heading says ${group.expected}`);
    }
  };
  for (const line of lines) {
    const heading = GROUP_HEADING.exec(line);
    if (heading) {
      closeGroup();
      group = heading[1]
        ? { name: heading[2], subsystems: [Number(heading[1])], expected: Number(heading[3]), found: 0 }
        : { name: "Shared", subsystems: [], expected: Number(heading[3]), found: 0 };
      continue;
    }
    if (!group || !line.startsWith("- ")) {
      if (group && line.startsWith("**")) {
        closeGroup();
        group = null;
      }
      continue;
    }
    const described = DESCRIBED.find((d) => line.startsWith(d.starts));
    const item = ITEM.exec(line);
    if (!described && !item) throw new Error(`cannot read the list line: ${line}`);
    const message = described ? described.message : item![1];
    const note = described ? undefined : item![2];
    const context = note?.includes("carries the context") ? METRIC_CONTEXT : undefined;
    const subsystems = item?.[3] ? item[3].split(",").map((n) => Number(n.trim())) : group.subsystems;
    const id = messageId(message, context);
    if (entries[id]) throw new Error(`two messages share the id ${id}: "${entries[id].message}" and "${message}"`);
    entries[id] = {
      message,
      ...(context ? { context } : {}),
      group: group.name,
      ...(group.subsystems.length ? {} : { subsystems }),
    };
    group.found += 1;
  }
  closeGroup();
  return entries;
}

type Given = Record<(typeof translatedLocales)[number], Record<string, string>>;

/** Translations the document states outright: the plural table and the one telling row. */
export function parseGivenTranslations(lines: string[]): Given {
  const given: Given = { it: {}, es: {}, fr: {}, de: {} };
  const put = (cells: string[]) => {
    const id = messageId(cells[0]);
    translatedLocales.forEach((locale, i) => (given[locale][id] = cells[i + 1]));
  };
  for (const line of lines) {
    if (line.startsWith('| "')) {
      const cells = line
        .split(" | ")
        .slice(0, 5)
        .map((cell) => cell.replace(/^\| /, ""));
      if (!cells.every((cell) => cell.startsWith('"') && cell.endsWith('"'))) {
        throw new Error(`cannot read the table row: ${line}`);
      }
      put(cells.map((cell) => cell.slice(1, -1)));
    }
    const row = /the positional message "([^"]+)" reads "([^"]+)", "([^"]+)", "([^"]+)" and "([^"]+)"/.exec(line);
    if (row) put(row.slice(1));
  }
  return given;
}

function writeJson(path: string, value: unknown) {
  writeFileSync(path, `${JSON.stringify(value, null, 2)}\n`);
}

function main(documentPath: string) {
  const lines = section(readFileSync(documentPath, "utf8"));
  const english = parseEnglish(lines);
  const given = parseGivenTranslations(lines);
  const folder = join(dirname(fileURLToPath(import.meta.url)), "messages");
  writeJson(join(folder, "en.json"), english);
  for (const locale of translatedLocales) {
    const path = join(folder, `${locale}.json`);
    const existing: Record<string, string> = existsSync(path) ? JSON.parse(readFileSync(path, "utf8")) : {};
    const merged: Record<string, string> = {};
    for (const id of Object.keys(english)) {
      const text = given[locale][id] ?? existing[id];
      if (text !== undefined) merged[id] = text;
    }
    for (const id of Object.keys(given[locale])) {
      if (!english[id]) throw new Error(`a given ${locale} translation has no English message: ${id}`);
    }
    writeJson(path, merged);
    console.log(`${locale}: ${Object.keys(merged).length} of ${Object.keys(english).length} messages`);
  }
  console.log(`en: ${Object.keys(english).length} messages`);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const documentPath = process.argv[2];
  if (!documentPath) {
    console.error("usage: node web/i18n/extract_messages.ts <document holding the message list>");
    process.exit(2);
  }
  main(documentPath);
}
