import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Runs bench/import_bench.ts under Vitest, against the stand-in service and the workspace fixture.
export default defineConfig({
  root: here(".."),
  resolve: { alias: { "@": here("../web") } },
  test: {
    include: ["bench/import_bench.ts"],
    environment: "node",
    testTimeout: 1_500_000,
    hookTimeout: 120_000,
    reporters: ["default"],
    silent: false,
  },
});
