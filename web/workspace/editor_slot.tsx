// The middle column's editor: the document editor on the open document (or the project's
// brief), fed with the content the workspace fetched, and its saves reported back to it.
import type { ComponentProps } from "react";
import { DocumentEditor } from "@/editor/document_editor";

export type EditorSlotProps = ComponentProps<typeof DocumentEditor> & {
  /** The open node before its content arrived: names the editor place while it waits. */
  openId: string | null;
};

export function EditorSlot({ openId, ...props }: EditorSlotProps) {
  return (
    <div
      data-testid="editor-slot"
      data-editor-mode={props.editorMode}
      data-document-id={openId ?? ""}
      className="flex min-h-0 flex-1 flex-col"
    >
      <DocumentEditor {...props} />
    </div>
  );
}
