import { describe, expect, test, vi } from "vitest";
import type { DocumentVersion } from "@/api/model";
import { i18n } from "@/i18n/i18n";
import { createVersion, restoreVersion, shownVersionCount, versionMarkdown, versionTitle } from "./versions";
import { doc, fn, p } from "../../../tests/support/content_trees";

describe("naming versions", () => {
  test.each([
    [{ kind: "auto", summary: "ignored" }, "Autosave"],
    [{ kind: "agent", summary: null }, "Before a connector edit"],
    [{ kind: "manual", summary: "  Before the rewrite " }, "Before the rewrite"],
    [{ kind: "manual", summary: "" }, "Untitled version"],
    [{ kind: "manual", summary: null }, "Untitled version"],
  ])("%o is named %j", (entry, named) => {
    const title = versionTitle(entry);
    expect("message" in title ? i18n._(title.message) : title.text).toBe(named);
  });

  test("only the writer's own note is shown as written, untranslated", () => {
    expect(versionTitle({ kind: "manual", summary: "Autosave" })).toEqual({ text: "Autosave" });
  });

  test("the count comes from the list, else the document, else 0", () => {
    expect(shownVersionCount({ versions: [], versionCount: 3 }, 7)).toBe(3);
    expect(shownVersionCount(null, 7)).toBe(7);
    expect(shownVersionCount(null, undefined)).toBe(0);
  });

  test("a version's markup carries its footnotes, repaired from its text", () => {
    const json = JSON.stringify(doc(p("Rain", fn("n1", ""))));
    expect(versionMarkdown({ contentJson: json, contentText: "Rain\n\nFootnotes:\n\n[1] Wet." })).toBe("Rain[^1]\n\n[^1]: Wet.");
  });
});

function recorder() {
  const reports: string[] = [];
  return {
    reports,
    report: (status: string, scope: string, message?: string) => reports.push(`${status} ${scope} ${message}`),
    log: vi.fn(),
    refresh: vi.fn(async () => undefined),
  };
}

describe("creating and restoring", () => {
  test("a cancelled prompt makes nothing; an empty note is still sent", async () => {
    const deps = { ...recorder(), create: vi.fn(async () => undefined) };
    await createVersion(deps, "d1", null);
    expect(deps.create).not.toHaveBeenCalled();
    await createVersion(deps, "d1", "");
    expect(deps.create).toHaveBeenCalledWith("d1", "");
    expect(deps.refresh).toHaveBeenCalledOnce();
    expect(deps.reports).toEqual(["saving version Creating version...", "saved version Created version"]);
  });

  test("a refused version is reported and logged", async () => {
    const deps = { ...recorder(), create: vi.fn(async () => Promise.reject(new Error("500"))) };
    await createVersion(deps, "d1", "note");
    expect(deps.reports.at(-1)).toBe("error version Could not create version");
    expect(deps.log).toHaveBeenCalledWith("Could not create version", expect.any(Error));
  });

  const version = { id: "v1", contentJson: "{}", contentText: "old" } as DocumentVersion;

  test("a restore drops the pending autosave first, shows the version with the service's time, then resyncs", async () => {
    const steps: string[] = [];
    const deps = {
      ...recorder(),
      cancelAutosave: () => steps.push("cancel"),
      restore: async () => (steps.push("restore"), { ok: true, updatedAt: "2026-01-02T00:00:00.000Z" }),
      show: (_v: DocumentVersion, at: Date | null) => steps.push(`show ${at?.toISOString()}`),
      closePreview: () => steps.push("close"),
      onChanged: async () => void steps.push("changed"),
    };
    await restoreVersion(deps, version);
    expect(steps).toEqual(["cancel", "restore", "show 2026-01-02T00:00:00.000Z", "close", "changed"]);
    expect(deps.reports).toEqual(["saving version Restoring version...", "saved version Restored version"]);
  });

  test("a failed restore leaves the text as it was", async () => {
    const show = vi.fn();
    const deps = {
      ...recorder(),
      cancelAutosave: vi.fn(),
      restore: async () => Promise.reject(new Error("404")),
      show,
      closePreview: vi.fn(),
    };
    await restoreVersion(deps, version);
    expect(show).not.toHaveBeenCalled();
    expect(deps.reports.at(-1)).toBe("error version Could not restore version");
  });
});
