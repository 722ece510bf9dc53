import { describe, expect, test, vi } from "vitest";
import type { WrittenDocument } from "@/api/model";
import { renameOpenDocument, type RenameDeps } from "./rename";

const written = { id: "d1", title: "Chapter Two" } as unknown as WrittenDocument;

function deps(overrides: Partial<RenameDeps> = {}) {
  const events: string[] = [];
  const all: RenameDeps = {
    documentId: "d1",
    currentTitle: "Chapter One",
    renameDocumentOrQueue: vi.fn(async (_id: string, title: string) => {
      events.push(`rename ${JSON.stringify(title)}`);
      return written;
    }),
    publishDocumentWritten: vi.fn((document) => events.push(`publish ${document ? document.id : "none"}`)),
    onChanged: vi.fn(async () => {
      events.push("changed");
    }),
    report: (status, scope, message) => events.push(`${status} ${scope}${message ? ` ${message}` : ""}`),
    log: vi.fn(),
    ...overrides,
  };
  return { deps: all, events };
}

describe("renaming the open document", () => {
  test.each([
    ["the same title", "Chapter One"],
    ["the same title between spaces", "  Chapter One "],
  ])("%s changes nothing", async (_case, title) => {
    const { deps: d, events } = deps();
    await renameOpenDocument(d, title);
    expect(events).toEqual([]);
  });

  test("without a document nothing is sent", async () => {
    const { deps: d, events } = deps({ documentId: null });
    await renameOpenDocument(d, "Chapter Two");
    expect(events).toEqual([]);
  });

  test("sends the title as typed, announces the written document and resyncs before saying saved", async () => {
    const { deps: d, events } = deps();
    await renameOpenDocument(d, "Chapter Two ");
    expect(events).toEqual(["saving document", 'rename "Chapter Two "', "publish d1", "changed", "saved document"]);
  });

  test("a rename kept on the device announces nothing", async () => {
    const { deps: d, events } = deps({ renameDocumentOrQueue: vi.fn(async () => null) });
    await renameOpenDocument(d, "Chapter Two");
    expect(events).toEqual(["saving document", "publish none", "changed", "saved document"]);
  });

  test("a failure is logged and reported as an error, and nothing is resynced", async () => {
    const failure = new TypeError("Failed to fetch");
    const { deps: d, events } = deps({ renameDocumentOrQueue: vi.fn(async () => Promise.reject(failure)) });
    await renameOpenDocument(d, "Chapter Two");
    expect(events).toEqual(["saving document", "error document"]);
    expect(d.log).toHaveBeenCalledWith("Could not rename document", failure);
  });
});
