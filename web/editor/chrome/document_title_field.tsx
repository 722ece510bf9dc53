// The open document's title in the editor's header, edited in place.
import { PencilIcon } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useLingui } from "@lingui/react/macro";
import { cn } from "@/shell/ui";

export interface DocumentTitleFieldProps {
  title: string;
  /** Runs when the field is left, with the text as typed. */
  onCommit(text: string): void | Promise<void>;
}

export function DocumentTitleField({ title, onCommit }: DocumentTitleFieldProps) {
  const { t } = useLingui();
  const [text, setText] = useState(title);
  const [focused, setFocused] = useState(false);
  const focusedRef = useRef(false);
  const latestTitle = useRef(title);
  latestTitle.current = title;

  // A title that changes elsewhere never overwrites what the user is typing.
  useEffect(() => {
    if (!focusedRef.current) setText(title);
  }, [title]);

  const leave = () => {
    focusedRef.current = false;
    setFocused(false);
    // Until the rename is through the typed text stays; then the field shows the title the
    // document really has, which is the old one when the rename failed.
    void Promise.resolve(onCommit(text))
      .catch(() => undefined)
      .finally(() => {
        if (!focusedRef.current) setText(latestTitle.current);
      });
  };

  return (
    <div className="flex min-w-0 items-center gap-1.5">
      <span className="relative inline-grid min-w-0 max-w-full text-[18px] font-bold leading-7">
        {/* The invisible copy gives the input the width of its text. */}
        <span aria-hidden className="invisible col-start-1 row-start-1 overflow-hidden whitespace-pre px-0.5">
          {text || t`Untitled`}
        </span>
        <input
          aria-label={t`Document title`}
          className="col-start-1 row-start-1 w-full min-w-0 rounded-sm bg-transparent px-0.5 font-bold outline-none focus-visible:ring-1 focus-visible:ring-ring"
          value={text}
          spellCheck={false}
          onChange={(event) => setText(event.target.value)}
          onFocus={() => {
            focusedRef.current = true;
            setFocused(true);
          }}
          onBlur={leave}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            event.currentTarget.blur();
          }}
        />
      </span>
      <PencilIcon
        aria-hidden
        className={cn("size-3.5 shrink-0 text-muted-foreground transition-opacity", focused ? "opacity-0" : "opacity-70")}
      />
    </div>
  );
}
