import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig, type Plugin } from "vite";
import { catalogPlugin } from "./i18n/catalog_plugin.ts";
import { macroPlugin } from "./i18n/macro_plugin.ts";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The development server sends the development content-security policy, as the host's own
// server sends the production one: pages developed here meet the same limits.
const appConfig = JSON.parse(readFileSync(here("../config/app.json"), "utf8")) as { security: { devCsp: string } };

// Page numbers in a script the export's font cannot spell are drawn with this font (Debian's
// fonts-wqy-microhei: Latin, Greek, Cyrillic, CJK and Hangul). It is fetched only then.
const fallbackFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const fallbackFontAsset = "assets/page-number-fallback.ttc";

function pageNumberFallbackFont(): Plugin {
  return {
    name: "quorvel-page-number-fallback-font",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: fallbackFontAsset, source: readFileSync(fallbackFont) });
    },
  };
}

// The page shell lives in web/index; the output is what the host embeds.
export default defineConfig({
  root: here("./index"),
  envDir: here("../config"),
  plugins: [macroPlugin(), react(), tailwindcss(), catalogPlugin(), pageNumberFallbackFont()],
  resolve: { alias: { "@": here(".") } },
  // Workers share modules with the page, and with them its message macros.
  worker: { format: "es", plugins: () => [macroPlugin()] },
  server: {
    port: 5273,
    strictPort: true,
    fs: { allow: [here("..")] },
    headers: { "Content-Security-Policy": appConfig.security.devCsp },
  },
  build: {
    outDir: here("../build/web-dist"),
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
});
