// The five interface catalogs, compiled at build time from web/i18n/messages/*.json, and the
// type of a message id: only ids of the English catalog type-check, so a mistyped or removed
// id fails the build instead of showing up as a raw id on screen.

import type { CompiledMessage } from "@lingui/message-utils/compileMessage";
import { catalogs as compiled } from "virtual:quorvel-catalogs";
import type english from "./messages/en.json";

export type MessageId = keyof typeof english;
export type CatalogLocale = "en" | "it" | "es" | "fr" | "de";
export type MessageCatalog = Record<MessageId, CompiledMessage>;

export const catalogs = compiled as Record<CatalogLocale, MessageCatalog>;
