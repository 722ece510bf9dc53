// The narrow layout's formatting bar over the formatted surface: on a phone-sized window the
// right-click menu is out of reach, so headings, marks, blocks and the history get buttons of
// their own along the top of the page. Pressing one keeps the focus (and the keyboard) in the text.
import type { Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { Bold, Highlighter, Italic, List, ListOrdered, Pilcrow, Quote, Redo2, Strikethrough, Undo2, type LucideIcon } from "lucide-react";
import { useLingui } from "@lingui/react/macro";
import { cn } from "@/shell/ui";

export interface EditorToolbarProps {
  editor: Editor;
  onUndo(): void;
  onRedo(): void;
  canUndo: boolean;
  canRedo: boolean;
}

type ToolButton = { label: string; text?: string; icon?: LucideIcon; active?: boolean; disabled?: boolean; run(): void };

export function EditorToolbar({ editor, onUndo, onRedo, canUndo, canRedo }: EditorToolbarProps) {
  const { t } = useLingui();
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      heading: ([1, 2, 3] as const).find((level) => current.isActive("heading", { level })) ?? 0,
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      strike: current.isActive("strike"),
      highlight: current.isActive("highlight"),
      blockquote: current.isActive("blockquote"),
      bulletList: current.isActive("bulletList"),
      orderedList: current.isActive("orderedList"),
    }),
  });
  const chain = () => editor.chain().focus();
  const groups: ToolButton[][] = [
    [
      { label: t`Paragraph`, icon: Pilcrow, active: state.heading === 0, run: () => chain().setParagraph().run() },
      ...([1, 2, 3] as const).map((level) => ({
        label: [t`Heading 1`, t`Heading 2`, t`Heading 3`][level - 1],
        text: `H${level}`,
        active: state.heading === level,
        run: () => chain().toggleHeading({ level }).run(),
      })),
    ],
    [
      { label: t`Bold`, icon: Bold, active: state.bold, run: () => chain().toggleBold().run() },
      { label: t`Italic`, icon: Italic, active: state.italic, run: () => chain().toggleItalic().run() },
      { label: t`Strikethrough`, icon: Strikethrough, active: state.strike, run: () => chain().toggleStrike().run() },
      { label: t`Highlight`, icon: Highlighter, active: state.highlight, run: () => chain().toggleHighlight().run() },
    ],
    [
      { label: t`Blockquote`, icon: Quote, active: state.blockquote, run: () => chain().toggleBlockquote().run() },
      { label: t`Bullet list`, icon: List, active: state.bulletList, run: () => chain().toggleBulletList().run() },
      { label: t`Numbered list`, icon: ListOrdered, active: state.orderedList, run: () => chain().toggleOrderedList().run() },
    ],
    [
      { label: t`Undo`, icon: Undo2, disabled: !canUndo, run: onUndo },
      { label: t`Redo`, icon: Redo2, disabled: !canRedo, run: onRedo },
    ],
  ];
  return (
    <div
      role="toolbar"
      aria-label={t`Formatting`}
      className="fixed inset-x-0 top-0 z-40 flex items-center gap-1 overflow-x-auto border-b border-border bg-background px-2 py-1"
    >
      {groups.map((group, index) => (
        <div key={index} className="flex shrink-0 items-center gap-1">
          {index > 0 ? <div aria-hidden className="mx-1 h-6 w-px bg-border" /> : null}
          {group.map(({ label, text, icon: Icon, active, disabled, run }) => (
            <button
              key={label}
              type="button"
              aria-label={label}
              title={label}
              aria-pressed={active}
              disabled={disabled}
              className={cn(
                "flex size-9 shrink-0 items-center justify-center rounded-md text-sm font-semibold disabled:opacity-40",
                active && "bg-teal-600/10 text-teal-800 dark:text-teal-200",
              )}
              onMouseDown={(event) => event.preventDefault()}
              onClick={run}
            >
              {Icon ? <Icon aria-hidden className="size-4" /> : text}
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}
