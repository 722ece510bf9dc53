import { describe, expect, it, vi } from "vitest";
import { strToU8, zipSync } from "fflate";
import type { DocumentNode, Project } from "@/api/model";
import { inspectArchive, readImportBytes, readZip } from "./import_reading";
import { importFiles, type ImportContext, type ImportEntry } from "./import_runner";

const file = (name: string, content: string | Uint8Array) =>
  new File([(typeof content === "string" ? strToU8(content) : content) as BlobPart], name);
const entry = (path: string, content: string | Uint8Array): ImportEntry => ({ file: file(path.split("/").pop()!, content), path });
const bytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

function harness(overrides: Partial<ImportContext> = {}) {
  const calls: string[] = [];
  let next = 0;
  const reports: string[] = [];
  const errors: string[] = [];
  const context: ImportContext = {
    project: { id: "p1", documents: [] } as unknown as Project,
    selectedFolder: null,
    createFolder: vi.fn(async ({ parentId, title }) => {
      calls.push(`folder ${title} in ${parentId}`);
      return `f${++next}`;
    }),
    createDocument: vi.fn(async ({ parentId, title, contentText }) => {
      calls.push(`document ${title} in ${parentId}: ${contentText}`);
      return `d${++next}`;
    }),
    uploadArchive: vi.fn(async () => Promise.reject(new Error("This ZIP has no project.json, so it is not a Quorvel archive."))),
    readFiles: async (entries) => Promise.all(entries.map(async (e) => readImportBytes(e.path, await bytes(e.file)))),
    readZip: async (blob) => readZip(await bytes(blob)),
    inspectArchive: async (blob) => inspectArchive(await bytes(blob)),
    onChanged: vi.fn(async () => {}),
    pending: async (operation) => operation(),
    report: (status, _scope, message) => reports.push(`${status}: ${message}`),
    showError: (failure) => errors.push(`${failure.title.message}${failure.detail ? ` | ${failure.detail}` : ""}`),
    log: () => {},
    ...overrides,
  };
  return { context, calls, reports, errors };
}

describe("importFiles", () => {
  it("makes the folders of a picked folder first, each in its parent, then the documents in order", async () => {
    const { context, calls, reports } = harness({ selectedFolder: { id: "sel", systemRole: null, nodeKind: "folder" } as DocumentNode });
    await importFiles(
      [entry("Book/Part 1/a.md", "# A\n\nalpha"), entry("Book/b.txt", "beta"), entry("Book/.DS_Store", "x"), entry("Book/c.pdf", "%PDF")],
      true,
      context,
    );
    expect(calls).toEqual(["folder Book in sel", "folder Part 1 in f1", "document A in f2: A\n\nalpha", "document beta in f1: beta"]);
    expect(context.onChanged).toHaveBeenCalledWith("d3", "p1", "sel");
    expect(reports.at(-1)).toBe("saved: Imported 2, skipped 1");
  });

  it("notes text read as Windows-1252 in the status", async () => {
    const { context, reports } = harness();
    await importFiles([entry("old.txt", new Uint8Array([0x63, 0x61, 0x66, 0xe9]))], false, context);
    expect(reports.at(-1)).toBe("saved: Imported document; 1 file read as Windows-1252");
  });

  it.each([
    [
      "a ZIP with another file",
      [entry("a.zip", zipSync({})), entry("b.md", "x")],
      {},
      "Import needs one archive | Markdown and text files can be imported together, but ZIP imports must run alone.",
    ],
    [
      "files without a project",
      [entry("b.md", "x")],
      { project: null },
      "Select a project first | Select a project or import a Quorvel archive, which can create its own project.",
    ],
    [
      "nothing readable",
      [entry("a.pdf", "x"), entry("b.md", " ")],
      {},
      "No readable text found | a.pdf: PDF import is not supported yet.\nb.md: The file is empty.",
    ],
    [
      "a system folder",
      [entry("b.md", "x")],
      { selectedFolder: { id: "s", systemRole: "characters", nodeKind: "folder" } as DocumentNode },
      "Use the card action | Open a character, location, Charter item, or source card and create its profile document from there.",
    ],
  ])("refuses %s and creates nothing", async (_name, entries, overrides, error) => {
    const { context, calls, errors } = harness(overrides as Partial<ImportContext>);
    await importFiles(entries, false, context);
    expect(errors).toEqual([error]);
    expect(calls).toEqual([]);
  });

  it("reports a failed creation as an error, keeping what was made", async () => {
    const { context, calls, reports, errors } = harness();
    let made = 0;
    context.createDocument = async ({ title }) => {
      if (++made === 2) throw new Error("service down");
      calls.push(title);
      return "d";
    };
    await importFiles([entry("a.md", "one"), entry("b.md", "two")], false, context);
    expect(calls).toEqual(["one"]);
    expect(reports.at(-1)).toBe("error: Could not import documents");
    expect(errors).toEqual(["Could not import documents | service down"]);
  });
});

describe("archives", () => {
  it("unpacks a folder archive here when the service refuses it, without the shared root", async () => {
    const { context, calls, reports } = harness();
    await importFiles([entry("Book.zip", zipSync({ "Book/01.md": strToU8("One"), "Book/02.md": strToU8("Two") }))], false, context);
    expect(calls).toEqual(["document One in null: One", "document Two in null: Two"]);
    expect(reports.at(-1)).toBe("saved: Imported 2 documents");
  });

  it("reports a refused project archive as a failure with the service's words", async () => {
    const { context, reports, errors } = harness({
      uploadArchive: async () => Promise.reject(new Error("The archive's project.json is not valid JSON.")),
    });
    await importFiles([entry("p.zip", zipSync({ "export/project.json": strToU8("{") }))], false, context);
    expect(errors).toEqual(["Archive import failed | The archive's project.json is not valid JSON."]);
    expect(reports.at(-1)).toBe("error: Archive import failed");
  });

  it("refuses an archive past the limits before sending or unpacking it", async () => {
    const { context, calls, errors } = harness();
    await importFiles([entry("bomb.zip", zipSync({ "a.md": new Uint8Array(4 * 1024 * 1024) }, { level: 9 }))], false, context);
    expect(context.uploadArchive).not.toHaveBeenCalled();
    expect(calls).toEqual([]);
    expect(errors).toEqual([expect.stringMatching(/^Could not import ZIP \| This archive would grow more than 100 times/)]);
  });
});
