// Inspector fields: a label column and right-aligned controls on a quiet surface.
import { ChevronDownIcon } from "lucide-react";
import type { ComponentProps, ElementType, ReactNode } from "react";
import { cn } from "./cn";

export const fieldSurfaceClasses =
  "rounded-md transition-colors hover:bg-black/[.03] dark:hover:bg-white/[.04] focus-within:bg-white focus-within:ring-1 focus-within:ring-teal-600/40 dark:focus-within:bg-white/[.07]";

export interface FieldRowProps {
  as?: ElementType;
  label: ReactNode;
  hint?: ReactNode;
  wideLabel?: boolean;
  plain?: boolean;
  className?: string;
  children?: ReactNode;
}

export function FieldRow({ as: Component = "label", label, hint, wideLabel = false, plain = false, className, children }: FieldRowProps) {
  return (
    <Component className={cn("flex items-center gap-3 px-2 py-1.5", !plain && fieldSurfaceClasses, className)}>
      <span className={cn("flex flex-col", wideLabel ? "min-w-0 flex-1" : "w-[38%] shrink-0")}>
        <span className="text-[13px] text-muted-foreground">{label}</span>
        {hint && <span className="text-[11px] text-muted-foreground/80">{hint}</span>}
      </span>
      <span className={cn("flex min-w-0 items-center justify-end gap-2", !wideLabel && "flex-1")}>{children}</span>
    </Component>
  );
}

export function StackedField({ label, className, children }: { label: ReactNode; className?: string; children?: ReactNode }) {
  return (
    <label className={cn("flex flex-col gap-1 px-2 py-1.5", fieldSurfaceClasses, className)}>
      <span className="text-[11px] tracking-wide text-muted-foreground uppercase">{label}</span>
      {children}
    </label>
  );
}

const bareField = "w-full min-w-0 border-0 bg-transparent text-[13px] text-foreground outline-none placeholder:text-muted-foreground";

export function FieldInput({ className, ...props }: ComponentProps<"input">) {
  return <input className={cn(bareField, className)} {...props} />;
}

export function FieldTextarea({ className, ...props }: ComponentProps<"textarea">) {
  return <textarea className={cn(bareField, "resize-none", className)} {...props} />;
}

export function FieldSelect({ className, children, ...props }: ComponentProps<"select">) {
  return (
    <span className="relative flex min-w-0 items-center">
      <select className={cn(bareField, "cursor-pointer appearance-none pr-5 text-end", className)} {...props}>
        {children}
      </select>
      <ChevronDownIcon aria-hidden className="pointer-events-none absolute right-0 size-3.5 text-muted-foreground" />
    </span>
  );
}

const fieldButtonTones = {
  default: "text-muted-foreground hover:text-foreground",
  primary: "text-teal-600 hover:text-teal-700 dark:text-teal-400",
  destructive: "text-destructive hover:text-destructive/80",
} as const;

export function FieldButton({
  className,
  tone = "default",
  ...props
}: ComponentProps<"button"> & { tone?: keyof typeof fieldButtonTones }) {
  return (
    <button
      type="button"
      className={cn("text-[12px] font-medium transition-colors disabled:opacity-50", fieldButtonTones[tone], className)}
      {...props}
    />
  );
}
