// The middle column's editor place. The document editor is a module of its own; until it is
// part of this build, the open document's text is shown here to read, not to edit.
import type { DocumentNode } from "@/api/model";

export interface EditorSlotProps {
  /** The open document with its fetched content, or null while the content is missing. */
  document: DocumentNode | null;
  isAwaitingContent: boolean;
  editorMode: "document" | "projectBrief";
}

export function EditorSlot({ document, isAwaitingContent, editorMode }: EditorSlotProps) {
  if (isAwaitingContent) {
    return <div data-testid="editor-slot" aria-busy className="flex-1" />;
  }
  if (!document) return <div data-testid="editor-slot" className="flex-1" />;
  const paragraphs = (document.contentText ?? "").split(/\n{2,}/).filter((text) => text.trim() !== "");
  return (
    <article data-testid="editor-slot" data-editor-mode={editorMode} data-document-id={document.id} className="mx-auto w-full max-w-3xl flex-1 overflow-y-auto px-8 py-10">
      <h1 className="mb-6 text-2xl font-semibold">{document.title}</h1>
      <div data-testid="document-text" className="flex flex-col gap-4 whitespace-pre-wrap leading-relaxed">
        {paragraphs.map((text, index) => (
          <p key={index}>{text}</p>
        ))}
      </div>
    </article>
  );
}
