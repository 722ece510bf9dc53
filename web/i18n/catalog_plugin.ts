// Compiles the message catalogs while the page is built, so the page script carries ready
// message arrays and never needs a message parser at run time. Catalog code imports them from
// the virtual module "virtual:quorvel-catalogs"; a message that does not parse fails the build.

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { compileMessageOrThrow, type CompiledMessage } from "@lingui/message-utils/compileMessage";
import type { Plugin } from "vite";

export const catalogLocales = ["en", "it", "es", "fr", "de"] as const;
export type CatalogLocale = (typeof catalogLocales)[number];

const virtualId = "virtual:quorvel-catalogs";
const resolvedId = `\0${virtualId}`;

export const catalogFile = (locale: CatalogLocale) => fileURLToPath(new URL(`./messages/${locale}.json`, import.meta.url));

/** The ICU source of every message of a locale's data file, by id. */
export function readSources(locale: CatalogLocale): Record<string, string> {
  const data: Record<string, string | { message: string }> = JSON.parse(readFileSync(catalogFile(locale), "utf8"));
  return Object.fromEntries(Object.entries(data).map(([id, entry]) => [id, typeof entry === "string" ? entry : entry.message]));
}

export function compileCatalog(sources: Record<string, string>, locale: string): Record<string, CompiledMessage> {
  return Object.fromEntries(
    Object.entries(sources).map(([id, source]) => {
      try {
        return [id, compileMessageOrThrow(source)];
      } catch (error) {
        throw new Error(`message ${id} of the ${locale} catalog does not compile: ${(error as Error).message}`);
      }
    }),
  );
}

export function catalogPlugin(): Plugin {
  return {
    name: "quorvel-catalogs",
    resolveId: (id) => (id === virtualId ? resolvedId : undefined),
    load(id) {
      if (id !== resolvedId) return undefined;
      const compiled: Record<string, Record<string, CompiledMessage>> = {};
      for (const locale of catalogLocales) {
        this.addWatchFile(catalogFile(locale));
        compiled[locale] = compileCatalog(readSources(locale), locale);
      }
      return `export const catalogs = ${JSON.stringify(compiled)};\n`;
    },
  };
}
