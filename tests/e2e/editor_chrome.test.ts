// The editor's right-click menus in Chromium: what each item does to the document (and that one
// Undo takes it back), which items a selection enables, the right-click selection rules, the link
// prompt's check, a note made on the hybrid surface anchored in the formatted tree, the stats
// strip, the tip cards and the narrow layout's bars.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { Annotation, DocumentNode } from "../../web/api/model";
import { documentContentText, type ContentNode } from "../../web/editor/document/document_content";
import { serializeDocumentMarkdown } from "../../web/editor/document/markdown_writer";
import { doc, fn, h, p, pageBreak } from "../support/content_trees";
import { rightClickWord, type TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

const rig = fixtureSiteForSuite("editor_chrome.tsx");

type Options = {
  tree: ContentNode;
  surface?: "formatted" | "hybrid";
  annotations?: Annotation[];
  document?: Partial<DocumentNode>;
  props?: Record<string, unknown>;
  clipboard?: string;
};

async function openEditor(options: Options): Promise<TestPage> {
  const tab = await rig.open("/", {
    beforeLoad: async (page) => {
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: rig.site.url("/") });
      await page.route("**/api/v1/documents/*/content", (route) => route.fulfill({ json: { updatedAt: new Date().toISOString() } }));
      await page.addInitScript(
        ({ tree, text, surface, annotations, document, props }) => {
          localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({ state: { editorViewMode: surface }, version: 0 }));
          window.chromeFixture = {
            document: { contentJson: JSON.stringify(tree), contentText: text, ...document },
            annotations,
            props,
          } as never;
        },
        {
          tree: options.tree,
          text: documentContentText(options.tree),
          surface: options.surface ?? "formatted",
          annotations: options.annotations ?? [],
          document: options.document ?? {},
          props: options.props ?? {},
        },
      );
    },
  });
  await tab.page.locator(options.surface === "hybrid" ? ".cm-content" : ".ProseMirror").waitFor();
  if (options.clipboard !== undefined) await tab.page.evaluate((text) => navigator.clipboard.writeText(text), options.clipboard);
  return tab;
}

const markdownOf = async (page: Page) =>
  serializeDocumentMarkdown((await page.evaluate(() => window.chromeFixture.richJson())) as ContentNode).trim();
const calls = (page: Page, name: string) =>
  page.evaluate((wanted) => window.chromeFixture.calls.filter((call) => call.name === wanted).map((call) => call.args), name);
const textStats = (page: Page, text: string) => page.evaluate((shown) => window.chromeFixture.textStats(shown), text);
const menu = (page: Page) => page.locator("[data-editor-context-menu]");
const item = (page: Page, label: string) => menu(page).getByRole("menuitem", { name: label, exact: true });
const undoButton = (page: Page) => page.getByRole("button", { name: "Undo", exact: true });

async function answerPrompt(page: Page, answer: string) {
  const dialog = page.getByRole("alertdialog");
  await dialog.getByRole("textbox").fill(answer);
  await dialog.getByRole("button", { name: "OK" }).click();
}

/** Right-clicks `word` in the formatted text and waits for the editor's menu. */
async function openMenuOn(page: Page, word: string) {
  await rightClickWord(page, word);
  await menu(page).waitFor();
}

const seed = doc(p("The rain fell on the harbour."), p("Nobody came."));
const seedMarkdown = "The rain fell on the harbour.\n\nNobody came.";

describe("the formatted surface's menu", () => {
  const rows: { item: string; answer?: string; clipboard?: string; expected: string | RegExp }[] = [
    { item: "Bold", expected: "The **rain** fell on the harbour." },
    { item: "Italic", expected: "The *rain* fell on the harbour." },
    { item: "Strikethrough", expected: "The ~~rain~~ fell on the harbour." },
    { item: "Code", expected: "The `rain` fell on the harbour." },
    { item: "Highlight", expected: "The ==rain== fell on the harbour." },
    { item: "Link", answer: " example.com ", expected: "The [rain](https://example.com) fell on the harbour." },
    { item: "Heading 1", expected: "# The rain fell on the harbour." },
    { item: "Heading 3", expected: "### The rain fell on the harbour." },
    { item: "Quote", expected: "> The rain fell on the harbour." },
    { item: "Bullet list", expected: "- The rain fell on the harbour." },
    { item: "Numbered list", expected: "1. The rain fell on the harbour." },
    { item: "Insert page break", expected: /<!-- quorvel-page-break -->/ },
    { item: "Insert footnote", answer: "  Rain again. ", expected: /^The rain\[\^1\] fell[^]*\[\^1\]: Rain again\.$/ },
    { item: "Cut", expected: "The  fell on the harbour." },
    { item: "Paste", clipboard: "storm", expected: "The storm fell on the harbour." },
  ];

  for (const row of rows) {
    test(`"${row.item}" on a right-clicked word changes the text, and one Undo takes it back`, async () => {
      const tab = await openEditor({ tree: seed, clipboard: row.clipboard });
      try {
        const { page } = tab;
        await openMenuOn(page, "rain");
        await item(page, row.item).click();
        if (row.answer !== undefined) await answerPrompt(page, row.answer);
        await expect.poll(() => menu(page).count()).toBe(0);
        await expect.poll(() => markdownOf(page)).not.toBe(seedMarkdown);
        const changed = await markdownOf(page);
        if (typeof row.expected === "string") expect(changed.split("\n\n")[0]).toBe(row.expected);
        else expect(changed).toMatch(row.expected);
        if (row.item === "Cut") expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("rain");

        await expect.poll(() => undoButton(page).isEnabled()).toBe(true);
        await undoButton(page).click();
        await expect.poll(() => markdownOf(page)).toBe(seedMarkdown);
      } finally {
        await tab.close();
      }
    });
  }

  test("Copy puts the right-clicked word on the clipboard and leaves the text", async () => {
    const tab = await openEditor({ tree: seed, clipboard: "" });
    try {
      const { page } = tab;
      await openMenuOn(page, "harbour");
      await item(page, "Copy").click();
      await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe("harbour");
      expect(await markdownOf(page)).toBe(seedMarkdown);
    } finally {
      await tab.close();
    }
  });

  test("a refused link address keeps the prompt open with the reason, and the text unchanged", async () => {
    const tab = await openEditor({ tree: seed });
    try {
      const { page } = tab;
      await openMenuOn(page, "rain");
      await item(page, "Link").click();
      await answerPrompt(page, "javascript:alert(1)");
      const dialog = page.getByRole("alertdialog");
      await expect.poll(() => dialog.getByRole("alert").textContent()).toContain("Links can only go to a web address");
      await dialog.getByRole("button", { name: "Cancel" }).click();
      expect(await markdownOf(page)).toBe(seedMarkdown);
    } finally {
      await tab.close();
    }
  });

  test("which items a selection offers: notes, history and the assistant", async () => {
    const note: Annotation = { id: "n1", documentId: "doc-1", rangeFrom: 5, rangeTo: 9, quote: "rain", body: "Why rain?", state: "open" };
    const tab = await openEditor({ tree: seed, annotations: [note], document: { scanState: "outdated" } });
    try {
      const { page } = tab;
      // Inside an existing note: "Add note" is disabled and "Edit note" offered.
      await openMenuOn(page, "rain");
      expect(await item(page, "Add note").getAttribute("aria-disabled")).toBe("true");
      expect(await item(page, "Undo").isDisabled()).toBe(true);
      expect(await item(page, "Scan selection").count()).toBe(1);
      expect(await item(page, "Ask about selection").count()).toBe(1);
      await item(page, "Edit note").click();
      await answerPrompt(page, "  Because.  ");
      await expect.poll(() => calls(page, "updateNote")).toEqual([["n1", "Because."]]);

      // A word outside it: "Add note" sends the word's range and text.
      await openMenuOn(page, "harbour");
      expect(await item(page, "Edit note").count()).toBe(0);
      await item(page, "Add note").click();
      await answerPrompt(page, "Which harbour?");
      await expect.poll(() => calls(page, "addNote")).toEqual([[{ rangeFrom: 22, rangeTo: 29, quote: "harbour", body: "Which harbour?" }]]);

      // A Scan of the selection goes out at once, without asking.
      await openMenuOn(page, "Nobody");
      await item(page, "Scan selection").click();
      const [[text, options]] = (await calls(page, "review")) as [string, Record<string, unknown>][];
      expect(text).toMatch(/^Scan this selected passage\./);
      expect(options).toMatchObject({ reviewWithMemory: true, selectedText: "Nobody" });
      expect(options.autoSend).toBeUndefined();
    } finally {
      await tab.close();
    }
  });

  test("right-clicking a footnote reference selects it and edits its body", async () => {
    const tab = await openEditor({ tree: doc(p("Late", fn("fn-a", "First body."), " rain.")) });
    try {
      const { page } = tab;
      await page.locator("sup[data-quorvel-footnote]").click({ button: "right" });
      await menu(page).waitFor();
      expect(await item(page, "Insert footnote").count()).toBe(0);
      await item(page, "Edit footnote").click();
      expect(await page.getByRole("alertdialog").getByRole("textbox").inputValue()).toBe("First body.");
      await answerPrompt(page, " Second body. ");
      await expect.poll(() => markdownOf(page)).toBe("Late[^1] rain.\n\n[^1]: Second body.");
    } finally {
      await tab.close();
    }
  });

  test("a menu opened on an empty document or on a page break still works", async () => {
    const tab = await openEditor({ tree: doc(h(1, "Top"), pageBreak("page"), p("After.")) });
    try {
      const { page } = tab;
      await page.locator(".quorvel-page-break").click({ button: "right" });
      await menu(page).waitFor();
      await item(page, "Bold").click();
      await expect.poll(() => menu(page).count()).toBe(0);
      expect(await markdownOf(page)).toContain("<!-- quorvel-page-break -->");
      await page.keyboard.press("Escape");
    } finally {
      await tab.close();
    }
    const empty = await openEditor({ tree: doc(p()) });
    try {
      const { page } = empty;
      await page.locator(".ProseMirror").click({ button: "right" });
      await menu(page).waitFor();
      expect(await item(page, "Add note").count()).toBe(0);
      await item(page, "Insert page break").click();
      await expect.poll(() => markdownOf(page)).toContain("<!-- quorvel-page-break -->");
      // Escape closes a menu, as does a click elsewhere.
      await page.locator(".ProseMirror").click({ button: "right" });
      await menu(page).waitFor();
      await page.keyboard.press("Escape");
      await expect.poll(() => menu(page).count()).toBe(0);
    } finally {
      await empty.close();
    }
  });
});

describe("the hybrid surface's menu", () => {
  test("without a selection Cut, Copy and Add note are disabled; a row's change is one Undo step", async () => {
    const tab = await openEditor({ tree: seed, surface: "hybrid" });
    try {
      const { page } = tab;
      const before = await page.evaluate(() => window.chromeFixture.hybridText());
      await page.evaluate(() => window.chromeFixture.hybridSelect(2, 2));
      const line = page.locator(".cm-line").first();
      const box = (await line.boundingBox())!;
      await page.mouse.click(box.x + 3, box.y + box.height / 2, { button: "right" });
      await menu(page).waitFor();
      for (const label of ["Cut", "Copy", "Add note"]) expect(await item(page, label).getAttribute("aria-disabled")).toBe("true");
      await item(page, "Heading 2").click();
      await expect.poll(() => page.evaluate(() => window.chromeFixture.hybridText())).toMatch(/^## The rain/);
      await expect.poll(() => undoButton(page).isEnabled()).toBe(true);
      await undoButton(page).click();
      await expect.poll(() => page.evaluate(() => window.chromeFixture.hybridText())).toBe(before);
    } finally {
      await tab.close();
    }
  });

  test("a note on the third of three equal words anchors on the third in the formatted tree", async () => {
    const tree = doc(p("The rain fell."), p("More rain came, then rain again."));
    const tab = await openEditor({ tree, surface: "hybrid" });
    try {
      const { page } = tab;
      const text = (await page.evaluate(() => window.chromeFixture.hybridText()))!;
      const third = text.lastIndexOf("rain");
      await page.evaluate(([from, to]) => window.chromeFixture.hybridSelect(from, to), [third, third + 4]);
      // Inside the selection, so it stays.
      const coords = await page.evaluate((pos) => window.chromeFixture.hybridCoords(pos), third + 2);
      await page.mouse.click(coords.x, coords.y, { button: "right" });
      await item(page, "Add note").click();
      await answerPrompt(page, "Third time.");
      const [[added]] = (await calls(page, "addNote")) as [{ rangeFrom: number; rangeTo: number; quote: string }][];
      // The second paragraph starts after the first (14 characters and its two edges).
      const secondStart = 1 + "The rain fell.".length + 2;
      expect(added).toMatchObject({ quote: "rain", rangeFrom: secondStart + "More rain came, then ".length });
      expect(added.rangeTo - added.rangeFrom).toBe(4);
      await expect
        .poll(() => page.evaluate(() => window.chromeFixture.hybridText()))
        .toContain("then rain <!-- quorvel-note:note-1 Third time. --> again.");
    } finally {
      await tab.close();
    }
  });
});

describe("the stats strip", () => {
  test("counts the document as the text metrics do, and the selection while there is one", async () => {
    const tree = doc(h(1, "Night"), p("It was very late, wasn’t it? 👩‍👩‍👧 waited."), p("Nobody came."));
    const tab = await openEditor({ tree });
    try {
      const { page } = tab;
      const strip = page.getByTestId("editor-stats");
      const whole = await textStats(page, "Night\n\nIt was very late, wasn’t it? 👩‍👩‍👧 waited.\n\nNobody came.");
      await expect.poll(() => strip.textContent()).toBe(`${whole.words} words · ${whole.characters} chars`);
      await openMenuOn(page, "Nobody");
      await page.keyboard.press("Escape");
      await expect.poll(() => strip.textContent()).toBe("1 words · 6 chars");
      // A change shows within a moment.
      await page.locator(".ProseMirror").press("End");
      await page.keyboard.type(" Then everyone.");
      const typed = await textStats(page, "Night\n\nIt was very late, wasn’t it? 👩‍👩‍👧 waited.\n\nNobody came. Then everyone.");
      await expect.poll(() => strip.textContent()).toBe(`${typed.words} words · ${typed.characters} chars`);
    } finally {
      await tab.close();
    }
  });
});

describe("the stats strip on a long manuscript", () => {
  // Long enough that the counting leaves the main thread for the stats worker.
  const paragraphs = Array.from({ length: 1000 }, (_, i) => `Paragraph ${i} of the rain that fell, wasn’t it, on the 👩‍👩‍👧 town.`);
  const tree = doc(h(1, "Night"), ...paragraphs.map((text) => p(text)));
  const shown = `Night\n\n${paragraphs.join("\n\n")}`;
  const strip = (stats: { words: number; characters: number }) =>
    `${stats.words.toLocaleString("en")} words · ${stats.characters.toLocaleString("en")} chars`;

  test.each(["formatted", "hybrid"] as const)("counts it away from the page and follows the typing on %s", async (surface) => {
    const tab = await openEditor({ tree, surface });
    try {
      const { page } = tab;
      const shownStrip = page.getByTestId("editor-stats");
      await expect.poll(() => shownStrip.textContent()).toBe(strip(await textStats(page, shown)));
      expect(page.workers().some((worker) => worker.url().includes("stats_worker"))).toBe(true);
      await page.locator(surface === "hybrid" ? ".cm-content" : ".ProseMirror").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" Then everyone.");
      await expect.poll(() => shownStrip.textContent()).toBe(strip(await textStats(page, `${shown} Then everyone.`)));
      expect(tab.console.filter((line) => line.includes("stats worker"))).toEqual([]);
    } finally {
      await tab.close();
    }
  });
});

describe("the tip cards", () => {
  const long = doc(p("Word ".repeat(240).trim()));
  const never = { scanState: "never_scanned", metrics: { characters: 1200 } } as Partial<DocumentNode>;
  const tip = (page: Page) => page.locator("[data-app-message]");

  test("the Scan tip for a long never-scanned document stays answered after a reload; its action starts the Scan", async () => {
    const tab = await openEditor({
      tree: long,
      document: never,
      props: { hasEverScannedAnything: false, hasUsedConnectorAnywhere: false },
    });
    try {
      const { page } = tab;
      // The connector tip waits while the Scan tip is due.
      await expect.poll(() => tip(page).textContent()).toContain("This might be a good moment for a Scan");
      expect(await tip(page).count()).toBe(1);
      expect(await tip(page).getByRole("link", { name: "What a Scan does" }).getAttribute("href")).toBe("/docs#the-scan");
      await tip(page).getByRole("button", { name: "Scan" }).click();
      await expect.poll(() => calls(page, "review")).toHaveLength(1);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel:tips:v1")!));
      expect(stored.state).toMatchObject({ scanSuggestionDismissed: true, lastTipShownAt: expect.any(String) });

      await page.reload();
      await page.locator(".ProseMirror").waitFor();
      await page.waitForTimeout(300);
      expect(await tip(page).count()).toBe(0);
    } finally {
      await tab.close();
    }
  });

  test.each([
    ["1,199 characters", { ...never, metrics: { characters: 1199 } }, false],
    ["something scanned elsewhere", never, true],
  ])("no Scan tip for %s", async (_name, document, scannedElsewhere) => {
    const tab = await openEditor({
      tree: long,
      document: document as Partial<DocumentNode>,
      props: { hasEverScannedAnything: scannedElsewhere },
    });
    try {
      await tab.page.waitForTimeout(300);
      expect(await tip(tab.page).count()).toBe(0);
    } finally {
      await tab.close();
    }
  });

  test("the brief tip opens the brief once something was scanned and the brief is short", async () => {
    const tab = await openEditor({ tree: long, props: { hasEverScannedAnything: true, briefCharacters: 240 } });
    try {
      const { page } = tab;
      await expect.poll(() => tip(page).textContent()).toContain("Quorvel knows what you wrote. Not where it is going.");
      await tip(page).getByRole("button", { name: "Open the Brief" }).click();
      await expect.poll(() => calls(page, "openBrief")).toHaveLength(1);
      expect(await tip(page).count()).toBe(0);
    } finally {
      await tab.close();
    }
  });

  test.each([
    [23, false],
    [24, true],
  ])("the connector tip, %i hours after the last answered tip: %s", async (hours, shown) => {
    const now = Date.parse("2026-03-02T12:00:00.000Z");
    const last = new Date(now - hours * 3_600_000).toISOString();
    const tab = await rig.open("/", {
      beforeLoad: async (page) => {
        await page.clock.setFixedTime(now);
        await page.addInitScript((time) => {
          localStorage.setItem("quorvel:tips:v1", JSON.stringify({ state: { lastTipShownAt: time }, version: 0 }));
          localStorage.setItem("quorvel:writing-preferences:v1", JSON.stringify({ state: { editorViewMode: "formatted" }, version: 0 }));
          window.chromeFixture = { document: {}, annotations: [], props: { hasUsedConnectorAnywhere: false } } as never;
        }, last);
      },
    });
    try {
      const { page } = tab;
      await page.locator(".ProseMirror").waitFor();
      await page.waitForTimeout(300);
      expect(await tip(page).count()).toBe(shown ? 1 : 0);
      if (!shown) return;
      const action = tip(page).getByRole("link", { name: "Show me how" });
      expect(await action.getAttribute("href")).toBe("/docs?lang=en#connector");
      await tip(page).getByRole("button", { name: "Not now" }).click();
      expect(await tip(page).count()).toBe(0);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvel:tips:v1")!));
      expect(stored.state).toMatchObject({ connectorSuggestionDismissed: true, lastTipShownAt: new Date(now).toISOString() });
    } finally {
      await tab.close();
    }
  });
});

describe("the narrow layout", () => {
  test("the formatting bar shows while the formatted text has the focus, and its buttons format it", async () => {
    const tab = await openEditor({ tree: seed });
    try {
      const { page } = tab;
      await page.setViewportSize({ width: 600, height: 800 });
      const bar = page.getByRole("toolbar", { name: "Formatting" });
      expect(await bar.count()).toBe(0);
      // The toolbar row's one assistant button holds the Scan.
      await page.getByRole("button", { name: "Quorvel actions" }).click();
      await page.getByRole("menuitem", { name: "Scan" }).click();
      await expect.poll(() => calls(page, "review")).toHaveLength(1);

      await page.locator(".ProseMirror").focus();
      await bar.waitFor();
      await page.keyboard.press("Control+Home");
      for (let i = 0; i < 4; i += 1) await page.keyboard.press("ArrowRight");
      for (let i = 0; i < 4; i += 1) await page.keyboard.press("Shift+ArrowRight");
      await bar.getByRole("button", { name: "Bold" }).click();
      await expect.poll(() => markdownOf(page)).toBe("The **rain** fell on the harbour.\n\nNobody came.");
      expect(await bar.getByRole("button", { name: "Bold" }).getAttribute("aria-pressed")).toBe("true");
      // Changes within half a second are one step of the history, as typing is.
      await page.waitForTimeout(600);
      await bar.getByRole("button", { name: "Heading 2" }).click();
      await expect.poll(() => markdownOf(page)).toBe("## The **rain** fell on the harbour.\n\nNobody came.");
      await expect.poll(() => bar.getByRole("button", { name: "Undo" }).isEnabled()).toBe(true);
      await bar.getByRole("button", { name: "Undo" }).click();
      await expect.poll(() => markdownOf(page)).toBe("The **rain** fell on the harbour.\n\nNobody came.");
    } finally {
      await tab.close();
    }
  });
});

describe("the hybrid menu over a note comment", () => {
  test("opens on the comment and leaves the comment whole", async () => {
    const note: Annotation = { id: "n1", documentId: "doc-1", rangeFrom: 5, rangeTo: 9, quote: "rain", body: "Why?", state: "open" };
    const tab = await openEditor({ tree: seed, surface: "hybrid", annotations: [note] });
    try {
      const { page } = tab;
      await expect.poll(() => page.locator(".cm-quorvel-note-comment").count()).toBeGreaterThan(0);
      await page.locator(".cm-quorvel-note-comment").first().click({ button: "right" });
      await menu(page).waitFor();
      await item(page, "Bold").click();
      await expect.poll(() => menu(page).count()).toBe(0);
      expect(await page.evaluate(() => window.chromeFixture.hybridText())).toContain("<!-- quorvel-note:n1 Why? -->");
    } finally {
      await tab.close();
    }
  });
});
