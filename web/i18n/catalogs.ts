// The five interface catalogs, compiled at build time from web/i18n/messages/*.json. The code
// writes its messages in English with Lingui's macros, which derive these ids from the text;
// web/i18n/written_messages.test.ts checks that every message written is in the catalogs.

import type { CompiledMessage } from "@lingui/message-utils/compileMessage";
import { catalogs as compiled } from "virtual:quorvel-catalogs";

export type CatalogLocale = "en" | "it" | "es" | "fr" | "de";
export type MessageCatalog = Record<string, CompiledMessage>;

export const catalogs = compiled as Record<CatalogLocale, MessageCatalog>;
