// The preview window's page in Chromium with the bridge stand-in: it reads its PDF from the
// "host", draws it, zooms, selects text over pages and saves the very bytes it was given.
import { PDFDocument, StandardFonts } from "pdf-lib";
import { beforeAll, describe, expect, test } from "vitest";
import { waitForCall, type TestPage } from "./harness";
import { appPagesForSuite } from "./suite_pages";

/** A small PDF whose pages hold numbered lines of real text ("p1 line 3 …"). */
async function linedPdf(pages: number, lines = 10, road = "salt"): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pages; number++) {
    const page = pdf.addPage([400, 520]);
    for (let line = 1; line <= lines; line++) {
      page.drawText(`p${number} line ${line} of the ${road} road`, { x: 40, y: 500 - line * 44, size: 14, font });
    }
  }
  return pdf.save();
}

interface HeldPdf {
  id: string;
  pdf: Uint8Array;
}

describe("the preview page", () => {
  const app = appPagesForSuite();
  let twoPages: Uint8Array;

  beforeAll(async () => {
    twoPages = await linedPdf(2);
  });

  async function openPreview(
    options: { zoom?: string; pdf?: Uint8Array; height?: number; initScript?: () => void } = {},
  ): Promise<TestPage> {
    const pdf = options.pdf ?? twoPages;
    const tab = await app.open("/?preview=7", {
      bridge: {
        label: "pdf-preview",
        handlers: {
          read_preview_pdf: ({ id }) => {
            if (id !== "7") throw "that preview is no longer available";
            return pdf;
          },
          save_export: () => "/home/writer/book.pdf",
          "plugin:window|show": () => null,
          "plugin:window|set_focus": () => null,
        },
      },
      beforeLoad: async (page) => {
        await page.setViewportSize({ width: 900, height: options.height ?? 700 });
        if (options.initScript) await page.addInitScript(options.initScript);
        if (options.zoom !== undefined) {
          await page.addInitScript((zoom) => localStorage.setItem("quorvel:preview-zoom", zoom), options.zoom);
        }
      },
    });
    await tab.page.waitForSelector(".pdfPage[data-page-number='1'] .textLayer span");
    return tab;
  }

  /** A preview whose host holds one PDF at a time, the one `held` gives when the page asks. */
  const openHeldPreview = (held: () => HeldPdf) =>
    app.open("/?preview=7", {
      bridge: {
        label: "pdf-preview",
        handlers: {
          read_preview_pdf: ({ id }) => {
            if (id !== held().id) throw "that preview is no longer available";
            return held().pdf;
          },
          "plugin:window|show": () => null,
          "plugin:window|set_focus": () => null,
        },
      },
    });

  const zoomLabel = (tab: TestPage) => tab.page.getByRole("button", { name: "Reset zoom" }).textContent();
  const pageWidth = (tab: TestPage) =>
    tab.page
      .locator(".pdfPage")
      .first()
      .evaluate((page) => page.getBoundingClientRect().width);

  test("shows the window once the first page is drawn, and counts the pages", async () => {
    const tab = await openPreview();
    await waitForCall(tab, "plugin:window|show");
    await waitForCall(tab, "plugin:window|set_focus");
    expect(await tab.page.locator("[data-preview-status]").textContent()).toBe("2 pages");
    const inked = await tab.page
      .locator(".pdfPage canvas")
      .first()
      .evaluate((canvas: HTMLCanvasElement) => {
        const pixels = canvas.getContext("2d")!.getImageData(0, 0, canvas.width, canvas.height).data;
        let dark = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i]! < 128 && pixels[i + 3]! > 0) dark++;
        return dark;
      });
    expect(inked).toBeGreaterThan(100);
    await tab.close();
  });

  test.each([
    ["abc", "100%"],
    ["-2", "100%"],
    ["9", "400%"],
    ["0.1", "40%"],
    ["1.5", "150%"],
  ])("a stored zoom of %j opens at %s", async (stored, shown) => {
    const tab = await openPreview({ zoom: stored });
    expect(await zoomLabel(tab)).toBe(shown);
    await tab.close();
  });

  test("a page of another size than the first takes its own shape once the sizes are read", async () => {
    const pdf = await PDFDocument.create();
    pdf.addPage([400, 520]).drawText("p1 line 1 of the salt road", { x: 40, y: 460, size: 14 });
    pdf.addPage([600, 300]).drawText("p2 line 1 of the salt road", { x: 40, y: 240, size: 14 });
    const tab = await openPreview({ pdf: await pdf.save() });
    try {
      const aspect = (number: number) =>
        tab.page.locator(`.pdfPage[data-page-number='${number}']`).evaluate((page) => {
          const box = page.getBoundingClientRect();
          return Math.round((box.width / box.height) * 100) / 100;
        });
      await expect.poll(() => aspect(2)).toBe(2);
      expect(await aspect(1)).toBeCloseTo(400 / 520, 2);
    } finally {
      await tab.close();
    }
  });

  test("zoom keys and Ctrl+wheel step, stop at the limits and are remembered", async () => {
    const tab = await openPreview();
    const width = await pageWidth(tab);
    await tab.page.keyboard.press("Control+=");
    expect(await zoomLabel(tab)).toBe("125%");
    expect(await pageWidth(tab)).toBeCloseTo(width * 1.25, 0);
    for (let i = 0; i < 10; i++) await tab.page.keyboard.press("Control+=");
    expect(await zoomLabel(tab)).toBe("400%");
    expect(await tab.page.getByRole("button", { name: "Zoom in" }).isDisabled()).toBe(true);
    await tab.page.keyboard.press("Control+0");
    expect(await zoomLabel(tab)).toBe("100%");
    for (let i = 0; i < 10; i++) await tab.page.keyboard.press("Control+-");
    expect(await zoomLabel(tab)).toBe("40%");
    expect(await tab.page.getByRole("button", { name: "Zoom out" }).isDisabled()).toBe(true);
    await tab.page.keyboard.press("Control+0");

    await tab.page.mouse.move(450, 400);
    await tab.page.keyboard.down("Control");
    await tab.page.mouse.wheel(0, -90);
    await tab.page.keyboard.up("Control");
    await expect.poll(() => zoomLabel(tab)).toBe("150%");
    expect(await tab.page.evaluate(() => localStorage.getItem("quorvel:preview-zoom"))).toBe("1.5");
    // The wheel zoomed the pages, not the web page itself.
    expect(await tab.page.evaluate(() => window.visualViewport?.scale)).toBe(1);
    await tab.close();
  });

  test("a drag below the visible area scrolls and extends the selection across pages", async () => {
    const tab = await openPreview({ height: 520 });
    const first = tab.page.locator(".pdfPage[data-page-number='1'] .textLayer span", { hasText: "p1 line 2 " });
    const box = (await first.boundingBox())!;
    await tab.page.mouse.move(box.x + 2, box.y + box.height / 2);
    await tab.page.mouse.down();
    const area = (await tab.page.locator("[data-preview-pages]").boundingBox())!;
    // Held near the bottom edge, the pages scroll under the pointer until page 2 comes along.
    await tab.page.mouse.move(box.x + 60, area.y + area.height - 10, { steps: 4 });
    await tab.page.waitForFunction(() => window.getSelection()!.toString().includes("p2 line 3"), undefined, { timeout: 15_000 });
    await tab.page.mouse.up();

    const selected = await tab.page.evaluate(() => window.getSelection()!.toString());
    expect(selected).toContain("p1 line 9");
    expect(selected).toContain("p2 line 1");
    expect(await tab.page.evaluate(() => document.querySelector(".pdfSelecting"))).toBeNull();
    // Both pages paint their part as bands, one per selected line.
    await expect.poll(() => tab.page.locator(".pdfPage[data-page-number='1'] .pdfSelection > div").count()).toBeGreaterThanOrEqual(8);
    expect(await tab.page.locator(".pdfPage[data-page-number='2'] .pdfSelection > div").count()).toBeGreaterThanOrEqual(2);
    await tab.close();
  });

  test("a double click keeps the browser's own word selection", async () => {
    const tab = await openPreview();
    const salt = await tab.page.evaluate(() => {
      const span = [...document.querySelectorAll(".pdfPage[data-page-number='1'] .textLayer span")].find((s) =>
        s.textContent!.startsWith("p1 line 4 "),
      )!;
      const text = span.firstChild as Text;
      const range = document.createRange();
      range.setStart(text, text.data.indexOf("salt") + 1);
      range.setEnd(text, text.data.indexOf("salt") + 3);
      const rect = range.getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    });
    await tab.page.mouse.dblclick(salt.x, salt.y);
    await expect.poll(() => tab.page.evaluate(() => window.getSelection()!.toString().trim())).toBe("salt");
    await tab.close();
  });

  test("only pages near the visible area hold a bitmap; pages scrolled far away give theirs back", async () => {
    const tab = await openPreview({ pdf: await linedPdf(30, 3) });
    const holding = () =>
      tab.page.evaluate(() =>
        [...document.querySelectorAll<HTMLCanvasElement>(".pdfPage canvas")]
          .filter((canvas) => canvas.width > 0)
          .map((canvas) => Number(canvas.parentElement!.dataset.pageNumber)),
      );
    await expect.poll(holding).toEqual([1, 2]);
    await tab.page.evaluate(async () => {
      const area = document.querySelector("[data-preview-pages]")!;
      while (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
        area.scrollTop += area.clientHeight;
        await new Promise((done) => setTimeout(done, 50));
      }
    });
    await expect.poll(holding).toEqual([29, 30]);
    await tab.close();
  });

  test("a long book is built a slice at a time after page 1, under a scroll bar that spans it all from the start", async () => {
    const tab = await openPreview({
      pdf: await linedPdf(150, 1),
      // Every change to the column: how many pages it holds, and how far it scrolls.
      initScript: () => {
        const seen: [number, number][] = [];
        (window as unknown as { __columns: typeof seen }).__columns = seen;
        new MutationObserver(() => {
          const area = document.querySelector("[data-preview-pages]");
          const pages = document.querySelectorAll(".pdfPage").length;
          if (area && pages > 0 && seen.at(-1)?.[0] !== pages) seen.push([pages, area.scrollHeight]);
        }).observe(document, { childList: true, subtree: true });
      },
    });
    try {
      await expect.poll(() => tab.page.locator(".pdfPage").count()).toBe(150);
      const columns = await tab.page.evaluate(() => (window as unknown as { __columns: [number, number][] }).__columns);
      expect(columns.length).toBeGreaterThan(2);
      expect(columns[0]![0]).toBeLessThan(150);
      expect(new Set(columns.map(([, height]) => height)).size).toBe(1);
    } finally {
      await tab.close();
    }
  });

  test("Download saves the very bytes the host held", async () => {
    const tab = await openPreview();
    await tab.page.getByRole("button", { name: "Download" }).click();
    const [save] = await waitForCall(tab, "save_export");
    expect(save!.args.name).toBe("quorvel.pdf");
    expect(Buffer.from(save!.args.bytes as Uint8Array).equals(Buffer.from(twoPages))).toBe(true);
    await tab.close();
  });

  test("an unreadable PDF says so, shows the window, and Download still saves it", async () => {
    const broken = new TextEncoder().encode("%PDF-1.7\nnot really a pdf");
    const tab = await app.open("/?preview=7", {
      bridge: {
        label: "pdf-preview",
        handlers: {
          read_preview_pdf: () => broken,
          save_export: () => null,
          "plugin:window|show": () => null,
          "plugin:window|set_focus": () => null,
        },
      },
    });
    await tab.page.getByText("This PDF could not be shown. Downloading it still works.").waitFor();
    await waitForCall(tab, "plugin:window|show");
    await tab.page.getByRole("button", { name: "Download" }).click();
    const [save] = await waitForCall(tab, "save_export");
    expect(Buffer.from(save!.args.bytes as Uint8Array).equals(Buffer.from(broken))).toBe(true);
    await tab.close();
  });

  test("a preview the host no longer holds is logged and the window is shown empty", async () => {
    const tab = await app.open("/?preview=7", {
      bridge: {
        label: "pdf-preview",
        handlers: {
          read_preview_pdf: () => {
            throw "that preview is no longer available";
          },
          "plugin:window|show": () => null,
          "plugin:window|set_focus": () => null,
        },
      },
    });
    await waitForCall(tab, "plugin:window|set_focus");
    expect(tab.console.some((line) => line.startsWith("error: Could not read the preview"))).toBe(true);
    expect(await tab.page.locator("[data-preview-pages]").count()).toBe(0);
    await tab.close();
  });

  test("a newer PDF that comes while a long book is still built takes over: only its pages, drawn, and no error", async () => {
    let held: HeldPdf = { id: "7", pdf: await linedPdf(400, 2) };
    const tab = await openHeldPreview(() => held);
    try {
      const status = tab.page.locator("[data-preview-status]");
      await tab.page.waitForSelector(".pdfPage[data-page-number='1'] .textLayer span");
      const [worker] = tab.page.workers();
      held = { id: "8", pdf: await linedPdf(120, 2, "iron") };
      await tab.emit("preview-updated", "8");
      await expect.poll(() => status.textContent()).toBe("120 pages");
      await expect.poll(() => tab.page.locator(".pdfPage").count()).toBe(120);
      const lastPage = tab.page.locator(".pdfPage").last();
      await expect.poll(() => lastPage.getAttribute("data-page-number")).toBe("120");
      // The column ends with the new book's last page: no room is kept for the old one's.
      const area = tab.page.locator("[data-preview-pages]");
      await expect
        .poll(() => area.evaluate((element) => element.lastElementChild!.lastElementChild!.classList.contains("pdfPage")))
        .toBe(true);
      // Page 1 and its neighbours are drawn again from the new PDF, and nothing of the old one is left on them.
      await expect
        .poll(() => tab.page.locator(".pdfPage[data-page-number='1'] .textLayer").textContent())
        .toContain("p1 line 1 of the iron road");
      await expect.poll(() => tab.page.locator(".pdfPage[data-page-number='2'] .textLayer").textContent()).toContain("of the iron road");
      expect(
        await tab.page.locator(".textLayer").evaluateAll((layers) => layers.some((layer) => layer.textContent!.includes("salt"))),
      ).toBe(false);
      expect(
        await tab.page.locator(".pdfPage[data-page-number='1'] canvas").evaluate((canvas: HTMLCanvasElement) => canvas.width),
      ).toBeGreaterThan(0);
      // The old document was let go in the same worker, quietly.
      expect(tab.page.workers()).toEqual([worker]);
      expect(tab.console.filter((line) => line.startsWith("error:") || line.includes("Could not"))).toEqual([]);
    } finally {
      await tab.close();
    }
  });

  test("follows a newer PDF, shows the main window's status, and keeps the old PDF when the new one is gone", async () => {
    const threePages = await linedPdf(3);
    let held: HeldPdf = { id: "7", pdf: twoPages };
    const tab = await openHeldPreview(() => held);
    const status = tab.page.locator("[data-preview-status]");
    await expect.poll(() => status.textContent()).toBe("2 pages");
    // The window's one pdf.js worker opens every later PDF as well.
    const [worker] = tab.page.workers();
    await tab.emit("preview-status", { state: "working" });
    await expect.poll(() => status.textContent()).toBe("Updating…");
    await tab.emit("preview-status", { state: "failed", message: "The export failed (502)." });
    await expect.poll(() => status.textContent()).toBe("The export failed (502).");
    held = { id: "8", pdf: threePages };
    await tab.emit("preview-updated", "8");
    await expect.poll(() => status.textContent()).toBe("3 pages");
    expect(worker).toBeDefined();
    expect(tab.page.workers()).toEqual([worker]);
    await tab.emit("preview-updated", "6");
    await expect.poll(() => tab.console.some((line) => line.includes("Could not read the updated preview"))).toBe(true);
    expect(await tab.page.locator(".pdfPage").count()).toBe(3);
    await tab.close();
  });
});
