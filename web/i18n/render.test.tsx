import { describe, expect, it } from "vitest";
import type { ReactNode } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { plural } from "@lingui/core/macro";
import { Plural, Trans, useLingui } from "@lingui/react/macro";
import type { CatalogLocale } from "./catalogs.ts";
import { i18n } from "./i18n.ts";
import { LocaleProvider } from "./locale_provider.tsx";

// The messages below are written as the page writes them, with the macros; the ids the build
// derives from them must be the catalog's for the translations to show.

type Counts = { documents: number };

function Documents({ count }: { count: Counts }) {
  return <Plural value={count.documents} one="# document" other="# documents" />;
}

function MatchesIn({ totalMatches, count }: { totalMatches: number; count: Counts }) {
  const { t } = useLingui();
  return (
    <>
      {t`${plural(totalMatches, { one: "# match", other: "# matches" })} in ${plural(count.documents, { one: "# document", other: "# documents" })}`}
    </>
  );
}

function Ready({ version }: { version: { name: string | null } }) {
  return <Trans>Quorvel {version.name} is ready</Trans>;
}

function MoveToTrash({ title }: { title: string }) {
  const { t } = useLingui();
  return <>{t`Move "${title}" to the Trash?`}</>;
}

function Cover() {
  return (
    <Trans>
      This is the cover a reader sees opening the book. Apple Books and Kobo also ask for it separately when you publish; Kindle ignores it
      and uses the one you upload there. No cover to hand? <a href="https://www.canva.com/">Canva</a> and{" "}
      <a href="https://reedsy.com/">Reedsy</a> both make one for free.
    </Trans>
  );
}

/** A tree as it renders in the given language, entities decoded. */
function inLocale(locale: CatalogLocale, node: ReactNode): string {
  return renderToStaticMarkup(<LocaleProvider initialLocale={locale}>{node}</LocaleProvider>)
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
    expect(inLocale(locale, <Documents count={{ documents: count }} />)).toBe(text);
  });

  it.each([
    ["en", "1 match in 3 documents"],
    ["de", "1 Treffer in 3 Dokumenten"],
    ["fr", "1 occurrence dans 3 documents"],
  ] as const)("chooses each of two plurals by its own number in %s", (locale, text) => {
    expect(inLocale(locale, <MatchesIn totalMatches={1} count={{ documents: 3 }} />)).toBe(text);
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
    expect(inLocale(locale, <Ready version={{ name: "2.4.0" }} />)).toBe(text);
  });

  it.each([
    ["en", 'Move "Chapter 1" to the Trash?'],
    ["it", 'Spostare "Chapter 1" nel Cestino?'],
    ["es", '¿Mover "Chapter 1" a la Papelera?'],
    ["fr", 'Placer "Chapter 1" dans la Corbeille ?'],
    ["de", '"Chapter 1" in den Papierkorb verschieben?'],
  ] as const)("%s places a named value wherever its language puts it", (locale, text) => {
    expect(inLocale(locale, <MoveToTrash title="Chapter 1" />)).toBe(text);
  });

  it("renders a missing value as nothing and an unknown id as the id", () => {
    expect(inLocale("en", <Ready version={{ name: null }} />)).toBe("Quorvel  is ready");
    const unknown = "nope00";
    i18n.activate("en");
    expect(i18n._(unknown)).toBe(unknown);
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
    const html = inLocale(locale, <Cover />);
    expect(html).toContain(lead);
    expect(html).toContain('<a href="https://www.canva.com/">Canva</a>');
    expect(html).toContain('<a href="https://reedsy.com/">Reedsy</a>');
    expect(html).not.toContain("<0>");
  });
});
