import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { setupI18n } from "@lingui/core";
import { I18nProvider, Trans } from "@lingui/react";
import { catalogs, messageId, type CatalogLocale, type MessageId } from "./catalogs.ts";

const id = (source: string) => messageId(source) as MessageId;

function instance(locale: CatalogLocale) {
  const i18n = setupI18n();
  i18n.load(catalogs);
  i18n.activate(locale);
  return i18n;
}

const documents = id("{0, plural, one {# document} other {# documents}}");
const matchesIn = id(
  "{totalMatches, plural, one {# match} other {# matches}} in {0, plural, one {# document} other {# documents}}",
);
const ready = id("Quorvel {0} is ready");
const cover = id(
  "This is the cover a reader sees opening the book. Apple Books and Kobo also ask for it separately when you publish; Kindle ignores it and uses the one you upload there. No cover to hand? <0>Canva</0> and <1>Reedsy</1> both make one for free.",
);

describe("plural messages", () => {
  it.each([
    ["en", 1, "1 document"],
    ["en", 0, "0 documents"],
    ["en", 1234, "1,234 documents"],
    ["it", 1, "1 documento"],
    ["it", 2, "2 documenti"],
    ["es", 0, "0 documentos"],
    ["fr", 0, "0 document"],
    ["fr", 1, "1 document"],
    ["fr", 2, "2 documents"],
    ["de", 1234, "1.234 Dokumente"],
  ] as const)("%s with %d reads %j", (locale, count, text) => {
    expect(instance(locale)._(documents, { 0: count })).toBe(text);
  });

  it.each([
    ["en", "1 match in 3 documents"],
    ["de", "1 Treffer in 3 Dokumenten"],
    ["fr", "1 occurrence dans 3 documents"],
  ] as const)("chooses each of two plurals by its own number in %s", (locale, text) => {
    expect(instance(locale)._(matchesIn, { totalMatches: 1, 0: 3 })).toBe(text);
  });
});

describe("placeholders", () => {
  it.each([
    ["en", "Quorvel 2.4.0 is ready"],
    ["it", "Quorvel 2.4.0 è pronto"],
    ["es", "Quorvel 2.4.0 está listo"],
    ["fr", "Quorvel 2.4.0 est prêt"],
    ["de", "Quorvel 2.4.0 ist bereit"],
  ] as const)("%s fills the version in", (locale, text) => {
    expect(instance(locale)._(ready, { 0: "2.4.0" })).toBe(text);
  });

  it.each([
    ["en", "Move \"Chapter 1\" to the Trash?"],
    ["it", "Spostare \"Chapter 1\" nel Cestino?"],
    ["es", "¿Mover \"Chapter 1\" a la Papelera?"],
    ["fr", "Placer \"Chapter 1\" dans la Corbeille ?"],
    ["de", "\"Chapter 1\" in den Papierkorb verschieben?"],
  ] as const)("%s places a named value wherever its language puts it", (locale, text) => {
    expect(instance(locale)._(id('Move "{title}" to the Trash?'), { title: "Chapter 1" })).toBe(text);
  });

  it("renders a missing value as nothing and an unknown id as the id", () => {
    const i18n = instance("en");
    expect(i18n._(ready, { 0: null })).toBe("Quorvel  is ready");
    expect(i18n._("nope00")).toBe("nope00");
  });
});

describe("the tagged message through the provider", () => {
  it.each([
    ["en", "No cover to hand? "],
    ["it", "Non hai una copertina? "],
    ["es", "¿No tienes portada? "],
    ["fr", "Pas de couverture sous la main ? "],
    ["de", "Kein Cover zur Hand? "],
  ] as const)("%s wraps both service names in links", (locale, lead) => {
    const html = renderToStaticMarkup(
      <I18nProvider i18n={instance(locale)}>
        <Trans
          id={cover}
          components={{ 0: <a href="https://www.canva.com/" />, 1: <a href="https://reedsy.com/" /> }}
        />
      </I18nProvider>,
    );
    expect(html).toContain(lead);
    expect(html).toContain('<a href="https://www.canva.com/">Canva</a>');
    expect(html).toContain('<a href="https://reedsy.com/">Reedsy</a>');
    expect(html).not.toContain("<0>");
  });
});
