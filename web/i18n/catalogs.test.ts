import { describe, expect, it } from "vitest";
import { compileMessageOrThrow, type CompiledMessage } from "@lingui/message-utils/compileMessage";
import { catalogLocales, readSources } from "./catalog_plugin.ts";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";
import { catalogs } from "./catalogs.ts";
import english from "./messages/en.json";

type Token = CompiledMessage[number];

/** Placeholder names, plural argument names and tags of a compiled message, as a sorted list. */
function signature(message: CompiledMessage): string[] {
  const found: string[] = [];
  const walk = (tokens: CompiledMessage) =>
    tokens.forEach((token: Token) => {
      if (typeof token === "string") {
        for (const tag of token.matchAll(/<\/?\d+>/g)) found.push(tag[0]);
        return;
      }
      const [name, kind, forms] = token;
      found.push(kind ? `{${name}, ${kind}}` : `{${name}}`);
      if (kind === "plural") {
        const { offset: _offset, ...cases } = forms as Record<string, CompiledMessage>;
        Object.values(cases).forEach(walk);
      }
    });
  walk(message);
  return found.sort();
}

/** The form keys of every plural choice of a compiled message. */
function pluralForms(message: CompiledMessage): string[][] {
  return message.flatMap((token: Token) => {
    if (typeof token === "string" || token[1] !== "plural") return [];
    const { offset: _offset, ...cases } = token[2] as Record<string, CompiledMessage>;
    return [Object.keys(cases).sort(), ...Object.values(cases).flatMap(pluralForms)];
  });
}

const entries = english as Record<string, { message: string; context?: string }>;
const ids = Object.keys(entries);
const sources = Object.fromEntries(catalogLocales.map((locale) => [locale, readSources(locale)]));

describe("message ids", () => {
  it.each([
    ["Projects", "", "-0B-ue"],
    ["Language", "", "vXIe7J"],
    ["{unreadCount, plural, one {# unread} other {# unread}}", "", "doUeKa"],
  ])("%j with context %j is %s", (source, context, id) => {
    expect(messageId(source, context)).toBe(id);
  });

  it("gives the same English text with and without a context two ids", () => {
    const characters = ids.filter((id) => entries[id].message === "Characters");
    expect(characters).toHaveLength(2);
    expect(new Set(characters.map((id) => entries[id].context ?? "")).size).toBe(2);
  });
});

describe.each(catalogLocales)("the %s catalog", (locale) => {
  const own = sources[locale];

  it("holds exactly the English ids", () => {
    expect(Object.keys(own).sort()).toEqual([...ids].sort());
  });

  it.each(ids.map((id) => [id, entries[id].message] as const))("%s %j", (id, englishSource) => {
    if (locale === "en") expect(messageId(englishSource, entries[id].context)).toBe(id);
    const source = own[id];
    expect(source).toBeTypeOf("string");
    const compiled = compileMessageOrThrow(source);
    const reference = compileMessageOrThrow(englishSource);
    expect(catalogs[locale][id]).toEqual(compiled);
    expect(signature(compiled)).toEqual(signature(reference));
    // Every placeholder and plural written in the English source survives compiling, none lost to quoting.
    const written = [...englishSource.matchAll(/(?<!(?:one|other) )\{(\w+)(\}|, plural)/g)].map(([, name, end]) =>
      end === "}" ? `{${name}}` : `{${name}, plural}`,
    );
    expect(signature(reference).filter((part) => part.startsWith("{"))).toEqual(written.sort());
    for (const forms of pluralForms(compiled)) expect(forms).toEqual(["one", "other"]);
    // Texts that are joined to others keep their edge spaces, and quoted names keep their quotes.
    expect(source.startsWith(" ")).toBe(englishSource.startsWith(" "));
    expect(source.endsWith(" ")).toBe(englishSource.endsWith(" "));
    expect(source.split('"').length).toBe(englishSource.split('"').length);
  });
});

describe("the tagged message", () => {
  const id = ids.find((candidate) => entries[candidate].message.includes("<0>"))!;

  it.each(catalogLocales)("keeps both links around the two service names in %s", (locale) => {
    const source = sources[locale][id];
    expect(source).toContain("<0>Canva</0>");
    expect(source).toContain("<1>Reedsy</1>");
  });
});
