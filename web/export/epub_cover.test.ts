import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { MAX_COVER_BYTES, readEpubCover, removeEpubCover, saveEpubCover } from "./epub_cover";

const picture = (type: string, size: number, name = "cover") => new File([new Uint8Array(size)], name, { type });
const measured = (size: { width: number; height: number } | null) => () => Promise.resolve(size);

describe("the EPUB cover kept on this device", () => {
  it.each([
    ["a PDF", picture("application/pdf", 100), measured({ width: 1, height: 1 }), "type"],
    ["a 4 MB PNG", picture("image/png", 4 * 1024 * 1024), measured({ width: 1600, height: 2400 }), "size"],
    ["a renamed PDF that does not decode", picture("image/png", 100), measured(null), "unreadable"],
  ])("refuses %s", async (_name, file, measure, problem) => {
    expect(await saveEpubCover("p1", file, measure)).toEqual({ ok: false, problem });
    expect(await readEpubCover("p1")).toBeNull();
  });

  it("keeps one cover per project at the size limit, replaces it, and removes it", async () => {
    const first = await saveEpubCover("p1", picture("image/jpeg", MAX_COVER_BYTES, "a.jpg"), measured({ width: 1200, height: 1800 }));
    expect(first).toMatchObject({
      ok: true,
      cover: { projectId: "p1", name: "a.jpg", mediaType: "image/jpeg", width: 1200, height: 1800 },
    });
    await saveEpubCover("p1", picture("image/png", 10, "b.png"), measured({ width: 1600, height: 2400 }));
    expect(await readEpubCover("p1")).toMatchObject({ name: "b.png", width: 1600 });
    expect(await readEpubCover("p2")).toBeNull();
    await removeEpubCover("p1");
    expect(await readEpubCover("p1")).toBeNull();
  });
});
