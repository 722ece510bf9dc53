// The compiled catalogs that web/i18n/catalog_plugin.ts produces at build time.
declare module "virtual:quorvel-catalogs" {
  import type { CompiledMessage } from "@lingui/message-utils/compileMessage";
  export const catalogs: Record<"en" | "it" | "es" | "fr" | "de", Record<string, CompiledMessage>>;
}
