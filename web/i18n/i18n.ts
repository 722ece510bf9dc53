// The page's one i18n instance, the choice of the interface language at start, and the cookie
// that remembers an explicit choice.
import { setupI18n } from "@lingui/core";
import { catalogs } from "./catalogs";

export const supportedLocales = ["en", "it", "es", "fr", "de"] as const;
export type LocaleCode = (typeof supportedLocales)[number];

export const localeLabels: Record<LocaleCode, string> = {
  en: "English",
  it: "Italiano",
  es: "Español",
  fr: "Français",
  de: "Deutsch",
};

export const localeCookie = "quorvel-locale";

export const i18n = setupI18n();
for (const code of supportedLocales) i18n.load(code, catalogs[code]);
// Plain page code may look messages up before any provider has rendered.
if (!i18n.locale) i18n.activate("en");

export function isSupportedLocale(code: unknown): code is LocaleCode {
  return typeof code === "string" && code !== "" && (supportedLocales as readonly string[]).includes(code);
}

/** The URI-decoded value of the named cookie, or null (also when it does not decode). */
export function readCookie(name: string, cookieText: string = document.cookie): string | null {
  for (const entry of cookieText.split(/;\s*/)) {
    const equals = entry.indexOf("=");
    if (equals < 0 || entry.slice(0, equals) !== name) continue;
    try {
      return decodeURIComponent(entry.slice(equals + 1));
    } catch {
      return null;
    }
  }
  return null;
}

export function writeLocaleCookie(code: LocaleCode): void {
  document.cookie = `${localeCookie}=${code};path=/;max-age=31536000;samesite=lax`;
}

/** The language to start with: the "lang" parameter, the cookie, the browser's language, English. */
export function detectLocale(): LocaleCode {
  if (typeof window === "undefined") return "en";
  const fromQuery = new URLSearchParams(window.location.search).get("lang");
  if (isSupportedLocale(fromQuery)) return fromQuery;
  const fromCookie = readCookie(localeCookie);
  if (isSupportedLocale(fromCookie)) return fromCookie;
  const fromBrowser = (navigator.language ?? "").slice(0, 2).toLowerCase();
  if (isSupportedLocale(fromBrowser)) return fromBrowser;
  return "en";
}
