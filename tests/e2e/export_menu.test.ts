// The export menu in the workspace (Chromium, the bridge stand-in as the host, the stand-in
// service behind it): every format reaches the save dialog, from the menu and from the
// application menu's event; the EPUB carries what was just typed and the cover; Dropbox.
import { crc32, deflateSync } from "node:zlib";
import { strFromU8, unzipSync } from "fflate";
import { PDFDocument } from "pdf-lib";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { doc, h, p } from "../support/content_trees";
import { waitForCall, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

/** A valid PNG of the given size (grey pixels), small enough to draw the 1,400-pixel warning. */
function pngOf(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const rows = Buffer.alloc((width + 1) * height, 0x80);
  for (let y = 0; y < height; y += 1) rows[y * (width + 1)] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}
const png = pngOf(2, 3);

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("export_menu.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "Novel",
        documents: [
          { title: "Prologue", contentJson: JSON.stringify(doc(h(2, "Prologue"), p("It began at sea."))), contentText: "It began at sea." },
          { title: "Chapter 1", contentText: "The lamp failed." },
        ],
      },
    ],
  }),
);

async function open(): Promise<Page> {
  tab = await rig.open("/", {
    bridge: {
      serviceOrigin: rig.standIn.origin,
      handlers: {
        save_export: (args) => `/home/writer/Downloads/${args.name}`,
        show_export_error: () => null,
        print_html_pdf: async () => {
          const pdf = await PDFDocument.create();
          pdf.addPage();
          return pdf.save();
        },
        open_preview_window: () => null,
        update_preview_window: () => false,
        local_font_faces: () => [],
        "plugin:event|emit_to": () => null,
      },
    },
    beforeLoad: (page) => page.addInitScript(() => (Document.prototype.hasFocus = () => true)),
  });
  await tab.page.getByRole("tree", { name: "Library" }).waitFor();
  await tab.page.waitForFunction(() => window.__quorvelExports === "installed");
  await tab.page.getByRole("button", { name: "Export", exact: true }).and(tab.page.locator(":enabled")).waitFor();
  return tab.page;
}

const savedFile = async (count = 1) => {
  const saves = await waitForCall(tab!, "save_export", count);
  const save = saves[count - 1]!;
  return { name: String(save.args.name), bytes: Uint8Array.from(save.args.bytes as Uint8Array) };
};

const openMenu = async (page: Page) => {
  await page.getByRole("button", { name: "Export", exact: true }).click();
  return page.getByRole("menu");
};

describe("the export menu", () => {
  it.each([
    ["DOCX...", "docx", "Novel.docx", "DOCX"],
    ["Markdown...", "markdown", "Novel.md", "Markdown"],
    ["HTML...", "html", "Novel.html", "HTML"],
    ["Archive (.zip)...", "archive", "Novel.zip", "ZIP"],
  ])("%s from the menu and from the application menu saves %s as %s", async (item, format, name, title) => {
    const page = await open();
    await (await openMenu(page)).getByRole("menuitem", { name: item }).click();
    await page.getByRole("dialog").getByRole("heading", { name: title, exact: true }).waitFor();
    await page.getByRole("button", { name: "Download" }).click();
    expect((await savedFile(1)).name).toBe(name);
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await page.evaluate((format) => window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format } })), format);
    await page.getByRole("button", { name: "Download" }).click();
    const again = await savedFile(2);
    expect(again.name).toBe(name);
    const asked = rig.standIn.rest.calls.filter((call) => call.method === "GET" && /\/export\?/.test(call.path));
    expect(asked).toHaveLength(2);
  });

  it("the Word file holds the documents' text", async () => {
    const page = await open();
    await (await openMenu(page)).getByRole("menuitem", { name: "DOCX..." }).click();
    await page.getByRole("radio", { name: /Whole project/ }).click();
    await page.getByRole("button", { name: "Download" }).click();
    const body = strFromU8(unzipSync((await savedFile()).bytes)["word/document.xml"]);
    expect(body).toContain("It began at sea.");
    expect(body).toContain("The lamp failed.");
  });

  it("PDF preview and Ctrl+Shift+P print and open the preview window", async () => {
    const page = await open();
    await (await openMenu(page)).getByRole("menuitem", { name: /PDF preview/ }).click();
    await waitForCall(tab!, "open_preview_window", 1);
    await page.keyboard.press("Control+Shift+P");
    await waitForCall(tab!, "print_html_pdf", 2);
  });
});

describe("the EPUB export", () => {
  it("carries the title typed a moment ago, the publishing details and the cover", async () => {
    const page = await open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "epub" } })));
    const dialog = page.getByRole("dialog");
    await expect.poll(() => dialog.getByPlaceholder("The name on the cover").inputValue()).toBe("Ada Quill");
    await dialog.getByText("Publishing details").click();
    await dialog.getByPlaceholder("978-…").fill("978\u20110\u2011306\u201140615\u20117");
    await dialog.locator("[data-cover-input]").setInputFiles({ name: "cover.png", mimeType: "image/png", buffer: png });
    await dialog.getByText("cover.png · 2×3").waitFor();
    await dialog.getByText(/Apple and Kobo ask for at least 1400 pixels/).waitFor();
    // Typed last, and downloaded at once: the book is asked for before the 700 ms save is due.
    await dialog.getByPlaceholder("Untitled").fill("Salt Road");
    await dialog.getByPlaceholder("Your name, or your imprint").fill("Harbour Press");
    await dialog.getByPlaceholder("Untitled").press("Enter");

    const book = await savedFile();
    expect(book.name).toBe("Salt Road.epub");
    const files = unzipSync(book.bytes);
    const opf = strFromU8(files["OEBPS/content.opf"]);
    expect(opf).toContain("<dc:title>Salt Road</dc:title>");
    expect(opf).toContain("<dc:creator>Ada Quill</dc:creator>");
    expect(opf).toContain("urn:isbn:9780306406157");
    expect(opf).toContain("<dc:publisher>Harbour Press</dc:publisher>");
    expect(Buffer.from(files["OEBPS/cover.png"]).equals(png)).toBe(true);
    // The details were saved on the project, with an ASCII dash, before the book was asked for.
    const calls = rig.standIn.rest.calls.filter((call) => call.method === "PATCH" || /\/export$/.test(call.path));
    expect(calls.at(-1)!.method).toBe("POST");
    const project = rig.standIn.rest.state.projects[0];
    expect(JSON.parse(project.publishingJson)).toMatchObject({ title: "Salt Road", isbn: "978-0-306-40615-7", publisher: "Harbour Press" });
  });

  it("refuses a renamed PDF as the cover and keeps none", async () => {
    const page = await open();
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("quorvel:export", { detail: { format: "epub" } })));
    const dialog = page.getByRole("dialog");
    await dialog
      .locator("[data-cover-input]")
      .setInputFiles({ name: "cover.png", mimeType: "image/png", buffer: Buffer.from("%PDF-1.7\n") });
    await dialog.getByText("This file could not be read as an image.").waitFor();
    await dialog.getByText("No cover", { exact: true }).waitFor();
  });
});

describe("Dropbox backups in the menu", () => {
  it("connects through the system browser on the service's own page", async () => {
    const page = await open();
    await (await openMenu(page)).getByRole("menuitem", { name: "Connect Dropbox…" }).click();
    const [opened] = await waitForCall(tab!, "plugin:opener|open_url");
    expect(opened.args.url).toBe(`${rig.standIn.origin}/api/dropbox/connect`);
    expect(new URL(page.url()).pathname).toBe("/");
  });

  it("backs up, changes the settings and disconnects", async () => {
    rig.standIn.rest.state.dropbox.connected = true;
    rig.standIn.rest.state.dropbox.accountEmail = "writer@example.test";
    const page = await open();
    const menu = await openMenu(page);
    await menu.getByRole("menuitem", { name: "Back up to Dropbox" }).click();
    await menu.getByText(/^Saved to \/Apps\/Quorvel\/Novel\/.*\.zip ✓$/).waitFor();
    expect(rig.standIn.rest.state.dropbox.backups).toHaveLength(1);

    await menu.getByRole("menuitemcheckbox", { name: "Automatic daily backup" }).click();
    await expect.poll(() => rig.standIn.rest.state.dropbox.autoBackupEnabled).toBe(false);
    const keep = menu.locator("[data-dropbox-retention]");
    await keep.fill("12.6");
    await keep.press("Enter");
    await expect.poll(() => rig.standIn.rest.state.dropbox.backupRetentionLimit).toBe(13);
    await keep.fill("0");
    await keep.press("Enter");
    await page.waitForTimeout(300);
    expect(rig.standIn.rest.state.dropbox.backupRetentionLimit).toBe(13);

    await menu.getByRole("menuitem", { name: "Disconnect Dropbox (writer@example.test)" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Disconnect" }).click();
    await expect.poll(() => rig.standIn.rest.state.dropbox.connected).toBe(false);
  });
});
