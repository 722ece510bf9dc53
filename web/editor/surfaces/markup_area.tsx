// The markup surface: the Markdown form in a plain text area over the layer that paints the find
// matches. Enter writes a blank line and Shift+Enter a hard break; paste is normalised to
// Markdown; the undo keys go to the editor's shared history.
import { useLayoutEffect, useRef, type MutableRefObject } from "react";
import { historyKey, insertOverSelection, markupEnterText } from "../editing/editing_keys";
import type { TextRange } from "./hybrid_text";
import { MarkupMatchBackdrop } from "./markup_surface";
import { normalizePasteWithHtml, type PasteMode } from "./paste";

export interface MarkupAreaProps {
  areaRef: MutableRefObject<HTMLTextAreaElement | null>;
  /** The text to show; the area's own typing is already in it. */
  text: string;
  matches: TextRange[];
  activeIndex: number;
  placeholder: string;
  pasteMode: PasteMode;
  /** Typing in the area. */
  onType(text: string): void;
  /** A change made by a key or a paste, written back into the area. */
  onChange(text: string): void;
  onLeave(text: string): void;
  onHistory(direction: "undo" | "redo"): void;
  onSelection(): void;
}

export function MarkupArea(props: MarkupAreaProps) {
  const { areaRef } = props;
  // What the text area holds as far as we know: its own typing, or the last text written into it.
  const areaText = useRef<{ area: HTMLTextAreaElement; text: string } | null>(null);

  // The text area is not controlled: React would compare and rewrite its whole value on every
  // render. A change made from outside is written into it once.
  useLayoutEffect(() => {
    const area = areaRef.current;
    if (!area) return;
    const shown = props.text;
    if (areaText.current?.area === area && areaText.current.text === shown) return;
    if (area.value !== shown) area.value = shown;
    areaText.current = { area, text: shown };
  });

  const insert = (area: HTMLTextAreaElement, text: string) => {
    const inserted = insertOverSelection(area.value, area.selectionStart, area.selectionEnd, text);
    props.onChange(inserted.text);
    requestAnimationFrame(() => area.setSelectionRange(inserted.caret, inserted.caret));
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLTextAreaElement>) => {
    const direction = historyKey(event);
    if (direction) {
      event.preventDefault();
      props.onHistory(direction);
      return;
    }
    const text = markupEnterText(event);
    if (text === null) return;
    event.preventDefault();
    insert(event.currentTarget, text);
  };

  const onPaste = (event: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const plain = event.clipboardData.getData("text/plain");
    if (!plain) return;
    event.preventDefault();
    insert(event.currentTarget, normalizePasteWithHtml(plain, event.clipboardData.getData("text/html"), props.pasteMode));
  };

  return (
    <div className="quorvel-writing-edges quorvel-writing-edges-markup relative h-full">
      <MarkupMatchBackdrop textareaRef={areaRef} text={props.text} matches={props.matches} activeIndex={props.activeIndex} />
      <textarea
        ref={areaRef}
        className="quorvel-markup-column quorvel-editor relative block h-full w-full resize-none bg-transparent outline-none"
        spellCheck
        placeholder={props.placeholder}
        onChange={(event) => {
          areaText.current = { area: event.target, text: event.target.value };
          props.onType(event.target.value);
        }}
        onBlur={(event) => props.onLeave(event.target.value)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onSelect={props.onSelection}
        onKeyUp={props.onSelection}
        onMouseUp={props.onSelection}
      />
    </div>
  );
}
