import { describe, expect, it } from "vitest";
import type { ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { Trans } from "@lingui/react";
import { messageId, type CatalogLocale, type MessageId } from "./catalogs.ts";
import { i18n } from "./i18n.ts";
import { LocaleProvider, useT, type MessageValues } from "./locale_provider.tsx";

const id = (source: string) => messageId(source) as MessageId;

const documents = id("{0, plural, one {# document} other {# documents}}");
const matchesIn = id(
  "{totalMatches, plural, one {# match} other {# matches}} in {0, plural, one {# document} other {# documents}}",
);
const ready = id("Quorvel {0} is ready");
const moveToTrash = id('Move "{title}" to the Trash?');
const cover = id(
  "This is the cover a reader sees opening the book. Apple Books and Kobo also ask for it separately when you publish; Kindle ignores it and uses the one you upload there. No cover to hand? <0>Canva</0> and <1>Reedsy</1> both make one for free.",
);

function inLocale(locale: CatalogLocale, node: ReactNode): string {
  return renderToStaticMarkup(<LocaleProvider initialLocale={locale}>{node}</LocaleProvider>);
}

function Text({ message, values }: { message: MessageId; values?: MessageValues }) {
  return <>{useT()(message, values)}</>;
}

/** A message as a component shows it in the given language, entities decoded. */
function shown(locale: CatalogLocale, message: MessageId, values?: MessageValues): string {
  return inLocale(locale, <Text message={message} values={values} />)
    .replaceAll("&quot;", '"')
    .replaceAll("&#x27;", "'")
    .replaceAll("&amp;", "&");
}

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
    expect(shown(locale, documents, { 0: count })).toBe(text);
  });

  it.each([
    ["en", "1 match in 3 documents"],
    ["de", "1 Treffer in 3 Dokumenten"],
    ["fr", "1 occurrence dans 3 documents"],
  ] as const)("chooses each of two plurals by its own number in %s", (locale, text) => {
    expect(shown(locale, matchesIn, { totalMatches: 1, 0: 3 })).toBe(text);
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
    expect(shown(locale, ready, { 0: "2.4.0" })).toBe(text);
  });

  it.each([
    ["en", 'Move "Chapter 1" to the Trash?'],
    ["it", 'Spostare "Chapter 1" nel Cestino?'],
    ["es", '¿Mover "Chapter 1" a la Papelera?'],
    ["fr", 'Placer "Chapter 1" dans la Corbeille ?'],
    ["de", '"Chapter 1" in den Papierkorb verschieben?'],
  ] as const)("%s places a named value wherever its language puts it", (locale, text) => {
    expect(shown(locale, moveToTrash, { title: "Chapter 1" })).toBe(text);
  });

  it("renders a missing value as nothing and an unknown id as the id", () => {
    i18n.activate("en");
    expect(i18n._(ready, { 0: null })).toBe("Quorvel  is ready");
    expect(i18n._("nope00")).toBe("nope00");
  });
});

describe("the tagged message", () => {
  it.each([
    ["en", "No cover to hand? "],
    ["it", "Non hai una copertina? "],
    ["es", "¿No tienes portada? "],
    ["fr", "Pas de couverture sous la main ? "],
    ["de", "Kein Cover zur Hand? "],
  ] as const)("%s wraps both service names in links", (locale, lead) => {
    const html = inLocale(
      locale,
      <Trans id={cover} components={{ 0: <a href="https://www.canva.com/" />, 1: <a href="https://reedsy.com/" /> }} />,
    );
    expect(html).toContain(lead);
    expect(html).toContain('<a href="https://www.canva.com/">Canva</a>');
    expect(html).toContain('<a href="https://reedsy.com/">Reedsy</a>');
    expect(html).not.toContain("<0>");
  });
});
