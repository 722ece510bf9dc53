// The PDF dialog and its live preview in Chromium, with the bridge stand-in as the host and a
// small service for the manuscript. The page's clock is the test's, so the waits of the live
// preview are counted exactly.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { PDFDocument } from "pdf-lib";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { waitForCall, type TestPage } from "./harness";
import { fixtureSiteForSuite } from "./suite_pages";

const manuscript = {
  manuscript: {
    projectName: "My Book",
    language: "en",
    documents: [{ id: "d1", contentJson: null, contentText: "Once upon a time.", createdAt: "2026-01-01T00:00:00Z" }],
  },
  filename: "My Book.pdf",
};

const pages = fixtureSiteForSuite("pdf_export_dialog.tsx");
let service: Server;
let serviceOrigin: string;
const requests: Record<string, unknown>[] = [];

beforeAll(async () => {
  service = createServer(async (request, response) => {
    let body = "";
    for await (const chunk of request) body += chunk;
    requests.push(JSON.parse(body || "{}"));
    response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(manuscript));
  });
  await new Promise<void>((done) => service.listen(0, "127.0.0.1", done));
  serviceOrigin = `http://127.0.0.1:${(service.address() as AddressInfo).port}`;
});

afterAll(async () => {
  await new Promise((done) => service?.close(done));
});

beforeEach(() => {
  requests.length = 0;
});

/** A two-page PDF named by its title, as the host's print would answer. */
async function printedPdf(title: string): Promise<Uint8Array> {
  const pdf = await PDFDocument.create();
  pdf.setTitle(title);
  pdf.addPage([595, 842]);
  pdf.addPage([595, 842]);
  return pdf.save();
}

interface Rig {
  tab: TestPage;
  /** Whether the stand-in host has a preview window open. */
  windowOpen: boolean;
  printed: Uint8Array[];
}

/** `printMs`: how long a print takes; like the host, a second print fails while one runs. */
async function openDialog(printMs = 0, moreHandlers: Record<string, (args: Record<string, unknown>) => unknown> = {}): Promise<Rig> {
  const rig = { windowOpen: false, printed: [] as Uint8Array[] } as Rig;
  let printing = false;
  rig.tab = await pages.open("/", {
    clock: true,
    bridge: {
      serviceOrigin,
      handlers: {
        print_html_pdf: async () => {
          if (printing) throw "a window labelled pdf-printer already exists";
          printing = true;
          await new Promise((done) => setTimeout(done, printMs));
          printing = false;
          const bytes = await printedPdf(`print ${rig.printed.length + 1}`);
          rig.printed.push(bytes);
          return bytes;
        },
        open_preview_window: () => {
          rig.windowOpen = true;
          return null;
        },
        update_preview_window: () => rig.windowOpen,
        "plugin:event|emit_to": () => null,
        ...moreHandlers,
      },
    },
  });
  await rig.tab.page.waitForFunction(() => window.__quorvelExports === "installed");
  await rig.tab.page.evaluate(() => window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "pdf" } })));
  await rig.tab.page.getByRole("button", { name: "Generate" }).waitFor();
  return rig;
}

async function generate(rig: Rig, opens = 1): Promise<void> {
  await rig.tab.page.getByRole("button", { name: "Generate" }).click();
  await waitForCall(rig.tab, "open_preview_window", opens);
  await rig.tab.page.getByRole("button", { name: "Generate" }).waitFor();
}

const recompositions = (rig: Rig) => rig.tab.calls("update_preview_window").length;
const pageNumbers = (rig: Rig) => rig.tab.page.getByRole("combobox").filter({ has: rig.tab.page.locator("option[value='footer-outer']") });

describe("the PDF dialog", () => {
  test("a first Generate prints the Manuscript preset with centred numbers and opens the preview on the printed bytes", async () => {
    const rig = await openDialog();
    await generate(rig);
    expect(requests[0]).toMatchObject({ style: "manuscript", pageSize: "a4", pageNumbers: "footer-center", showFirstPageNumber: false });
    const [open] = rig.tab.calls("open_preview_window");
    expect(open!.args.name).toBe("My Book.pdf");
    // The printed PDF, with its page numbers stamped on.
    const shown = await PDFDocument.load(Uint8Array.from(open!.args.bytes as number[]), { updateMetadata: false });
    expect(shown.getTitle()).toBe("print 1");
    expect(shown.getPageCount()).toBe(2);
    expect(await rig.tab.page.evaluate(() => localStorage.getItem("quorvel:preview-name"))).toBe("My Book.pdf");
    await rig.tab.close();
  });

  test("two setting changes 200 ms apart recompose once, 350 ms after the second", async () => {
    const rig = await openDialog();
    await generate(rig);
    await pageNumbers(rig).selectOption("footer-outer");
    await rig.tab.page.clock.runFor(200);
    await pageNumbers(rig).selectOption("none");
    await rig.tab.page.clock.runFor(349);
    expect(recompositions(rig)).toBe(0);
    await rig.tab.page.clock.runFor(1);
    const [update] = await waitForCall(rig.tab, "update_preview_window");
    expect(update!.args).toMatchObject({ focus: false, name: null });
    expect(rig.tab.calls("plugin:event|emit_to")[0]!.args).toEqual({
      target: "pdf-preview",
      event: "preview-status",
      payload: { state: "working" },
    });
    expect(requests.at(-1)).toMatchObject({ pageNumbers: "none" });
    await rig.tab.page.clock.runFor(2000);
    expect(recompositions(rig)).toBe(1);
    await rig.tab.close();
  });

  test("a document save recomposes 2.5 s later; a settings save does not", async () => {
    const rig = await openDialog();
    await generate(rig);
    await rig.tab.page.evaluate(() => window.pdfDialogFixture.reportSaveStatus("saved", "settings"));
    await rig.tab.page.clock.runFor(5000);
    expect(recompositions(rig)).toBe(0);
    await rig.tab.page.evaluate(() => window.pdfDialogFixture.reportSaveStatus("saved", "document"));
    await rig.tab.page.clock.runFor(1000);
    // A second save restarts the wait.
    await rig.tab.page.evaluate(() => window.pdfDialogFixture.reportSaveStatus("saved", "document"));
    await rig.tab.page.clock.runFor(2499);
    expect(recompositions(rig)).toBe(0);
    await rig.tab.page.clock.runFor(1);
    await waitForCall(rig.tab, "update_preview_window");
    await rig.tab.page.clock.runFor(5000);
    expect(recompositions(rig)).toBe(1);
    await rig.tab.close();
  });

  test("after the preview window closes nothing recomposes, and the next Generate opens a new window", async () => {
    const rig = await openDialog();
    await generate(rig);
    rig.windowOpen = false;
    await rig.tab.emit("preview-closed", null);
    await pageNumbers(rig).selectOption("footer-outer");
    await rig.tab.page.clock.runFor(2000);
    expect(recompositions(rig)).toBe(0);
    await generate(rig, 2);
    expect(recompositions(rig)).toBe(0);
    await rig.tab.close();
  });

  test("a Generate during a live recomposition waits for its print instead of failing", async () => {
    const rig = await openDialog(600);
    await generate(rig);
    await pageNumbers(rig).selectOption("none");
    await rig.tab.page.clock.runFor(350);
    await waitForCall(rig.tab, "plugin:event|emit_to");
    await rig.tab.page.getByRole("button", { name: "Generate" }).click();
    const updates = await waitForCall(rig.tab, "update_preview_window", 2, 10_000);
    expect(updates.map((call) => call.args.focus)).toEqual([false, true]);
    expect(rig.printed).toHaveLength(3);
    expect(rig.tab.calls("plugin:event|emit_to").map((call) => (call.args.payload as { state: string }).state)).toEqual(["working"]);
    await rig.tab.close();
  });

  test("a Generate while the preview is live updates the open window and brings it forward", async () => {
    const rig = await openDialog();
    await generate(rig);
    await rig.tab.page.getByRole("button", { name: "Generate" }).click();
    const [update] = await waitForCall(rig.tab, "update_preview_window");
    expect(update!.args).toMatchObject({ focus: true, name: "My Book.pdf" });
    expect(rig.tab.calls("open_preview_window")).toHaveLength(1);
    await rig.tab.close();
  });

  test("a stylesheet made from the current settings is chosen, opened, joins the print and takes over the numbers", async () => {
    const files = new Map<string, string>([["Notes.css", "p { color: red; }"]]);
    const rig = await openDialog(0, {
      list_stylesheets: () => [...files.keys()].sort(),
      read_stylesheet: (args) => files.get(String(args.name)) ?? Promise.reject(`Could not read ${args.name}: not found`),
      create_stylesheet: (args) => {
        const name = String(args.name);
        files.set(name, String(args.contents));
        return name;
      },
      open_stylesheet: () => null,
    });
    const page = rig.tab.page;
    const chooser = page.locator("[data-stylesheet-panel] select").first();
    await chooser.locator("option", { hasText: "Notes" }).waitFor({ state: "attached" });
    await chooser.selectOption({ label: "New from current settings…" });
    const [created] = await waitForCall(rig.tab, "create_stylesheet");
    expect(created!.args.name).toBe("Manuscript.css");
    expect(String(created!.args.contents)).toContain("margin: 25mm 25mm 25mm 25mm;");
    const [opened] = await waitForCall(rig.tab, "open_stylesheet");
    expect(opened!.args).toEqual({ name: "Manuscript.css" });
    // Made from the current settings, it is the whole style: the preset controls go.
    await page.getByText("Customize style").waitFor({ state: "detached" });

    files.set("Manuscript.css", `@page { size: A5; @bottom-right { content: "p. " counter(page) } } h2 { color: teal; }`);
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.getByText("Page numbers are set in Manuscript.").waitFor();
    await generate(rig);
    const html = String(rig.tab.calls("print_html_pdf").at(-1)!.args.html);
    expect(html).toContain("h2 { color: teal; }");
    expect(html).toContain("@page { size: A5;");
    await rig.tab.close();
  });
});
