import { CheckIcon, GlobeIcon } from "lucide-react";
import { useLingui } from "@lingui/react/macro";
import { i18n, isSupportedLocale, localeLabels, supportedLocales, writeLocaleCookie, type LocaleCode } from "@/i18n/i18n";
import { Button } from "./ui/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./ui/dropdown_menu";

/** The language menu; a choice applies at once and is remembered in the locale cookie. */
export function LanguageSwitcher({ collapsed = false }: { collapsed?: boolean }) {
  const { t, i18n: active } = useLingui();
  const current: LocaleCode = isSupportedLocale(active.locale) ? active.locale : "en";
  const label = t`Language`;

  const choose = (code: LocaleCode) => {
    writeLocaleCookie(code);
    i18n.activate(code);
  };

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        {collapsed ? (
          <Button
            variant="ghost"
            size="icon"
            className="h-9 w-9 text-muted-foreground hover:text-foreground"
            aria-label={label}
            title={label}
          >
            <GlobeIcon className="size-4" />
          </Button>
        ) : (
          <Button
            variant="ghost"
            size="sm"
            className="w-full justify-start gap-2 text-muted-foreground hover:text-foreground"
            aria-label={label}
          >
            <GlobeIcon className="size-4" />
            <span>{localeLabels[current]}</span>
          </Button>
        )}
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="w-44">
        {supportedLocales.map((code) => (
          <DropdownMenuItem key={code} onSelect={() => choose(code)}>
            {localeLabels[code]}
            {code === current && <CheckIcon className="ml-auto size-4" />}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
