// Versions of a document: how a listed version is named, and the two writes the versions menu
// makes (a new version, a restore), with their save-status reports. DOM-free; the menu and the
// preview panel are thin over it.
import { msg } from "@lingui/core/macro";
import type { MessageDescriptor } from "@lingui/core";
import type { DocumentVersion, DocumentVersionEntry, DocumentVersionList, Id } from "@/api/model";
import { parseDocumentJson, repairFootnotes } from "../document/document_content";
import { serializeDocumentMarkdown } from "../document/markdown_writer";
import type { ReportOptions, SaveScope, SaveState } from "./save_status";

export const versionsListed = 12;
export const versionPreviewDelayMs = 160;

type Report = (status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions) => void;

/** A catalog text for the service's own kinds, else the writer's note. */
export function versionTitle(entry: Pick<DocumentVersionEntry, "kind" | "summary">): { message: MessageDescriptor } | { text: string } {
  if (entry.kind === "auto") return { message: msg`Autosave` };
  if (entry.kind === "agent") return { message: msg`Before a connector edit` };
  const summary = entry.summary?.trim();
  return summary ? { text: summary } : { message: msg`Untitled version` };
}

export function versionBadge(kind: string): { label: MessageDescriptor; tone: "neutral" | "amber" } | null {
  if (kind === "auto") return { label: msg`Auto`, tone: "neutral" };
  if (kind === "agent") return { label: msg`Connector`, tone: "amber" };
  return null;
}

export function shownVersionCount(list: DocumentVersionList | null, documentCount: number | null | undefined): number {
  return list?.versionCount ?? documentCount ?? 0;
}

/** The version's text as the markup surface shows it, without notes. */
export function versionMarkdown(version: Pick<DocumentVersion, "contentJson" | "contentText">): string {
  return serializeDocumentMarkdown(repairFootnotes(parseDocumentJson(version.contentJson), version.contentText));
}

export interface VersionDeps {
  report: Report;
  log(message: string, error: unknown): void;
  refresh(): Promise<void>;
}

/** `summary` null means the writer cancelled the prompt; an empty note is still a version. */
export async function createVersion(
  deps: VersionDeps & { create(documentId: Id, summary: string): Promise<unknown> },
  documentId: Id,
  summary: string | null,
): Promise<void> {
  if (summary === null) return;
  deps.report("saving", "version", "Creating version...");
  try {
    await deps.create(documentId, summary);
    await deps.refresh();
    deps.report("saved", "version", "Created version");
  } catch (error) {
    deps.log("Could not create version", error);
    deps.report("error", "version", "Could not create version");
  }
}

export interface RestoreDeps extends VersionDeps {
  /** Drops a pending autosave: its text would overwrite the restored one. */
  cancelAutosave(): void;
  restore(versionId: Id): Promise<unknown>;
  /** Puts the restored content on screen and takes it as the known state. */
  show(version: DocumentVersion, updatedAt: Date | null): void;
  closePreview(): void;
  onChanged?(): Promise<void>;
}

function answerTime(answer: unknown): Date | null {
  const value = (answer as { updatedAt?: unknown } | null)?.updatedAt;
  const date = typeof value === "string" || value instanceof Date ? new Date(value) : null;
  return date && Number.isFinite(date.getTime()) ? date : null;
}

export async function restoreVersion(deps: RestoreDeps, version: DocumentVersion): Promise<void> {
  deps.report("saving", "version", "Restoring version...");
  deps.cancelAutosave();
  try {
    const answer = await deps.restore(version.id);
    deps.show(version, answerTime(answer));
    deps.closePreview();
    await deps.refresh();
    await deps.onChanged?.();
    deps.report("saved", "version", "Restored version");
  } catch (error) {
    deps.log("Could not restore version", error);
    deps.report("error", "version", "Could not restore version");
  }
}
