// Turns Lingui's macros (t, msg, plural, ph from @lingui/core/macro; useLingui, Trans, Plural
// from @lingui/react/macro) into message lookups while the page and its tests are built, so the
// code holds the English text and the six-character ids are derived from it by Lingui itself.
// Only files that import a macro go through Babel; the rest keep the bundler's fast path.

import babel from "@rolldown/plugin-babel";
import { makeConfig } from "@lingui/conf";
import type { Plugin } from "vite";
import { catalogLocales } from "./catalog_plugin.ts";

// The page has its own i18n instance (web/i18n/i18n.ts), not Lingui's global one: lookups made
// by the plain-code `t` and `msg` macros go to it.
export const linguiConfig = makeConfig(
  {
    locales: [...catalogLocales],
    sourceLocale: "en",
    runtimeConfigModule: { i18n: ["@/i18n/i18n", "i18n"] },
  },
  { skipValidation: true },
);

const importsAMacro = /from ["']@lingui\/(?:core|react)\/macro["']/;

export function macroPlugin(): Promise<Plugin> {
  return babel({
    presets: [
      {
        preset: () => ({ plugins: [["@lingui/babel-plugin-lingui-macro", { linguiConfig }]] }),
        rolldown: { filter: { code: importsAMacro } },
      },
    ],
  }) as Promise<Plugin>;
}
