// Splitting a document in two at a top-level block: the whole text is saved first, then the
// service makes the second part a new document, in the editor's one save queue.
import type { Id } from "@/api/model";
import type { SplitPart } from "@/api/routes";
import type { SplitResult } from "@/api/model";
import { autosaveContentOf, changeSignature, type Autosave } from "./autosave";
import type { ContentNode } from "../document/document_content";
import { stripNoteComments } from "../document/note_comments";
import type { ContentSavedPayload } from "./editor_saving";
import type { ReportOptions, SaveScope, SaveState } from "./save_status";

/** The blocks before `index` and the blocks from it; null unless both halves hold a block. */
export function splitDocumentJson(tree: ContentNode, index: number): [ContentNode, ContentNode] | null {
  const blocks = tree.content ?? [];
  if (!Number.isInteger(index) || index <= 0 || index >= blocks.length) return null;
  return [
    { ...tree, content: blocks.slice(0, index) },
    { ...tree, content: blocks.slice(index) },
  ];
}

/**
 * Where a Markdown text splits for a caret at `caret`: the blocks of the whole lines above the
 * caret's line stay in the first part. `read` parses Markdown into a tree (and may load it into
 * the editor, so the whole text is read last and stays loaded).
 */
export function textSplitPoint(
  markdown: string,
  caret: number,
  read: (markdown: string) => ContentNode,
): { index: number; tree: ContentNode } {
  const head = markdown.slice(0, Math.max(0, caret));
  const lineEnd = Math.max(head.lastIndexOf("\n"), head.lastIndexOf("\r"));
  const above = head.slice(0, lineEnd + 1);
  // Only note comments above the caret: nothing of the text would stay behind.
  const index = stripNoteComments(above.replace(/\r\n?/g, "\n")).trim() ? (read(above).content?.length ?? 0) : 0;
  return { index, tree: read(markdown) };
}

export interface SplitDeps {
  autosave: Autosave;
  documentId: Id;
  title: string;
  splitDocument(input: { documentId: Id; expectedUpdatedAt: string; parts: SplitPart[] }): Promise<SplitResult>;
  /** The size of a tree's content in editor positions. */
  sizeOf(tree: ContentNode): number;
  /** Loads the first part into the editor. */
  show(tree: ContentNode): void;
  onContentSaved?(payload: ContentSavedPayload): void;
  onDocumentSplit(newDocumentId: Id): Promise<void>;
  report(status: SaveState, scope: SaveScope, message?: string, options?: ReportOptions): void;
  log(message: string, error: unknown): void;
  /** Status texts in the interface language. */
  texts: { noPlace: string; splitting: string; failed: string; done: string };
}

export async function splitHere(deps: SplitDeps, tree: ContentNode, index: number): Promise<void> {
  const { autosave, texts } = deps;
  const parts = splitDocumentJson(tree, index);
  if (!parts) {
    deps.report("error", "document", texts.noPlace);
    return;
  }
  deps.report("saving", "document", texts.splitting);
  const whole = autosaveContentOf(tree);
  await autosave.save(whole, { quiet: true });
  // Refused or parked: the service does not hold this text, so it must not be cut there.
  if (autosave.known().signature !== changeSignature(whole.contentJson, whole.contentText)) {
    deps.report("error", "document", texts.failed);
    return;
  }
  const [first, second] = parts.map(autosaveContentOf);
  let result: SplitResult | null = null;
  await autosave.enqueue(async () => {
    try {
      result = await deps.splitDocument({
        documentId: deps.documentId,
        expectedUpdatedAt: autosave.expectedUpdatedAt() ?? "",
        parts: [
          { ...first, startPosition: 0 },
          { ...second, startPosition: deps.sizeOf(first.contentJson) },
        ],
      });
    } catch (error) {
      deps.log("Could not split document", error);
    }
  });
  const answer = result as SplitResult | null;
  if (!answer || !answer.ok) {
    deps.report("error", "document", texts.failed);
    return;
  }
  autosave.cancel();
  autosave.setKnown(answer.updatedAt, first);
  deps.show(first.contentJson);
  deps.onContentSaved?.({
    documentId: deps.documentId,
    ...first,
    title: typeof answer.title === "string" ? answer.title : deps.title,
    updatedAt: answer.updatedAt,
    scanState: typeof answer.scanState === "string" ? answer.scanState : undefined,
  });
  await deps.onDocumentSplit(answer.documentIds[0]);
  deps.report("saved", "document", texts.done);
}
