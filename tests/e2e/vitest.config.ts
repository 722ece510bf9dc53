import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Whole flows: pages in Debian's Chromium (Playwright) and the real host under Xvfb.
// Each file starts the servers it needs on ports of its own, so files run in parallel.
export default defineConfig({
  root: here("../.."),
  resolve: { alias: { "@": here("../../web") } },
  test: {
    include: ["tests/e2e/**/*.test.ts", "tests/host/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    maxWorkers: 4,
    passWithNoTests: true,
  },
});
