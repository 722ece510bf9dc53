// The hybrid surface's right-click menu. Its actions edit the Markdown text through the hybrid
// editor's handle, each as one change of the text, so one Undo takes it back.
import {
  Bold,
  ClipboardPaste,
  Code,
  Copy,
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
  SeparatorHorizontal,
  SplitSquareVertical,
  Strikethrough,
  Superscript,
  Undo2,
} from "lucide-react";
import { useLingui } from "@lingui/react/macro";
import { ContextMenuFrame, ContextMenuItem, MenuSeparator } from "./context_menu";
import { AssistantItems, ViewItems, type MenuViewMode } from "./editor_context_menu";

export interface SelectionBubbleProps {
  position: { x: number; y: number };
  hasSelection: boolean;
  hasReviewer?: boolean;
  onBold(): void;
  onItalic(): void;
  onStrike(): void;
  onCode(): void;
  onParagraph(): void;
  onHeading(level: 1 | 2 | 3): void;
  onQuote(): void;
  onBulletList(): void;
  onOrderedList(): void;
  onCut(): void;
  onCopy(): void;
  onPaste(): void;
  onHighlight(): void;
  onLink(): void;
  onFootnote(): void;
  onPageBreak(): void;
  onUndo(): void;
  onRedo(): void;
  canUndo?: boolean;
  canRedo?: boolean;
  onReview?: () => void;
  onSplit?: () => void;
  onAsk?: () => void;
  onAskSelection?: () => void;
  onAddNote?: () => void;
  viewMode: MenuViewMode;
  onViewModeChange?: (mode: MenuViewMode) => void;
  onOpenPreferences?: () => void;
  onClose(): void;
}

export function SelectionBubble(props: SelectionBubbleProps) {
  const { t } = useLingui();
  const { hasSelection } = props;
  const run = (action: () => unknown) => () => {
    props.onClose();
    void action();
  };
  return (
    <ContextMenuFrame position={props.position} label={t`Editing`} onClose={props.onClose}>
      <ContextMenuItem label={t`Cut`} icon={Scissors} disabled={!hasSelection} onClick={run(props.onCut)} />
      <ContextMenuItem label={t`Copy`} icon={Copy} disabled={!hasSelection} onClick={run(props.onCopy)} />
      <ContextMenuItem label={t`Paste`} icon={ClipboardPaste} onClick={run(props.onPaste)} />
      <MenuSeparator />
      {props.onAddNote ? (
        <ContextMenuItem label={t`Add note`} icon={MessageSquarePlus} disabled={!hasSelection} onClick={run(props.onAddNote)} />
      ) : null}
      <ContextMenuItem label={t`Insert footnote`} icon={Superscript} onClick={run(props.onFootnote)} />
      <ContextMenuItem label={t`Insert page break`} icon={SeparatorHorizontal} onClick={run(props.onPageBreak)} />
      {props.onSplit ? <ContextMenuItem label={t`Split here`} icon={SplitSquareVertical} onClick={run(props.onSplit)} /> : null}
      <MenuSeparator />
      <ContextMenuItem label={t`Paragraph`} icon={Pilcrow} onClick={run(props.onParagraph)} />
      <ContextMenuItem label={t`Heading 1`} icon={Heading1} onClick={run(() => props.onHeading(1))} />
      <ContextMenuItem label={t`Heading 2`} icon={Heading2} onClick={run(() => props.onHeading(2))} />
      <ContextMenuItem label={t`Heading 3`} icon={Heading3} onClick={run(() => props.onHeading(3))} />
      <MenuSeparator />
      <ContextMenuItem label={t`Bold`} icon={Bold} onClick={run(props.onBold)} />
      <ContextMenuItem label={t`Italic`} icon={Italic} onClick={run(props.onItalic)} />
      <ContextMenuItem label={t`Strikethrough`} icon={Strikethrough} onClick={run(props.onStrike)} />
      <ContextMenuItem label={t`Code`} icon={Code} onClick={run(props.onCode)} />
      <ContextMenuItem label={t`Highlight`} icon={Highlighter} onClick={run(props.onHighlight)} />
      <ContextMenuItem label={t`Link`} icon={Link} onClick={run(props.onLink)} />
      <MenuSeparator />
      <ContextMenuItem label={t`Quote`} icon={Quote} onClick={run(props.onQuote)} />
      <ContextMenuItem label={t`Bullet list`} icon={List} onClick={run(props.onBulletList)} />
      <ContextMenuItem label={t`Numbered list`} icon={ListOrdered} onClick={run(props.onOrderedList)} />
      <MenuSeparator />
      <ContextMenuItem label={t`Undo`} icon={Undo2} onClick={run(props.onUndo)} />
      <ContextMenuItem label={t`Redo`} icon={Redo2} onClick={run(props.onRedo)} />
      {props.hasReviewer || props.onAsk || props.onAskSelection ? (
        <AssistantItems
          hasSelection={hasSelection}
          hasReviewer={props.hasReviewer}
          onReview={props.onReview}
          onAsk={props.onAsk}
          onAskSelection={props.onAskSelection}
          run={run}
        />
      ) : null}
      {props.onViewModeChange || props.onOpenPreferences ? (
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
