// Renaming the open document from its title field.
import type { Id, WrittenDocument } from "@/api/model";
import type { ReportOptions, SaveScope, SaveState } from "./save_status";

export interface RenameDeps {
  documentId: Id | null;
  currentTitle: string;
  renameDocumentOrQueue(documentId: Id, title: string): Promise<WrittenDocument | null>;
  publishDocumentWritten(document: WrittenDocument | null): void;
  onChanged?(): Promise<void>;
  report(status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions): void;
  log(message: string, error: unknown): void;
}

/** Sends the title as typed; a title that only differs by surrounding spaces changes nothing. */
export async function renameOpenDocument(deps: RenameDeps, title: string): Promise<void> {
  const { documentId } = deps;
  if (!documentId || title.trim() === deps.currentTitle) return;
  deps.report("saving", "document");
  try {
    deps.publishDocumentWritten(await deps.renameDocumentOrQueue(documentId, title));
    await deps.onChanged?.();
    deps.report("saved", "document");
  } catch (error) {
    deps.log("Could not rename document", error);
    deps.report("error", "document");
  }
}
