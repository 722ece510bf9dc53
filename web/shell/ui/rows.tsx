// Lists and settings rows shared by the sidebar, the desk and the settings dialogs.
import { Slot } from "@radix-ui/react-slot";
import { PlusIcon } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import { cn } from "./cn";

export function SectionLabel({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("text-[10.5px] font-medium tracking-[0.14em] text-muted-foreground uppercase", className)} {...props} />;
}

export function DividedList({ className, ...props }: ComponentProps<"div">) {
  return <div className={cn("flex flex-col divide-y divide-black/[.06] dark:divide-white/[.06]", className)} {...props} />;
}

interface ListRowOwnProps {
  leading?: ReactNode;
  title: ReactNode;
  meta?: ReactNode;
  actions?: ReactNode;
  wrapTitle?: boolean;
}

export type ListRowProps =
  | ({ as?: "div" } & ListRowOwnProps & Omit<ComponentProps<"div">, "title">)
  | ({ as: "button" } & ListRowOwnProps & Omit<ComponentProps<"button">, "title">);

export function ListRow({ as = "div", leading, title, meta, actions, wrapTitle = false, className, ...props }: ListRowProps) {
  const body = (
    <>
      {leading && <span className="mt-0.5 shrink-0 text-muted-foreground">{leading}</span>}
      <span className="flex min-w-0 flex-1 flex-col gap-0.5 text-left">
        <span className={cn("text-[13.5px] font-medium", wrapTitle ? "line-clamp-2" : "truncate")}>{title}</span>
        {meta && <span className="truncate text-[11.5px] text-muted-foreground">{meta}</span>}
      </span>
      {actions && (
        <span className="flex shrink-0 items-center gap-1 opacity-0 transition-opacity group-hover/row:opacity-100 group-focus-within/row:opacity-100 [@media(hover:none)]:opacity-100">
          {actions}
        </span>
      )}
    </>
  );
  const classes = cn("group/row flex w-full items-start gap-2.5 px-2 py-2", className);
  if (as === "button") {
    return (
      <button type="button" className={classes} {...(props as ComponentProps<"button">)}>
        {body}
      </button>
    );
  }
  return (
    <div className={classes} {...(props as ComponentProps<"div">)}>
      {body}
    </div>
  );
}

export function SettingsRow({ label, children, className, ...props }: { label: ReactNode } & ComponentProps<"div">) {
  return (
    <div className={cn("flex items-center justify-between gap-4 py-2", className)} {...props}>
      <span className="text-[13px] font-medium">{label}</span>
      <div className="flex items-center gap-2 text-[12px]">{children}</div>
    </div>
  );
}

export interface ExpandableSettingsRowProps {
  label: ReactNode;
  value?: ReactNode;
  leading?: ReactNode;
  open: boolean;
  onToggle: () => void;
  children?: ReactNode;
  className?: string;
}

export function ExpandableSettingsRow({ label, value, leading, open, onToggle, children, className }: ExpandableSettingsRowProps) {
  return (
    <div className={className}>
      <button type="button" aria-expanded={open} onClick={onToggle} className="flex w-full items-center gap-2.5 py-2 text-left">
        {leading && <span className="shrink-0 text-muted-foreground">{leading}</span>}
        <span className="flex-1 text-[13px] font-medium">{label}</span>
        {value !== undefined && <span className="text-[12px] text-muted-foreground">{value}</span>}
        <PlusIcon className={cn("size-4 shrink-0 text-muted-foreground transition-transform", open && "rotate-[225deg]")} />
      </button>
      {open && <div className="bg-sidebar px-3 py-2">{children}</div>}
    </div>
  );
}

export function TextAction({
  className,
  destructive = false,
  asChild = false,
  ...props
}: ComponentProps<"button"> & { destructive?: boolean; asChild?: boolean }) {
  const Component = asChild ? Slot : "button";
  return (
    <Component
      className={cn(
        "text-[11.5px] font-medium underline-offset-2 hover:underline",
        destructive ? "text-destructive" : "text-teal-600 dark:text-teal-400",
        className,
      )}
      {...(asChild ? {} : { type: "button" as const })}
      {...props}
    />
  );
}
