import type { MessageDescriptor } from "@lingui/core";
import { I18nProvider } from "@lingui/react";
import { useEffect, useRef, type ReactNode } from "react";
import { detectLocale, i18n, isSupportedLocale, writeLocaleCookie, type LocaleCode } from "./i18n";

export interface LocaleProviderProps {
  children: ReactNode;
  initialLocale?: LocaleCode;
}

/** Puts the page's i18n instance around a tree, in the language detected at start. */
export function LocaleProvider({ children, initialLocale }: LocaleProviderProps) {
  const activated = useRef(false);
  if (!activated.current) {
    activated.current = true;
    const code = initialLocale ?? detectLocale();
    if (i18n.locale !== code) i18n.activate(code);
  }

  const remembered = useRef(false);
  useEffect(() => {
    // Once per provider, however often React replays its effects.
    if (remembered.current) return;
    remembered.current = true;
    // Only an explicit "lang" is remembered; a detected browser language never is.
    const fromQuery = new URLSearchParams(window.location.search).get("lang");
    if (isSupportedLocale(fromQuery)) writeLocaleCookie(fromQuery);
  }, []);

  return <I18nProvider i18n={i18n}>{children}</I18nProvider>;
}

/** A lookup handed to code outside components, for the descriptors that `msg` makes. */
export type Translate = (descriptor: MessageDescriptor) => string;
