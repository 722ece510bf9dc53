// The frame and rows shared by the editor's two right-click menus: a 224 px panel at the pointer,
// kept inside the visible viewport, closed by a click elsewhere, Escape or a resize. Rows keep the
// focus where it is, so the editor's selection is still there when an item runs.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { LucideIcon } from "lucide-react";
import { cn } from "@/shell/ui";
import { computePopoverPosition, menuMaxHeight, menuWidth, visibleViewport, type Point, type PopoverLayout } from "./popover_position";

export function usePopoverPosition({ x, y }: Point) {
  const element = useRef<HTMLDivElement | null>(null);
  const [layout, setLayout] = useState<PopoverLayout>(() => computePopoverPosition({ x, y }, visibleViewport()));
  useLayoutEffect(() => {
    const place = () => {
      const box = element.current?.getBoundingClientRect();
      setLayout(computePopoverPosition({ x, y }, visibleViewport(), box ? { width: box.width, height: box.height } : null));
    };
    place();
    const frame = requestAnimationFrame(place);
    const visual = window.visualViewport;
    window.addEventListener("resize", place);
    visual?.addEventListener("resize", place);
    visual?.addEventListener("scroll", place);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", place);
      visual?.removeEventListener("resize", place);
      visual?.removeEventListener("scroll", place);
    };
  }, [x, y]);
  return { element, layout };
}

export interface ContextMenuFrameProps {
  position: Point;
  label: string;
  onClose(): void;
  children: ReactNode;
}

export function ContextMenuFrame({ position, label, onClose, children }: ContextMenuFrameProps) {
  const { element, layout } = usePopoverPosition(position);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const outside = (event: MouseEvent) => {
      if (!element.current?.contains(event.target as Node)) close.current();
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === "Escape") close.current();
    };
    const resize = () => close.current();
    // The press that opened the menu is over; only later ones close it.
    window.addEventListener("mousedown", outside, true);
    window.addEventListener("keydown", key, true);
    window.addEventListener("resize", resize);
    return () => {
      window.removeEventListener("mousedown", outside, true);
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("resize", resize);
    };
  }, [element]);
  return createPortal(
    <div
      ref={element}
      role="menu"
      aria-label={label}
      data-editor-context-menu=""
      className="fixed z-50 overflow-y-auto rounded-lg border border-border bg-popover py-1 text-popover-foreground shadow-lg"
      style={{ left: layout.x, top: layout.y, width: menuWidth, maxHeight: Math.min(menuMaxHeight, layout.maxHeight) }}
      onMouseDown={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface ContextMenuItemProps {
  label: string;
  icon?: LucideIcon;
  active?: boolean;
  disabled?: boolean;
  /** A disabled row with a title only looks disabled, so its tooltip can still say why. */
  title?: string;
  onClick(): void;
}

export function ContextMenuItem({ label, icon: Icon, active, disabled, title, onClick }: ContextMenuItemProps) {
  const inert = disabled && !title;
  return (
    <button
      type="button"
      role="menuitem"
      title={title}
      aria-disabled={disabled || undefined}
      disabled={inert}
      data-active={active ? "" : undefined}
      className={cn(
        "flex h-8 w-full items-center gap-2 px-3 text-left text-sm hover:bg-muted",
        active && "bg-teal-600/10 text-teal-800 dark:text-teal-200",
        disabled && "opacity-40",
        inert && "pointer-events-none",
      )}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => {
        if (!disabled) onClick();
      }}
    >
      <span className="flex size-4 shrink-0 items-center justify-center">{Icon ? <Icon aria-hidden className="size-4" /> : null}</span>
      <span className="truncate">{label}</span>
    </button>
  );
}

export function MenuSeparator() {
  return <div role="separator" className="my-1 h-px bg-border" />;
}
