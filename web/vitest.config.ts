import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";
import { catalogPlugin } from "./i18n/catalog_plugin.ts";
import { macroPlugin } from "./i18n/macro_plugin.ts";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Unit tests of the page's modules: *.test.ts(x) beside the code they test.
export default defineConfig({
  root: here(".."),
  plugins: [macroPlugin(), catalogPlugin()],
  resolve: { alias: { "@": here(".") } },
  test: {
    include: ["web/**/*.test.{ts,tsx}"],
    environment: "node",
    passWithNoTests: true,
    // The property tests and the catalog scan take a few seconds alone; on a machine busy with
    // other builds the default 5 s turns them into failures that say nothing about the code.
    testTimeout: 30_000,
  },
});
