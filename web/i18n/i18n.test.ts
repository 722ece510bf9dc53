import { afterEach, describe, expect, test, vi } from "vitest";
import { detectLocale, i18n, isSupportedLocale, readCookie } from "./i18n";

describe("readCookie", () => {
  test.each([
    { cookies: "quorvel-locale=de", value: "de" },
    { cookies: "a=1; quorvel-locale=it; b=2", value: "it" },
    { cookies: "a=1;quorvel-locale=es", value: "es" },
    { cookies: "x-quorvel-locale=fr", value: null },
    { cookies: "quorvel-locale-old=fr", value: null },
    { cookies: "quorvel-locale=%E2%82%AC", value: "€" },
    { cookies: "quorvel-locale=%E2%82", value: null },
    { cookies: "quorvel-locale=fr; quorvel-locale=de", value: "fr" },
    { cookies: "", value: null },
  ])("$cookies → $value", ({ cookies, value }) => {
    expect(readCookie("quorvel-locale", cookies)).toBe(value);
  });
});

test.each([
  ["de", true],
  ["DE", false],
  ["pt", false],
  ["", false],
  [undefined, false],
])("isSupportedLocale(%j) is %s", (code, supported) => {
  expect(isSupportedLocale(code)).toBe(supported);
});

describe("detectLocale", () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubPage(search: string, cookie: string, language: string) {
    vi.stubGlobal("window", { location: { search } });
    vi.stubGlobal("document", { cookie });
    vi.stubGlobal("navigator", { language });
  }

  test.each([
    { search: "?lang=de", cookie: "quorvel-locale=it", language: "en-US", locale: "de" },
    { search: "?lang=DE", cookie: "", language: "fr-CA", locale: "fr" },
    { search: "?lang=pt", cookie: "quorvel-locale=it", language: "de-DE", locale: "it" },
    { search: "", cookie: "quorvel-locale=es", language: "de-DE", locale: "es" },
    { search: "", cookie: "quorvel-locale=xx", language: "it-IT", locale: "it" },
    { search: "", cookie: "", language: "DE", locale: "de" },
    { search: "", cookie: "", language: "pt-BR", locale: "en" },
    { search: "", cookie: "", language: "", locale: "en" },
  ])("lang $search, cookie $cookie, browser $language → $locale", ({ search, cookie, language, locale }) => {
    stubPage(search, cookie, language);
    expect(detectLocale()).toBe(locale);
  });

  test("outside a browser it is English", () => {
    expect(detectLocale()).toBe("en");
  });
});

test("the instance has a locale before any provider renders", () => {
  expect(i18n.locale).toBe("en");
  expect(i18n._({ id: "vXIe7J" })).toBe("Language");
  expect(i18n._({ id: "no-such" })).toBe("no-such");
});
