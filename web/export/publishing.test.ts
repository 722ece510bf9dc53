import { afterEach, describe, expect, it, vi } from "vitest";
import { dropboxBackupState, retentionToSend, STALE_BACKUP_MS } from "./dropbox_section";
import { PublishingSaver } from "./epub_export_dialog";
import { buildArchiveExportUrl, buildExportUrl } from "./export_urls";
import { filledPublishingFields, hasIsbnChecksumError, parsePublishingDetails, sanitizePublishingDetails } from "./publishing";

describe("publishing details", () => {
  it.each([
    [
      "an ISBN typed with Unicode dashes and a quote mark",
      { isbn: " 978\u20130\u2212306\u201940615\u00ad7 " },
      { isbn: "978-0-306-40615-7" },
    ],
    ["an ISBN that is no number at all", { isbn: "ISBN 978" }, {}],
    ["a date of a year and a one-digit month", { publicationDate: "2026-8" }, {}],
    ["a date of a year and a month", { publicationDate: "2026-08" }, { publicationDate: "2026-08" }],
    ["a volume rounded into range", { seriesIndex: 2.6 }, { seriesIndex: 3 }],
    ["a volume out of range, or as text", { seriesIndex: 1000, seriesName: 7 }, {}],
    ["a blank title, a title too long", { title: "  ", author: "x".repeat(201) }, {}],
    [
      "trimmed texts",
      { title: " Salt ", publisher: " Harbour ", description: "" },
      { title: "Salt", publisher: "Harbour", description: "" },
    ],
  ])("%s", (_name, input, kept) => {
    expect(sanitizePublishingDetails(input)).toEqual(kept);
  });

  it("reads anything that is not an object, or not JSON, as no details", () => {
    for (const json of ["", "not json", "[1,2]", "null", '"text"']) expect(parsePublishingDetails(json)).toEqual({});
    expect(parsePublishingDetails('{"isbn":"0-306-40615-2","extra":1}')).toEqual({ isbn: "0-306-40615-2" });
  });

  it.each([
    ["978-0-306-40615-7", false],
    ["978-0-306-40615-8", true],
    ["0-306-40615-2", false],
    ["0-306-40615-3", true],
    ["0-8044-2957-X", false],
    ["12345", true],
  ])("the check digit of %s is wrong: %s", (isbn, wrong) => {
    expect(hasIsbnChecksumError(isbn)).toBe(wrong);
  });

  it("counts the filled details, not the title or author", () => {
    expect(filledPublishingFields({ title: "T", author: "A" })).toBe(0);
    expect(filledPublishingFields({ isbn: "978", publisher: "", seriesIndex: 2, description: "Blurb" })).toBe(3);
  });
});

describe("saving the details", () => {
  afterEach(() => vi.useRealTimers());

  it("saves 700 ms after the last edit, and a flush sends a waiting edit at once and waits for it", async () => {
    vi.useFakeTimers();
    const saved: unknown[] = [];
    let finish = () => {};
    const saver = new PublishingSaver("p1", (_id, details) => {
      saved.push(details);
      return new Promise<void>((done) => (finish = done));
    });
    saver.edit({ title: "S" });
    vi.advanceTimersByTime(500);
    saver.edit({ title: "Salt" });
    await vi.advanceTimersByTimeAsync(699);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toEqual([{ title: "Salt" }]);
    finish();
    saver.edit({ title: "Salt Road" });
    let flushed = false;
    const flushing = saver.flush().then(() => (flushed = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual([{ title: "Salt" }, { title: "Salt Road" }]);
    expect(flushed).toBe(false);
    finish();
    await flushing;
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toHaveLength(2);
  });

  it("logs a failed save, and a flush after it still goes on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const saver = new PublishingSaver("p1", () => Promise.reject(new Error("offline")));
    saver.edit({ title: "Salt" });
    await saver.flush();
    expect(error).toHaveBeenCalledWith("Could not save the publishing details", expect.any(Error));
    error.mockRestore();
  });
});

describe("export addresses", () => {
  it.each([
    [buildExportUrl("p1", [], "docx", true), "/api/export?projectId=p1&format=docx&includeChildren=true"],
    [buildExportUrl("p1", ["a", "b"], "html", false), "/api/export?projectId=p1&format=html&documentIds=a%2Cb"],
    [
      buildExportUrl("p 1", null, "epub", false, { title: "Salt & Road", author: "Ada" }),
      "/api/export?projectId=p+1&format=epub&title=Salt+%26+Road&author=Ada",
    ],
    [buildExportUrl(null, ["a"], "docx", true), "#"],
    [buildArchiveExportUrl("p1", ["a"], true), "/api/export/archive?projectId=p1&documentIds=a&includeChildren=true"],
    [buildArchiveExportUrl(null, [], false), "#"],
  ])("%s", (url, expected) => {
    expect(url).toBe(expected);
  });
});

describe("the Dropbox backup's state", () => {
  const now = Date.parse("2026-12-26T12:00:00Z");
  const hoursAgo = (hours: number) => new Date(now - hours * 3_600_000).toISOString();
  it.each([
    [{ connected: false, lastBackupAt: hoursAgo(1) }, "not-applicable"],
    [{ connected: true, autoBackupEnabled: false, lastBackupAt: hoursAgo(100) }, "not-applicable"],
    [{ connected: true, lastBackupAt: null }, "never"],
    [{ connected: true, lastBackupAt: "yesterday-ish" }, "never"],
    [{ connected: true, lastBackupAt: hoursAgo(73) }, "stale"],
    [{ connected: true, lastBackupAt: hoursAgo(71) }, "fresh"],
  ])("%o is %s", (status, state) => {
    expect(dropboxBackupState({ configured: true, ...status }, now)).toBe(state);
    expect(STALE_BACKUP_MS).toBe(72 * 3_600_000);
  });

  it.each([
    ["12.6", 13],
    ["1", 1],
    ["0", null],
    ["", null],
    ["-4", null],
    ["abc", null],
  ])("a retention of %j sends %s", (typed, sent) => {
    expect(retentionToSend(typed)).toBe(sent);
  });
});
