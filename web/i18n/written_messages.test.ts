import { globSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { transformAsync } from "@babel/core";
import extractMessages, { type ExtractedMessage } from "@lingui/babel-plugin-extract-messages";
import linguiMacro from "@lingui/babel-plugin-lingui-macro";
import { describe, expect, it } from "vitest";
import english from "./messages/en.json";
import { linguiConfig } from "./macro_plugin.ts";

// The macros derive an id from whatever English the code writes, so a typo or a changed word
// makes a new id that no catalog holds, and the user would see six random characters. This
// reads every message the code writes, as Lingui's extractor does, and finds it in the catalogs.

const repoRoot = fileURLToPath(new URL("../..", import.meta.url));
const sources = globSync(["web/**/*.{ts,tsx}", "tests/e2e/fixtures/**/*.{ts,tsx}", "bench/**/*.{ts,tsx}"], {
  cwd: repoRoot,
}).filter((file) => !file.includes("node_modules"));

const importsAMacro = /from ["']@lingui\/(?:core|react)\/macro["']/;

export async function messagesWrittenIn(filename: string, code: string): Promise<ExtractedMessage[]> {
  const found: ExtractedMessage[] = [];
  await transformAsync(code, {
    filename,
    babelrc: false,
    configFile: false,
    parserOpts: { plugins: filename.endsWith(".tsx") ? ["typescript", "jsx"] : ["typescript"] },
    plugins: [
      [linguiMacro, { linguiConfig, descriptorFields: "all" }],
      [extractMessages, { linguiConfig, onMessageExtracted: (message: ExtractedMessage) => found.push(message) }],
    ],
  });
  return found;
}

const catalog = english as Record<string, { message: string; context?: string }>;

describe("messages written in the code", () => {
  it("finds a written message with its context, and flags one the catalogs lack", async () => {
    const written = await messagesWrittenIn(
      "probe.tsx",
      `import { msg } from "@lingui/core/macro";
       import { Trans } from "@lingui/react/macro";
       const metric = msg({ message: "Characters", context: "text metric" });
       const typo = <Trans>Projets</Trans>;`,
    );
    expect(written.map(({ id, message, context }) => ({ id, message, context }))).toEqual([
      { id: "L6Mahy", message: "Characters", context: "text metric" },
      { id: expect.any(String), message: "Projets", context: undefined },
    ]);
    expect(catalog[written[0].id]).toEqual(expect.objectContaining({ message: "Characters", context: "text metric" }));
    expect(catalog[written[1].id]).toBeUndefined();
  });

  it("are all in the catalogs, with the same English text and context", async () => {
    const missing: string[] = [];
    for (const file of sources) {
      const code = readFileSync(`${repoRoot}/${file}`, "utf8");
      if (!importsAMacro.test(code)) continue;
      for (const { id, message, context, origin } of await messagesWrittenIn(file, code)) {
        const entry = catalog[id];
        if (!entry || entry.message !== message || (entry.context ?? "") !== (context ?? "")) {
          missing.push(`${file}:${origin?.[1]} ${JSON.stringify(message)}${context ? ` (context ${JSON.stringify(context)})` : ""}`);
        }
      }
    }
    expect(missing).toEqual([]);
    // Every source file goes through Babel: seconds on a quiet machine, many more on a busy one.
  }, 60_000);
});
