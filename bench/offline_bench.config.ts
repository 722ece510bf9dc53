import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Runs bench/offline_bench.ts under Vitest: the bridge stand-in is handed to the page as the
// source text of a function, which Vitest's transform leaves as written.
export default defineConfig({
  root: here(".."),
  resolve: { alias: { "@": here("../web") } },
  test: {
    include: ["bench/offline_bench.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 120_000,
    reporters: ["default"],
    silent: false,
  },
});
