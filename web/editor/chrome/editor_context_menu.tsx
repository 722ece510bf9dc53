// The formatted surface's right-click menu: clipboard, notes, footnotes, page breaks, the split,
// headings, marks, the link, blocks, the shared history, the assistant and the surfaces. Every
// item that changes the text does it in one transaction, so one Undo takes it back.
import type { Editor } from "@tiptap/core";
import { NodeSelection } from "@tiptap/pm/state";
import {
  Bold,
  ClipboardPaste,
  Code,
  Copy,
  FileText,
  Heading1,
  Heading2,
  Heading3,
  Highlighter,
  Italic,
  Link,
  List,
  ListOrdered,
  MessageSquarePlus,
  Pilcrow,
  Quote,
  Redo2,
  Scissors,
  Scan,
  SeparatorHorizontal,
  SlidersHorizontal,
  Sparkles,
  SplitSquareVertical,
  Strikethrough,
  StickyNote,
  Superscript,
  Type,
  Undo2,
} from "lucide-react";
import { useLingui } from "@lingui/react/macro";
import type { Annotation, Id } from "@/api/model";
import { usePrompt } from "@/shell/confirm";
import { newFootnoteId } from "../document/document_content";
import { ContextMenuFrame, ContextMenuItem, MenuSeparator } from "./context_menu";
import { askLinkAddress } from "./link_prompt";
import { copyRich, cutRich, pasteRich, selectedRichText } from "./rich_context";

export type MenuViewMode = "formatted" | "hybrid" | "markup";

export type AddAnnotationInput = { rangeFrom: number; rangeTo: number; quote: string; body: string };

export interface EditorContextMenuProps {
  editor: Editor;
  position: { x: number; y: number };
  onAddAnnotation?: (input: AddAnnotationInput) => unknown;
  onUpdateAnnotation?: (id: Id, body: string) => void;
  annotations: Pick<Annotation, "id" | "rangeFrom" | "rangeTo" | "body">[];
  onClose(): void;
  viewMode: MenuViewMode;
  onHistoryCommand?: (direction: "undo" | "redo") => void;
  canHistoryCommand?: (direction: "undo" | "redo") => boolean;
  onViewModeChange?: (mode: MenuViewMode) => void;
  hasReviewer?: boolean;
  onReview?: () => void;
  onSplit?: () => void;
  onAsk?: () => void;
  onAskSelection?: () => void;
  onOpenPreferences?: () => void;
}

export function EditorContextMenu(props: EditorContextMenuProps) {
  const { editor, annotations } = props;
  const { t } = useLingui();
  const prompt = usePrompt();
  const { selection } = editor.state;
  const hasSelection = !selection.empty;
  const footnote = selection instanceof NodeSelection && selection.node.type.name === "footnoteReference" ? selection : null;
  const note = annotations.find((a) => a.rangeFrom <= selection.from && a.rangeTo >= selection.to) ?? null;
  const run = (action: () => unknown) => () => {
    props.onClose();
    void action();
  };
  const chain = () => editor.chain().focus();
  const active = (name: string, attributes?: Record<string, unknown>) => editor.isActive(name, attributes);

  const addNote = async () => {
    const { from, to } = editor.state.selection;
    const quote = selectedRichText(editor);
    const body = await prompt({ title: t`Hidden note`, placeholder: t`Add a hidden note for this passage` });
    if (body === null || !body.trim()) return;
    await props.onAddAnnotation?.({ rangeFrom: from, rangeTo: to, quote, body });
  };
  const editNote = async () => {
    if (!note) return;
    const body = await prompt({ title: t`Edit note`, placeholder: t`Note text`, defaultValue: note.body });
    if (body === null || !body.trim()) return;
    props.onUpdateAnnotation?.(note.id, body.trim());
  };
  const editFootnote = async () => {
    if (!footnote) return;
    const { from } = footnote;
    const node = footnote.node;
    const body = await prompt({ title: t`Edit footnote`, placeholder: t`Footnote text`, defaultValue: String(node.attrs.body ?? "") });
    if (body === null) return;
    // The reference may have moved while the prompt was open.
    const at = editor.state.doc.nodeAt(from) === node ? from : null;
    if (at === null) return;
    editor.view.dispatch(editor.state.tr.setNodeMarkup(at, undefined, { ...node.attrs, body: body.trim() }));
  };
  const insertFootnote = async () => {
    const body = await prompt({ title: t`Footnote`, placeholder: t`Footnote text` });
    if (body === null || !body.trim()) return;
    const end = editor.state.selection.to;
    chain()
      .insertContentAt(end, { type: "footnoteReference", attrs: { id: newFootnoteId(), body: body.trim(), label: "" } })
      .run();
  };
  const setLink = async () => {
    const current = editor.getAttributes("link").href as string | undefined;
    const href = await askLinkAddress(prompt, t, current);
    if (href === null) return;
    if (!href) {
      chain().extendMarkRange("link").unsetLink().run();
      return;
    }
    if (editor.state.selection.empty && !editor.isActive("link")) {
      // Nothing to link: the address itself becomes the linked text.
      chain()
        .insertContent({ type: "text", text: href, marks: [{ type: "link", attrs: { href } }] })
        .run();
      return;
    }
    chain().extendMarkRange("link").setLink({ href }).run();
  };

  const inHeading = active("heading");
  const showAssistant = props.hasReviewer || props.onAsk || props.onAskSelection;
  const showView = props.onViewModeChange || props.onOpenPreferences;

  return (
    <ContextMenuFrame position={props.position} label={t`Editing`} onClose={props.onClose}>
      <ContextMenuItem label={t`Cut`} icon={Scissors} onClick={run(() => cutRich(editor))} />
      <ContextMenuItem label={t`Copy`} icon={Copy} onClick={run(() => copyRich(editor))} />
      <ContextMenuItem label={t`Paste`} icon={ClipboardPaste} onClick={run(() => pasteRich(editor))} />
      {props.onAddAnnotation && hasSelection ? (
        <ContextMenuItem label={t`Add note`} icon={MessageSquarePlus} disabled={!!note} onClick={run(addNote)} />
      ) : null}
      {note && props.onUpdateAnnotation ? <ContextMenuItem label={t`Edit note`} icon={StickyNote} onClick={run(editNote)} /> : null}
      {footnote ? (
        <ContextMenuItem label={t`Edit footnote`} icon={Superscript} onClick={run(editFootnote)} />
      ) : (
        <ContextMenuItem label={t`Insert footnote`} icon={Superscript} onClick={run(insertFootnote)} />
      )}
      <ContextMenuItem
        label={t`Insert page break`}
        icon={SeparatorHorizontal}
        onClick={run(() => chain().insertPageBreak({ kind: "page" }).run())}
      />
      {props.onSplit ? <ContextMenuItem label={t`Split here`} icon={SplitSquareVertical} onClick={run(props.onSplit)} /> : null}
      <MenuSeparator />
      <ContextMenuItem label={t`Paragraph`} icon={Pilcrow} active={!inHeading} onClick={run(() => chain().setParagraph().run())} />
      {([1, 2, 3] as const).map((level) => (
        <ContextMenuItem
          key={level}
          label={[t`Heading 1`, t`Heading 2`, t`Heading 3`][level - 1]}
          icon={[Heading1, Heading2, Heading3][level - 1]}
          active={active("heading", { level })}
          onClick={run(() => chain().toggleHeading({ level }).run())}
        />
      ))}
      <MenuSeparator />
      <ContextMenuItem label={t`Bold`} icon={Bold} active={active("bold")} onClick={run(() => chain().toggleBold().run())} />
      <ContextMenuItem label={t`Italic`} icon={Italic} active={active("italic")} onClick={run(() => chain().toggleItalic().run())} />
      <ContextMenuItem
        label={t`Strikethrough`}
        icon={Strikethrough}
        active={active("strike")}
        onClick={run(() => chain().toggleStrike().run())}
      />
      <ContextMenuItem label={t`Code`} icon={Code} active={active("code")} onClick={run(() => chain().toggleCode().run())} />
      <ContextMenuItem
        label={t`Highlight`}
        icon={Highlighter}
        active={active("highlight")}
        onClick={run(() => chain().toggleHighlight().run())}
      />
      <ContextMenuItem label={t`Link`} icon={Link} active={active("link")} onClick={run(setLink)} />
      <MenuSeparator />
      <ContextMenuItem label={t`Quote`} icon={Quote} active={active("blockquote")} onClick={run(() => chain().toggleBlockquote().run())} />
      <ContextMenuItem
        label={t`Bullet list`}
        icon={List}
        active={active("bulletList")}
        onClick={run(() => chain().toggleBulletList().run())}
      />
      <ContextMenuItem
        label={t`Numbered list`}
        icon={ListOrdered}
        active={active("orderedList")}
        onClick={run(() => chain().toggleOrderedList().run())}
      />
      {props.onHistoryCommand ? (
        <>
          <MenuSeparator />
          <ContextMenuItem
            label={t`Undo`}
            icon={Undo2}
            disabled={!props.canHistoryCommand?.("undo")}
            onClick={run(() => props.onHistoryCommand?.("undo"))}
          />
          <ContextMenuItem
            label={t`Redo`}
            icon={Redo2}
            disabled={!props.canHistoryCommand?.("redo")}
            onClick={run(() => props.onHistoryCommand?.("redo"))}
          />
        </>
      ) : null}
      {showAssistant ? (
        <AssistantItems
          hasSelection={hasSelection}
          hasReviewer={props.hasReviewer}
          onReview={props.onReview}
          onAsk={props.onAsk}
          onAskSelection={props.onAskSelection}
          run={run}
        />
      ) : null}
      {showView ? (
        <ViewItems
          viewMode={props.viewMode}
          onViewModeChange={props.onViewModeChange}
          onOpenPreferences={props.onOpenPreferences}
          run={run}
        />
      ) : null}
    </ContextMenuFrame>
  );
}

type Run = (action: () => unknown) => () => void;

export function AssistantItems(props: {
  hasSelection: boolean;
  hasReviewer?: boolean;
  onReview?: () => void;
  onAsk?: () => void;
  onAskSelection?: () => void;
  run: Run;
}) {
  const { t } = useLingui();
  const { run, hasSelection } = props;
  return (
    <>
      <MenuSeparator />
      {props.hasReviewer && props.onReview ? (
        <ContextMenuItem label={hasSelection ? t`Scan selection` : t`Scan`} icon={Scan} onClick={run(props.onReview)} />
      ) : null}
      {hasSelection && props.onAskSelection ? (
        <ContextMenuItem label={t`Ask about selection`} icon={Sparkles} onClick={run(props.onAskSelection)} />
      ) : props.onAsk ? (
        <ContextMenuItem label={t`Ask Quorvel`} icon={Sparkles} onClick={run(props.onAsk)} />
      ) : null}
    </>
  );
}

export function ViewItems(props: {
  viewMode: MenuViewMode;
  onViewModeChange?: (mode: MenuViewMode) => void;
  onOpenPreferences?: () => void;
  run: Run;
}) {
  const { t } = useLingui();
  const { run } = props;
  return (
    <>
      <MenuSeparator />
      {props.onViewModeChange ? (
        <>
          <ContextMenuItem
            label={t`Formatted`}
            icon={Type}
            active={props.viewMode === "formatted"}
            onClick={run(() => props.onViewModeChange?.("formatted"))}
          />
          <ContextMenuItem
            label={t`Markup`}
            icon={FileText}
            active={props.viewMode === "markup"}
            onClick={run(() => props.onViewModeChange?.("markup"))}
          />
        </>
      ) : null}
      {props.onOpenPreferences ? (
        <ContextMenuItem label={t`Writing preferences`} icon={SlidersHorizontal} onClick={run(props.onOpenPreferences)} />
      ) : null}
    </>
  );
}
