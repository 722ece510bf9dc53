import { describe, expect, it } from "vitest";
import { METRIC_CONTEXT, parseEnglish, parseGivenTranslations } from "./extract_messages.ts";
import { generateMessageId as messageId } from "@lingui/message-utils/generateMessageId";

const lines = (text: string) => text.trim().split("\n");

const list = lines(`
Shown by subsystem 6 (Workspace and project tree), 3 messages:

- ""{0}" moved to Trash"
- "Automatic version · "
- "This opens your browser at " followed by the product's web domain (left to the implementer) and ". Your password stays there."

Shown by several subsystems (their numbers in brackets), 2 messages:

- "Characters" (the text-metric label; carries the context) [7, 8]
- "Characters" (the story-card heading; no context) [6, 8]

**Interfaces**
`);

describe("reading the message list", () => {
  const entries = parseEnglish(list);
  const byMessage = (message: string) => Object.values(entries).filter((entry) => entry.message === message);

  it("keeps inner quotes and trailing spaces of a quoted message", () => {
    expect(byMessage('"{0}" moved to Trash')).toEqual([{ message: '"{0}" moved to Trash', group: "Workspace and project tree" }]);
    expect(byMessage("Automatic version · ")).toHaveLength(1);
  });

  it("writes a described message out in full", () => {
    expect(Object.values(entries).map((entry) => entry.message)).toContain(
      "This opens your browser at quorvel.com. Your password, your passkey and your password manager stay there — this window never sees them.",
    );
  });

  it("gives the text-metric label its context, its own id and the listed subsystems", () => {
    const metric = messageId("Characters", METRIC_CONTEXT);
    expect(entries[metric]).toEqual({ message: "Characters", context: METRIC_CONTEXT, group: "Shared", subsystems: [7, 8] });
    expect(entries[messageId("Characters")]).toEqual({ message: "Characters", group: "Shared", subsystems: [6, 8] });
  });

  it.each([
    [
      "a group with fewer messages than its heading says",
      list.map((line) => line.replace("3 messages", "4 messages")),
      /lists 3 messages, its heading says 4/,
    ],
    [
      "a list line that is neither quoted nor described",
      [...list.slice(0, 2), "- Automatic version", ...list.slice(2)],
      /cannot read the list line/,
    ],
    ["the same message listed twice", [...list.slice(0, 2), list[2], ...list.slice(2)], /share the id/],
  ])("refuses %s", (_case, broken, error) => {
    expect(() => parseEnglish(broken)).toThrow(error);
  });
});

describe("reading the translations the list gives", () => {
  it("takes the plural table's rows and the positional row, in locale order", () => {
    const given = parseGivenTranslations(
      lines(`
| "{0, plural, one {# page} other {# pages}}" | "{0, plural, one {# pagina} other {# pagine}}" | "{0, plural, one {# página} other {# páginas}}" | "{0, plural, one {# page} other {# pages}}" | "{0, plural, one {# Seite} other {# Seiten}}" | 10 |
Telling rows: the positional message "Showing {0}." reads "Mostra {0}.", "Muestra {0}.", "Affiche {0}." and "Zeigt {0}.": a translation may reorder.
`),
    );
    const pages = messageId("{0, plural, one {# page} other {# pages}}");
    expect(given.de[pages]).toBe("{0, plural, one {# Seite} other {# Seiten}}");
    expect(given.es[messageId("Showing {0}.")]).toBe("Muestra {0}.");
    expect(Object.keys(given.it)).toHaveLength(2);
  });
});
