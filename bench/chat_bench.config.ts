import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Runs bench/chat_bench.ts under Vitest, as the other page benchmarks run.
export default defineConfig({
  root: here(".."),
  resolve: { alias: { "@": here("../web") } },
  test: {
    include: ["bench/chat_bench.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 120_000,
    reporters: ["default"],
    silent: false,
  },
});
