// The document editor in Chromium: its three surfaces over one content, the one undo history they
// share, and find and replace on each. Content saves go to the page's origin and are answered here.
import { describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import type { Editor } from "@tiptap/core";
import { documentContentText, type ContentNode } from "../../web/editor/document/document_content";
import { serializeDocumentMarkdown } from "../../web/editor/document/markdown_writer";
import { br, doc, fn, h, p, pageBreak, t, aligned } from "../support/content_trees";
import type { TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

const rig = fixtureSiteForSuite("document_editor.tsx");

type Save = { documentId: string; contentJson: ContentNode; contentText: string; updatedAt?: string };

type EditorPage = TestPage & { saves: Save[] };

async function openEditor(options: {
  tree: ContentNode;
  surface?: "formatted" | "hybrid" | "markup";
  annotations?: unknown[];
  selected?: { id: string; title: string; status: string; contentText: string }[];
  clock?: boolean;
  /** The page's timers and frames stand still from the start, until the test moves them. */
  paused?: boolean;
  preferences?: Record<string, unknown>;
}): Promise<EditorPage> {
  const saves: Save[] = [];
  const contentText = documentContentText(options.tree);
  const tab = await rig.open("/", {
    clock: options.clock,
    beforeLoad: async (page) => {
      if (options.paused) {
        await page.clock.install();
        await page.clock.pauseAt(Date.now() + 1000);
      }
      await page.route("**/api/v1/documents/*/content", async (route) => {
        const documentId = decodeURIComponent(new URL(route.request().url()).pathname.split("/")[4]);
        saves.push({ documentId, ...(route.request().postDataJSON() as Omit<Save, "documentId">) });
        await route.fulfill({ json: { updatedAt: new Date(2026, 0, 2, 0, 0, saves.length).toISOString() } });
      });
      await page.addInitScript(
        ({ tree, text, surface, annotations, selected, preferences }) => {
          localStorage.setItem(
            "quorvel:writing-preferences:v1",
            JSON.stringify({ state: { ...preferences, editorViewMode: surface }, version: 0 }),
          );
          window.fixtureDocument = { contentJson: JSON.stringify(tree), contentText: text };
          window.fixtureAnnotations = annotations as never;
          window.fixtureSelected = selected as never;
        },
        {
          tree: options.tree,
          text: contentText,
          surface: options.surface ?? "formatted",
          annotations: options.annotations ?? [],
          selected: options.selected ?? [],
          preferences: options.preferences ?? {},
        },
      );
    },
  });
  await tab.page.locator("main[data-writing-area]").waitFor();
  return Object.assign(tab, { saves });
}

const surfaceButton = (page: Page, name: "Formatted" | "Hybrid" | "Markup") => page.getByRole("button", { name: `${name} view` });
const hybridText = (page: Page) => page.evaluate(() => window.editorFixture.hybridText());
/** The text of the hybrid or the markup surface: both are code editors. */
const codeEditorText = async (page: Page) => (await hybridText(page)) ?? "";
const richText = (page: Page) => page.locator(".ProseMirror").innerText();

/** What a trip through Markdown may change: footnote ids and labels, and a trailing empty paragraph. */
function canonical(tree: ContentNode): ContentNode {
  const numbers = new Map<string, number>();
  const visit = (node: ContentNode): ContentNode => {
    if (node.type === "footnoteReference") {
      const id = String(node.attrs?.id);
      if (!numbers.has(id)) numbers.set(id, numbers.size + 1);
      return { ...node, attrs: { ...node.attrs, id: `#${numbers.get(id)}`, label: "" } };
    }
    return node.content ? { ...node, content: node.content.map(visit) } : node;
  };
  const result = visit(tree);
  const blocks = [...(result.content ?? [])];
  while (blocks.length > 1 && blocks[blocks.length - 1].type === "paragraph" && !blocks[blocks.length - 1].content) blocks.pop();
  return { ...result, content: blocks };
}

const seed = doc(
  h(1, "The Harbour"),
  p("It was ", t("late", "bold"), " and ", t("raining", "italic"), ".", fn("fn-a", "A first note."), " Nobody came."),
  aligned(p("Centred line"), "center"),
  pageBreak("page"),
  p("One line", br(), "and the next", fn("fn-b", "A second note.")),
  pageBreak("section"),
  h(2, "Morning"),
  p("The boats were back."),
);

describe("switching surfaces", () => {
  test("formatted to hybrid and back saves once, with the same tree and the same plain text", async () => {
    const tab = await openEditor({
      tree: seed,
      annotations: [{ id: "note1", documentId: "doc-1", rangeFrom: 1, rangeTo: 4, quote: "Nobody came.", body: "Who?", state: "open" }],
    });
    try {
      const { page } = tab;
      await surfaceButton(page, "Hybrid").click();
      await expect.poll(() => hybridText(page)).toContain("<!-- quorvel-page-break -->");
      const markdown = (await hybridText(page))!;
      expect(markdown).toContain("<!-- quorvel-section-break -->");
      expect(markdown).toContain("Nobody came. <!-- quorvel-note:note1 Who? -->");
      expect(markdown).toMatch(/\[\^1\]: A first note\.\n\[\^2\]: A second note\./);
      await expect.poll(() => page.locator(".cm-quorvel-note-comment").count()).toBeGreaterThan(0);
      expect(tab.saves).toHaveLength(0);

      await surfaceButton(page, "Formatted").click();
      await expect.poll(() => tab.saves.length).toBe(1);
      // Nothing else goes out afterwards (no autosave of an unchanged text).
      await page.waitForTimeout(2500);
      expect(tab.saves).toHaveLength(1);
      const [save] = tab.saves;
      const expected = await page.evaluate((tree) => window.editorFixture.normalise(tree), seed);
      expect(canonical(save.contentJson)).toEqual(canonical(expected));
      expect(save.contentText).toBe(documentContentText(seed));
      expect(await richText(page)).toContain("Nobody came.");
      expect(await page.evaluate(() => localStorage.getItem("quorvel:writing-preferences:v1"))).toContain('"editorViewMode":"formatted"');
    } finally {
      await tab.close();
    }
  });

  test("on a text surface the formatted page is out of sight, out of the scroll, out of reach of the pointer and of Tab", async () => {
    const long = doc(...Array.from({ length: 120 }, (_, i) => p(`Paragraph ${i + 1} of a long chapter, long enough to scroll the page.`)));
    const tab = await openEditor({ tree: long });
    try {
      const { page } = tab;
      const rich = page.locator(".ProseMirror");
      const scroller = page.locator(".quorvel-writing-surface").first();
      const scrollRange = () => scroller.evaluate((element) => element.scrollHeight - element.clientHeight);
      const richHasFocus = () => page.evaluate(() => !!document.activeElement?.closest(".ProseMirror"));
      await rich.waitFor();
      expect(await scrollRange()).toBeGreaterThan(1000);

      await surfaceButton(page, "Markup").click();
      const area = page.locator(".quorvel-markup-column");
      await area.waitFor();
      // The parked page keeps its layout: it is transparent, clipped away and hidden from assistive
      // technology, and no point of the writing area reaches it.
      const parked = page.locator(".quorvel-formatted-page");
      expect(await parked.evaluate((element) => getComputedStyle(element).opacity)).toBe("0");
      expect(await parked.getAttribute("aria-hidden")).toBe("true");
      // The markup surface scrolls inside itself; the page around it has nothing left to scroll.
      expect(await scrollRange()).toBeLessThanOrEqual(1);
      const box = (await scroller.boundingBox())!;
      const hits = await page.evaluate((area) => {
        const found: string[] = [];
        for (let x = 0.1; x < 1; x += 0.2)
          for (let y = 0.1; y < 1; y += 0.2) {
            const element = document.elementFromPoint(area.x + area.width * x, area.y + area.height * y);
            found.push(element?.closest(".ProseMirror") ? "formatted" : element?.closest(".quorvel-markup-surface") ? "markup" : "other");
          }
        return found;
      }, box);
      expect(hits).not.toContain("formatted");
      expect(hits.filter((hit) => hit === "markup").length).toBeGreaterThan(hits.length / 2);
      await area.focus();
      await page.keyboard.press("Tab");
      expect(await richHasFocus()).toBe(false);

      await surfaceButton(page, "Formatted").click();
      await expect.poll(() => parked.evaluate((element) => getComputedStyle(element).opacity)).toBe("1");
      expect(await parked.getAttribute("aria-hidden")).toBeNull();
      expect(await rich.textContent()).toContain("Paragraph 120 of a long chapter");
      expect(await scrollRange()).toBeGreaterThan(1000);
      const middle = await page.evaluate(
        ({ x, y, width, height }) => !!document.elementFromPoint(x + width / 2, y + height / 2)?.closest(".quorvel-writing-edges"),
        box,
      );
      expect(middle).toBe(true);
      await rich.click();
      expect(await richHasFocus()).toBe(true);
    } finally {
      await tab.close();
    }
  });

  test("back on formatted, the page shows what was typed on a text surface, and without typing the text it showed", async () => {
    const tab = await openEditor({ tree: seed });
    try {
      const { page } = tab;
      const before = await richText(page);
      let typedSoFar = "";
      for (const [surface, typed] of [
        ["Markup", ""],
        ["Hybrid", " Typed on hybrid."],
        ["Markup", " Then on markup."],
        ["Hybrid", ""],
      ] as const) {
        await surfaceButton(page, surface).click();
        await expect.poll(() => codeEditorText(page)).toContain("The boats were back.");
        if (typed) {
          // The footnote definitions close the text: the typing goes at the end of the last paragraph.
          const text = await codeEditorText(page);
          const end = text.indexOf("\n", text.indexOf("The boats were back."));
          await page.evaluate((at) => window.editorFixture.hybridPlaceCaret(at), end);
          await page.keyboard.type(typed);
          typedSoFar += typed;
        }
        const saves = tab.saves.length;
        await surfaceButton(page, "Formatted").click();
        await expect.poll(() => tab.saves.length).toBeGreaterThan(saves);
        const last = `The boats were back.${typedSoFar}`;
        // The save goes out as the surface is left, which can be before the formatted page is drawn.
        await expect.poll(async () => (await richText(page)).trimEnd().slice(-last.length)).toBe(last);
        if (!typedSoFar) expect(await richText(page)).toBe(before);
        expect(tab.saves.at(-1)!.contentText).toContain(`${last}\n`);
      }
    } finally {
      await tab.close();
    }
  });

  test("a note changed on formatted is in the Markdown of the next text surface, with the rest of the text as before", async () => {
    const note = { id: "note1", documentId: "doc-1", rangeFrom: 1, rangeTo: 4, quote: "Nobody came.", body: "Who?", state: "open" };
    const tab = await openEditor({ tree: seed, annotations: [note] });
    try {
      const { page } = tab;
      await surfaceButton(page, "Hybrid").click();
      await expect.poll(() => codeEditorText(page)).toContain("Nobody came. <!-- quorvel-note:note1 Who? -->");
      const first = await codeEditorText(page);
      await surfaceButton(page, "Formatted").click();
      await expect.poll(() => tab.saves.length).toBe(1);

      await surfaceButton(page, "Markup").click();
      await expect.poll(() => codeEditorText(page)).toBe(first);
      await surfaceButton(page, "Formatted").click();
      await page.evaluate((changed) => window.editorFixture.setAnnotations([changed as never]), { ...note, body: "Who came?" });
      await surfaceButton(page, "Hybrid").click();
      await expect.poll(() => codeEditorText(page)).toBe(first.replace("Who? -->", "Who came? -->"));
    } finally {
      await tab.close();
    }
  });
});

describe("opening another document on a text surface", () => {
  for (const surface of ["hybrid", "markup"] as const) {
    test(`on ${surface}: each document shows its own Markdown with a history of its own, and the shown one is not saved`, async () => {
      const second = doc(h(2, "Elsewhere"), p("A ", t("different", "italic"), " text.", fn("fn-z", "Its own note.")));
      const tab = await openEditor({ tree: seed, surface });
      try {
        const { page } = tab;
        const shown = () => codeEditorText(page);
        const undo = page.getByRole("button", { name: "Undo" });
        await expect.poll(shown).toBe(serializeDocumentMarkdown(seed));
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(" Typed.");
        await expect.poll(() => undo.isEnabled()).toBe(true);

        const open = (tree: ContentNode, id: string) =>
          page.evaluate(
            ([json, text, documentId]) => window.editorFixture.openDocument({ id: documentId, contentJson: json, contentText: text }),
            [JSON.stringify(tree), documentContentText(tree), id],
          );
        await open(second, "doc-2");
        await expect.poll(shown).toBe(serializeDocumentMarkdown(second));
        expect(await undo.isDisabled()).toBe(true);

        await open(seed, "doc-1");
        await expect.poll(shown).toBe(serializeDocumentMarkdown(seed));
        await page.waitForTimeout(300);
        expect(tab.saves.filter((save) => save.documentId === "doc-2")).toEqual([]);
      } finally {
        await tab.close();
      }
    });
  }
});

describe("opening on a text surface", () => {
  // The formatted page is made once the first frame is drawn: the frames stand still here, so
  // everything below happens before it exists.
  test("a switch to formatted before the page is made shows the typed text there and saves it", async () => {
    const tab = await openEditor({ tree: doc(h(1, "Title"), p("Start here.")), surface: "hybrid", paused: true });
    try {
      const { page } = tab;
      await expect.poll(() => hybridText(page)).toBe("# Title\n\nStart here.");
      expect(await page.locator(".ProseMirror").count()).toBe(0);
      await page.evaluate(() => window.editorFixture.hybridPlaceCaret(window.editorFixture.hybridText()!.length));
      await page.keyboard.type(" Typed.");
      await surfaceButton(page, "Formatted").click();
      await expect.poll(() => richText(page)).toBe("Title\n\nStart here. Typed.");
      await page.clock.resume();
      await expect.poll(() => tab.saves.at(-1)?.contentText).toBe("Title\n\nStart here. Typed.");
      const expected = await page.evaluate((tree) => window.editorFixture.normalise(tree), doc(h(1, "Title"), p("Start here. Typed.")));
      expect(canonical(tab.saves.at(-1)!.contentJson)).toEqual(canonical(expected));
    } finally {
      await tab.close();
    }
  });

  test("an Undo before the page is made takes the typing back, and a Redo brings it again", async () => {
    const tab = await openEditor({ tree: doc(p("Base")), surface: "hybrid", paused: true });
    try {
      const { page } = tab;
      await expect.poll(() => hybridText(page)).toBe("Base");
      await page.evaluate(() => window.editorFixture.hybridPlaceCaret(4));
      await page.keyboard.type(" more");
      expect(await page.locator(".ProseMirror").count()).toBe(0);
      await page.keyboard.press("Control+z");
      await expect.poll(() => hybridText(page)).toBe("Base");
      await page.keyboard.press("Control+y");
      await expect.poll(() => hybridText(page)).toBe("Base more");
      await page.clock.resume();
      await expect.poll(() => tab.saves.at(-1)?.contentText).toBe("Base more");
    } finally {
      await tab.close();
    }
  });
});

describe("opening a long text on a text surface", () => {
  // A long text's surface is made with its first blocks, and given the rest after the first frame:
  // with the frames standing still, everything here happens while it holds the first blocks only.
  const long = doc(...Array.from({ length: 500 }, (_, i) => p(`Paragraph ${i + 1} of the manuscript, long enough to make it a long one.`)));
  const whole = serializeDocumentMarkdown(long);
  const typedAtStart = (page: Page) => page.evaluate(() => window.editorFixture.hybridPlaceCaret(0)).then(() => page.keyboard.type("Now "));

  for (const surface of ["hybrid", "markup"] as const) {
    test(`on ${surface}, typing before the rest is given keeps the rest, on the surface and in the save`, async () => {
      const tab = await openEditor({ tree: long, surface, paused: true });
      try {
        const { page } = tab;
        await expect.poll(() => codeEditorText(page).then((text) => text.length)).toBeGreaterThan(0);
        const first = await codeEditorText(page);
        expect(first.length).toBeLessThan(whole.length);
        expect(whole.startsWith(first)).toBe(true);
        await typedAtStart(page);
        await expect.poll(() => codeEditorText(page)).toBe(`Now ${whole}`);
        await page.clock.resume();
        await expect.poll(() => tab.saves.at(-1)?.contentText.slice(0, 12), { timeout: 10_000 }).toBe("Now Paragrap");
        expect(tab.saves.at(-1)!.contentText.endsWith("Paragraph 500 of the manuscript, long enough to make it a long one.")).toBe(true);
        expect(await codeEditorText(page)).toBe(`Now ${whole}`);
      } finally {
        await tab.close();
      }
    });
  }

  test("an Undo before the rest is given brings back the whole text", async () => {
    const tab = await openEditor({ tree: long, surface: "hybrid", paused: true });
    try {
      const { page } = tab;
      await expect.poll(() => codeEditorText(page).then((text) => text.length)).toBeGreaterThan(0);
      await typedAtStart(page);
      await page.keyboard.press("Control+z");
      await expect.poll(() => codeEditorText(page)).toBe(whole);
      await page.keyboard.press("Control+y");
      await expect.poll(() => codeEditorText(page)).toBe(`Now ${whole}`);
    } finally {
      await tab.close();
    }
  });

  test("left alone, the surface is given the rest after its first frame and nothing is saved", async () => {
    const tab = await openEditor({ tree: long, surface: "hybrid", paused: true });
    try {
      const { page } = tab;
      await expect.poll(() => codeEditorText(page).then((text) => text.length)).toBeGreaterThan(0);
      expect(await codeEditorText(page)).not.toBe(whole);
      await page.clock.resume();
      await expect.poll(() => codeEditorText(page)).toBe(whole);
      await page.clock.runFor(3000);
      expect(tab.saves).toEqual([]);
    } finally {
      await tab.close();
    }
  });
});

describe("the shared undo history", () => {
  test("typing on hybrid, then Undo on formatted, restores the earlier text and saves it", async () => {
    const tab = await openEditor({ tree: doc(p("Start here.")), surface: "hybrid" });
    try {
      const { page } = tab;
      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" Typed on hybrid.");
      await expect.poll(() => hybridText(page)).toBe("Start here. Typed on hybrid.");
      // Leaving the hybrid surface saves the typing, and the switch saves the parsed tree.
      await surfaceButton(page, "Formatted").click();
      await expect.poll(() => tab.saves.length).toBe(2);
      expect(tab.saves.map((save) => save.contentText)).toEqual(["Start here. Typed on hybrid.", "Start here. Typed on hybrid."]);

      await page.locator(".ProseMirror").click();
      await page.keyboard.press("Control+z");
      await expect.poll(() => richText(page)).toBe("Start here.");
      await expect.poll(() => tab.saves.length).toBe(3);
      expect(tab.saves[2].contentText).toBe("Start here.");

      await page.keyboard.press("Control+Shift+z");
      await expect.poll(() => richText(page)).toBe("Start here. Typed on hybrid.");
      await expect.poll(() => tab.saves.length).toBe(4);
      await page.waitForTimeout(300);
      expect(tab.saves).toHaveLength(4);
    } finally {
      await tab.close();
    }
  });

  for (const surface of ["hybrid", "markup"] as const) {
    test(`an Undo on ${surface} shows the earlier text and saves it right after, in place of the typing's autosave`, async () => {
      const tab = await openEditor({ tree: doc(p("Base")), surface, clock: true });
      try {
        const { page } = tab;
        const shown = () => codeEditorText(page);
        await page.locator(".cm-content").click();
        await page.keyboard.press("Control+End");
        await page.keyboard.type(" more");
        await page.keyboard.press("Control+z");
        expect(await shown()).toBe("Base");
        await page.clock.runFor(100);
        await expect.poll(() => tab.saves.map((save) => save.contentText)).toEqual(["Base"]);
        await page.clock.runFor(3000);
        expect(tab.saves).toHaveLength(1);
      } finally {
        await tab.close();
      }
    });
  }

  test("after 61 edits the oldest state is out of reach, and the code editor's own undo never runs", async () => {
    const tab = await openEditor({ tree: doc(p("x")), surface: "markup", clock: true });
    try {
      const { page } = tab;
      await page.locator(".quorvel-markup-column").click();
      await page.keyboard.press("Control+End");
      for (let i = 0; i < 61; i += 1) {
        await page.keyboard.type(String(i % 10));
        await page.clock.runFor(600);
      }
      expect((await codeEditorText(page)).length).toBe(62);
      const undo = page.getByRole("button", { name: "Undo" });
      for (let i = 0; i < 70 && (await undo.isEnabled()); i += 1) await page.keyboard.press("Control+z");
      await expect.poll(() => undo.isDisabled()).toBe(true);
      // 62 states, 60 kept: the text before any typing and after the first keystroke are gone.
      expect(await codeEditorText(page)).toBe("x01");
      await page.keyboard.press("Control+y");
      expect(await codeEditorText(page)).toBe("x012");
    } finally {
      await tab.close();
    }
  });
});

describe("find and replace", () => {
  for (const surface of ["formatted", "hybrid", "markup"] as const) {
    test(`on ${surface}: Ctrl+F opens the bar, matches ignore case, Replace all makes one save`, async () => {
      const tab = await openEditor({ tree: doc(p("Aa is not aa.")), surface });
      try {
        const { page } = tab;
        await page.locator("main[data-writing-area]").click({ position: { x: 5, y: 5 } });
        await page.keyboard.press("Control+f");
        const find = page.getByPlaceholder("Find", { exact: true });
        await expect.poll(() => find.evaluate((el) => el === document.activeElement)).toBe(true);
        await find.fill("a");
        const status = page.locator("[data-find-status]");
        await expect.poll(() => status.textContent()).toBe("1 / 4");
        await find.press("Enter");
        await expect.poll(() => status.textContent()).toBe("2 / 4");
        if (surface === "formatted") expect(await page.locator(".quorvel-search-match").count()).toBe(4);
        if (surface === "hybrid") expect(await page.locator(".cm-quorvel-match, .cm-quorvel-match-active").count()).toBe(4);
        if (surface === "markup") expect(await page.locator("mark.quorvel-markup-match").count()).toBe(4);
        expect(
          await page.locator(".quorvel-search-match-active, .cm-quorvel-match-active, .quorvel-markup-match-active").textContent(),
        ).toBe("a");

        await page.getByPlaceholder("Replace", { exact: true }).fill("b");
        await page.getByRole("button", { name: "Replace all" }).click();
        await expect.poll(() => status.textContent()).toBe("No matches");
        await expect.poll(() => tab.saves.length, { timeout: 6000 }).toBe(1);
        await page.waitForTimeout(500);
        expect(tab.saves).toHaveLength(1);
        expect(tab.saves[0].contentText).toBe("bb is not bb.");

        await find.focus();
        await page.keyboard.press("Escape");
        await expect.poll(() => find.count()).toBe(0);
      } finally {
        await tab.close();
      }
    });
  }

  for (const surface of ["formatted", "hybrid", "markup"] as const) {
    test(`on ${surface}: Next and Replace take the matches where typing has moved them`, async () => {
      const tab = await openEditor({ tree: doc(p("cat hat")), surface });
      try {
        const { page } = tab;
        const field = { formatted: ".ProseMirror", hybrid: ".cm-content", markup: ".cm-content" }[surface];
        const text = async () => (surface === "formatted" ? ((await page.locator(field).textContent()) ?? "") : codeEditorText(page));
        await page.keyboard.press("Control+f");
        await page.getByPlaceholder("Find", { exact: true }).fill("at");
        await expect.poll(() => page.locator("[data-find-status]").textContent()).toBe("1 / 2");
        if (surface === "formatted") await page.locator(".ProseMirror p").click({ position: { x: 1, y: 5 } });
        else {
          await page.locator(field).click();
          await page.keyboard.press("Control+Home");
        }
        await page.keyboard.type("xx ");
        await expect.poll(text).toBe("xx cat hat");
        await page.getByPlaceholder("Find", { exact: true }).press("Enter");
        await expect.poll(() => page.locator("[data-find-status]").textContent()).toBe("2 / 2");
        if (surface === "hybrid") expect(await page.evaluate(() => window.editorFixture.selections.at(-1))).toBe("at");
        await page.getByPlaceholder("Replace", { exact: true }).fill("og");
        await page.getByRole("button", { name: "Replace", exact: true }).click();
        await expect.poll(text).toBe("xx cat hog");
      } finally {
        await tab.close();
      }
    });
  }

  test("a reveal request with an excerpt the text no longer holds reports false; one it holds is selected", async () => {
    const tab = await openEditor({ tree: doc(p("The lighthouse keeper counted the boats every evening.")), surface: "hybrid" });
    try {
      const { page } = tab;
      await page.locator(".cm-content").waitFor();
      expect(await page.evaluate(() => window.editorFixture.reveal({ documentId: "doc-1", excerpt: "nowhere in the text at all" }))).toBe(
        false,
      );
      expect(
        await page.evaluate(() => window.editorFixture.reveal({ documentId: "doc-1", excerpt: "counted the boats", hold: true })),
      ).toBe(true);
      await expect.poll(() => page.evaluate(() => window.editorFixture.selections.at(-1))).toBe("counted the boats");
    } finally {
      await tab.close();
    }
  });
});

describe("a reveal search", () => {
  test("shows its match once and leaves the caret to the writer afterwards", async () => {
    const tab = await openEditor({ tree: doc(p("One fish. Two fish.")), surface: "hybrid" });
    try {
      const { page } = tab;
      await page.locator(".cm-content").waitFor();
      expect(await page.evaluate(() => window.editorFixture.reveal({ documentId: "doc-1", query: "fish", ordinal: 1 }))).toBe(true);
      await expect.poll(() => page.evaluate(() => window.editorFixture.selections.at(-1))).toBe("fish");
      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" Red fish.");
      await expect.poll(() => hybridText(page)).toBe("One fish. Two fish. Red fish.");
    } finally {
      await tab.close();
    }
  });
});

describe("replaced documents", () => {
  test("a replacement from the project's find and replace loads without a save and is reported", async () => {
    const tab = await openEditor({ tree: doc(p("Old words.")), surface: "hybrid" });
    try {
      const { page } = tab;
      await page.locator(".cm-content").waitFor();
      const replaced = doc(p("New words."));
      await page.evaluate(
        (tree) =>
          window.editorFixture.replaceDocuments([
            {
              id: "doc-1",
              contentJson: tree as never,
              contentText: "New words.",
              updatedAt: "2026-02-01T00:00:00.000Z",
              title: "Chapter One",
            },
          ]),
        replaced,
      );
      await expect.poll(() => hybridText(page)).toBe("New words.");
      const saved = await page.evaluate(() => window.editorFixture.saved.map((s) => ({ text: s.contentText, at: String(s.updatedAt) })));
      expect(saved).toHaveLength(1);
      expect(saved[0].text).toBe("New words.");
      expect(tab.saves).toHaveLength(0);
    } finally {
      await tab.close();
    }
  });
});

describe("the hybrid surface", () => {
  const note = { id: "n1", documentId: "doc-1", rangeFrom: 1, rangeTo: 6, quote: "Alpha", body: "Check this", state: "open" };

  test("curls typed quotes, makes Enter a new paragraph and keeps a note comment whole", async () => {
    const tab = await openEditor({ tree: doc(p("Alpha beta.")), surface: "hybrid", annotations: [note] });
    try {
      const { page } = tab;
      const comment = "<!-- quorvel-note:n1 Check this -->";
      await expect.poll(() => hybridText(page)).toBe(`Alpha ${comment} beta.`);
      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" \"Hi,\" she said, ('yes') it's");
      await expect.poll(() => hybridText(page)).toBe(`Alpha ${comment} beta. “Hi,” she said, (‘yes’) it’s`);
      await page.keyboard.press("Enter");
      await page.keyboard.type("Next");
      await expect.poll(() => hybridText(page)).toMatch(/it’s\n\nNext$/);

      // The caret steps over the comment as one unit, and Backspace after it removes it whole.
      await page.evaluate(() => window.editorFixture.hybridPlaceCaret(6));
      await page.keyboard.press("ArrowRight");
      expect(await page.evaluate(() => window.editorFixture.hybridHead())).toBe(6 + comment.length);
      await page.keyboard.press("Backspace");
      await expect.poll(() => hybridText(page)).toMatch(/^Alpha  beta\./);
    } finally {
      await tab.close();
    }
  });

  test("a redo washes the text it brings back, and the wash fades", async () => {
    const tab = await openEditor({ tree: doc(p("Base")), surface: "hybrid" });
    try {
      const { page } = tab;
      await page.locator(".cm-content").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type(" more");
      await page.keyboard.press("Control+z");
      await expect.poll(() => hybridText(page)).toBe("Base");
      await page.keyboard.press("Control+y");
      await expect.poll(() => hybridText(page)).toBe("Base more");
      expect(await page.locator(".cm-quorvel-restored").textContent()).toBe(" more");
      await expect.poll(() => page.locator(".cm-quorvel-restored").count(), { timeout: 3000 }).toBe(0);
    } finally {
      await tab.close();
    }
  });
});

describe("writing aids on a long document", () => {
  test("paragraph numbers, space marks and find matches are drawn around the view wherever it scrolls", async () => {
    const paragraphs = Array.from({ length: 400 }, (_, i) =>
      p(`Paragraph ${i + 1} of the text, long enough to wrap onto a second line in the column.`),
    );
    const tab = await openEditor({
      tree: doc(h(1, "Title"), ...paragraphs),
      preferences: { showParagraphNumbers: true, showSpaces: true },
    });
    try {
      const { page } = tab;
      const numberOf = (text: string) =>
        page.locator(".ProseMirror p", { hasText: new RegExp(`^${text} `) }).getAttribute("data-paragraph-number", { timeout: 2000 });
      const spacesIn = (text: string) =>
        page
          .locator(".ProseMirror p", { hasText: new RegExp(`^${text} `) })
          .locator(".quorvel-invisible-space")
          .count();
      await expect.poll(() => numberOf("Paragraph 1")).toBe("2");
      expect(await spacesIn("Paragraph 1")).toBe(15);
      // Far below the view nothing is drawn yet.
      expect(await page.locator(".ProseMirror p").last().getAttribute("data-paragraph-number")).toBeNull();

      await page.locator(".quorvel-writing-surface").evaluate((surface) => (surface.scrollTop = surface.scrollHeight));
      await expect.poll(() => numberOf("Paragraph 400")).toBe("401");
      await expect.poll(() => spacesIn("Paragraph 400")).toBe(15);

      // Numbers follow an edit above them; the find marks the chosen match where the view goes.
      await page.locator(".ProseMirror").evaluate((dom) =>
        (dom as HTMLElement & { editor: Editor }).editor.commands.insertContentAt(0, {
          type: "paragraph",
          content: [{ type: "text", text: "New" }],
        }),
      );
      await page.keyboard.press("Control+f");
      await page.getByPlaceholder("Find", { exact: true }).fill("paragraph 3");
      const status = page.locator("[data-find-status]");
      await expect.poll(() => status.textContent()).toBe("1 / 111");
      await page.getByRole("button", { name: "Prev" }).click();
      await expect.poll(() => status.textContent()).toBe("111 / 111");
      // The space marks split the match into pieces.
      const active = page.locator(".quorvel-search-match-active");
      await expect.poll(async () => (await active.allTextContents()).join("")).toBe("Paragraph 3");
      expect(await active.first().evaluate((mark) => mark.closest("p")!.textContent!.slice(0, 14))).toBe("Paragraph 399 ");
      await expect.poll(() => numberOf("Paragraph 399")).toBe("401");
    } finally {
      await tab.close();
    }
  });
});

describe("typing with the marks shown", () => {
  test("text typed at a paragraph mark or a break mark goes into the text before the mark, quotes curled", async () => {
    const tab = await openEditor({
      tree: doc(p("Alpha beta."), p("One", br(), "two")),
      preferences: { showSpaces: true, showBlockEndMarks: true },
    });
    try {
      const { page } = tab;
      const first = page.locator(".ProseMirror p").first();
      await first.locator(".quorvel-invisible-mark-paragraph").waitFor({ state: "attached" });
      await first.click();
      await page.keyboard.press("End");
      await page.keyboard.type(' "Hi" end');
      // Before the break: the end of "One", placed by the editor itself (arrow keys across a
      // break land where the engine's line layout puts them).
      await page.evaluate(() => {
        const { editor } = document.querySelector(".ProseMirror") as HTMLElement & { editor: Editor };
        let end = -1;
        editor.state.doc.descendants((node, at) => {
          if (node.isText && node.text === "One") end = at + 3;
        });
        editor.chain().focus().setTextSelection(end).run();
      });
      await page.keyboard.type("s");
      const typed = () =>
        page.evaluate(() => {
          const { doc: tree } = (document.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor.state;
          return tree.textBetween(0, tree.content.size, "\n\n", "\n");
        });
      await expect.poll(typed).toBe("Alpha beta. “Hi” end\n\nOnes\ntwo");
      // The page holds no text beside the marks: each mark is still where the text ends.
      const afterMarks = await page.evaluate(() =>
        [...document.querySelectorAll(".ProseMirror .quorvel-invisible-mark")].map((mark) => mark.nextSibling?.nodeType === Node.TEXT_NODE),
      );
      expect(afterMarks).toEqual([false, false, false]);
      const beforeBreak = await page.evaluate(() => document.querySelector(".quorvel-invisible-mark-break")?.previousSibling?.textContent);
      expect(beforeBreak).toBe("Ones");
    } finally {
      await tab.close();
    }
  });
});

describe("reading several documents", () => {
  test("more than one selected document shows their texts, read-only, with their combined counts", async () => {
    const tab = await openEditor({
      tree: doc(p("Unused")),
      selected: [
        { id: "a", title: "First", status: "draft", contentText: "One two three." },
        { id: "b", title: "Second", status: "canon", contentText: "" },
      ],
    });
    try {
      const { page } = tab;
      await expect.poll(() => page.getByRole("heading", { level: 1 }).textContent()).toBe("2 selected documents");
      const columns = page.locator("article.quorvel-reading-column");
      expect(await columns.count()).toBe(2);
      expect(await columns.nth(0).locator(".quorvel-editor").textContent()).toBe("One two three.");
      expect(await columns.nth(1).locator(".quorvel-editor").textContent()).toBe("Empty document.");
      expect(await page.locator("[contenteditable='true'], textarea").count()).toBe(0);
      expect(await page.locator("[data-combined-words]").textContent()).toBe("3 words · 14 chars");
    } finally {
      await tab.close();
    }
  });
});
