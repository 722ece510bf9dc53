// Which right-click menu is open and what its items do on the surface they were opened on; the
// Scan and the question handed to the assistant, shared with the tips and the narrow layout.
import { useState, type MutableRefObject } from "react";
import type { Editor } from "@tiptap/core";
import { useLingui } from "@lingui/react/macro";
import type { Annotation, DocumentNode, Id } from "@/api/model";
import { useConfirm, usePrompt } from "@/shell/confirm";
import { markdownToDocument } from "../document/markdown_reader";
import { noteComment, rewriteNoteComment } from "../document/note_comments";
import type { SurfaceHandles } from "../editing/surface_handles";
import type { Surface } from "../editing/surface_switch";
import { reportSaveStatus } from "../saving/save_status";
import { askAboutSelectionRequest, scanNeedsConfirmation, scanRequest, type ReviewRequestOptions } from "./assistant_requests";
import { EditorContextMenu, type AddAnnotationInput } from "./editor_context_menu";
import { anchorInTree, occurrenceAt } from "./hybrid_note";
import { askLinkAddress } from "./link_prompt";
import { selectForContextMenu, selectedRichText } from "./rich_context";
import { SelectionBubble } from "./selection_bubble";

export type MenuProps = {
  document: DocumentNode | null;
  editorMode?: "document" | "projectBrief";
  projectLanguage?: string;
  detectedLanguage?: string;
  onReviewRequest?: (text: string, options?: ReviewRequestOptions) => void;
  onOpenQuorvelChat?: () => void;
  onAddAnnotation?: (input: AddAnnotationInput) => Promise<Id> | Id;
  onUpdateAnnotation?: (id: Id, body: string) => void;
};

type OpenMenu = { kind: "formatted" | "hybrid"; x: number; y: number; hasSelection: boolean };

export type EditorMenusInputs = {
  handles: SurfaceHandles;
  latest: MutableRefObject<MenuProps>;
  annotations: Annotation[];
  surface: Surface;
  parser(): Editor;
  changeMarkdown(text: string): void;
  runHistory(direction: "undo" | "redo"): void;
  canUndo: boolean;
  canRedo: boolean;
  switchSurface(surface: Surface): void;
  openPreferences(): void;
  onSplit?: () => void;
  reportSelection(): void;
};

export function useAssistantActions(handles: SurfaceHandles, latest: MutableRefObject<MenuProps>) {
  const confirm = useConfirm();
  const { t } = useLingui();
  const selectedText = () => {
    const surface = handles.surface.current;
    if (surface === "hybrid") return handles.hybrid.current?.getSelectionText() ?? "";
    if (surface === "markup") {
      const area = handles.markupArea.current;
      return area ? area.value.slice(area.selectionStart, area.selectionEnd) : "";
    }
    return handles.editor.current ? selectedRichText(handles.editor.current) : "";
  };
  const scan = async () => {
    const props = latest.current;
    if (!props.onReviewRequest) return;
    const selected = selectedText().trim();
    if (scanNeedsConfirmation(props.document?.scanState, selected)) {
      const again = await confirm({
        title: t`Quorvel has already read this document`,
        description: t`Nothing has changed since the last Scan, so it would find the same things. Read it again anyway?`,
        confirmLabel: t`Scan again`,
      });
      if (!again) return;
    }
    const request = scanRequest({ ...props, selectedText: selected, briefMode: props.editorMode === "projectBrief" });
    props.onReviewRequest?.(request.text, request.options);
  };
  const askSelection = () => {
    const props = latest.current;
    const request = askAboutSelectionRequest({ ...props, selectedText: selectedText() });
    if (request && props.onReviewRequest) props.onReviewRequest(request.text, request.options);
    else props.onOpenQuorvelChat?.();
  };
  return { scan, askSelection };
}

export function useEditorMenus(inputs: EditorMenusInputs) {
  const { handles, latest } = inputs;
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const { t } = useLingui();
  const prompt = usePrompt();
  const assistant = useAssistantActions(handles, latest);
  const close = () => setMenu(null);

  const openFormatted = (event: React.MouseEvent) => {
    const editor = handles.editor.current;
    if (!editor || handles.surface.current !== "formatted") return;
    event.preventDefault();
    selectForContextMenu(editor, { x: event.clientX, y: event.clientY }, event.target);
    inputs.reportSelection();
    setMenu({ kind: "formatted", x: event.clientX, y: event.clientY, hasSelection: !editor.state.selection.empty });
  };
  const openHybrid = (x: number, y: number, hasSelection: boolean) => setMenu({ kind: "hybrid", x, y, hasSelection });

  const addHybridNote = async () => {
    const hybrid = handles.hybrid.current;
    const { onAddAnnotation } = latest.current;
    if (!hybrid || !onAddAnnotation) return;
    const selected = hybrid.getSelectionText().trim();
    if (!selected) return;
    const markdown = hybrid.getValue();
    const range = hybrid.getSelectionRange();
    // The trimmed text starts after any blank the selection began with.
    const start = markdown.indexOf(selected, range.from);
    const n = occurrenceAt(markdown, selected, start >= 0 ? start : range.from);
    const body = await prompt({ title: t`Hidden note`, placeholder: t`Add a hidden note for this passage` });
    if (body === null || !body.trim()) return;
    const parser = inputs.parser();
    markdownToDocument(markdown, parser);
    const anchor = anchorInTree(parser.state.doc, selected, n);
    if (!anchor) {
      reportSaveStatus("error", "document", t`Could not anchor the note to that selection. Try selecting whole words.`);
      return;
    }
    const id = await onAddAnnotation({ rangeFrom: anchor.from, rangeTo: anchor.to, quote: anchor.quote, body });
    const current = handles.hybrid.current;
    if (!id || !current) return;
    current.select(range.to, range.to);
    current.insertText(` ${noteComment(String(id), body)}`);
  };

  const editHybridNote = async (noteId: string) => {
    const note = inputs.annotations.find((a) => a.id === noteId);
    const { onUpdateAnnotation } = latest.current;
    if (!note || !onUpdateAnnotation) return;
    const body = await prompt({ title: t`Edit note`, placeholder: t`Note text`, defaultValue: note.body });
    if (body === null || !body.trim()) return;
    onUpdateAnnotation(note.id, body.trim());
    inputs.changeMarkdown(rewriteNoteComment(handles.markdown.current, note.id, body.trim()));
  };

  const props = latest.current;
  const hasReviewer = !!props.onReviewRequest;
  const onAsk = props.onOpenQuorvelChat;
  const onAskSelection = props.onReviewRequest && props.onOpenQuorvelChat ? assistant.askSelection : undefined;
  const viewProps = {
    viewMode: inputs.surface,
    onViewModeChange: inputs.switchSurface,
    onOpenPreferences: inputs.openPreferences,
  };

  let element: React.ReactNode = null;
  const editor = handles.editor.current;
  if (menu?.kind === "formatted" && editor && inputs.surface === "formatted") {
    element = (
      <EditorContextMenu
        editor={editor}
        position={menu}
        annotations={inputs.annotations}
        onAddAnnotation={props.onAddAnnotation}
        onUpdateAnnotation={props.onUpdateAnnotation}
        onClose={close}
        onHistoryCommand={inputs.runHistory}
        canHistoryCommand={(direction) => (direction === "undo" ? inputs.canUndo : inputs.canRedo)}
        hasReviewer={hasReviewer}
        onReview={() => void assistant.scan()}
        onSplit={inputs.onSplit}
        onAsk={onAsk}
        onAskSelection={onAskSelection}
        {...viewProps}
      />
    );
  } else if (menu?.kind === "hybrid" && inputs.surface === "hybrid") {
    const hybrid = () => handles.hybrid.current;
    element = (
      <SelectionBubble
        position={menu}
        hasSelection={menu.hasSelection}
        hasReviewer={hasReviewer}
        onBold={() => hybrid()?.toggleWrap("**")}
        onItalic={() => hybrid()?.toggleWrap("*")}
        onStrike={() => hybrid()?.toggleWrap("~~")}
        onCode={() => hybrid()?.toggleWrap("`")}
        onParagraph={() => hybrid()?.setHeading(0)}
        onHeading={(level) => hybrid()?.setHeading(level)}
        onQuote={() => hybrid()?.toggleLinePrefix("> ")}
        onBulletList={() => hybrid()?.toggleLinePrefix("- ")}
        onOrderedList={() => hybrid()?.toggleOrderedList()}
        onCut={() => void hybrid()?.cut()}
        onCopy={() => void hybrid()?.copy()}
        onPaste={() => void hybrid()?.paste()}
        onHighlight={() => hybrid()?.wrapSelection("<mark>", "</mark>")}
        onLink={async () => {
          const href = await askLinkAddress(prompt, t);
          const current = hybrid();
          // A blank answer has no address to link to; the text stays as it is.
          if (!href || !current) return;
          current.wrapSelection("[", `](${href})`);
        }}
        onFootnote={async () => {
          const body = await prompt({ title: t`Footnote`, placeholder: t`Footnote text` });
          if (body !== null && body.trim()) hybrid()?.insertFootnote(body.trim());
        }}
        onPageBreak={() => hybrid()?.insertText("\n\n<!-- quorvel-page-break -->\n\n")}
        onUndo={() => inputs.runHistory("undo")}
        onRedo={() => inputs.runHistory("redo")}
        canUndo={inputs.canUndo}
        canRedo={inputs.canRedo}
        onReview={() => void assistant.scan()}
        onSplit={inputs.onSplit}
        onAsk={onAsk}
        onAskSelection={onAskSelection}
        onAddNote={props.onAddAnnotation ? () => void addHybridNote() : undefined}
        onClose={close}
        {...viewProps}
      />
    );
  }
  return { element, openFormatted, openHybrid, editHybridNote, assistant };
}
