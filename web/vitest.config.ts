import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Unit tests of the page's modules: *.test.ts(x) beside the code they test.
export default defineConfig({
  root: here(".."),
  resolve: { alias: { "@": here(".") } },
  test: {
    include: ["web/**/*.test.{ts,tsx}"],
    environment: "node",
    passWithNoTests: true,
  },
});
