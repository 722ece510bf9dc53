import { useLayoutEffect, useRef, type ComponentProps } from "react";
import { cn } from "./cn";

/** Tinted, borderless field with a teal focus ring and a red ring when invalid. */
export const inputClasses =
  "w-full min-w-0 rounded-md border-0 bg-black/[.04] px-2.5 py-1 text-sm text-foreground outline-none transition-[color,box-shadow] placeholder:text-muted-foreground selection:bg-teal-600/25 focus-visible:ring-1 focus-visible:ring-teal-600/50 disabled:cursor-not-allowed disabled:opacity-50 aria-invalid:ring-1 aria-invalid:ring-destructive/60 dark:bg-white/[.06]";

export function Input({ className, type = "text", ...props }: ComponentProps<"input">) {
  return <input data-slot="input" type={type} className={cn(inputClasses, "h-8", className)} {...props} />;
}

/** Grows with its content so the whole text stays visible. */
export function Textarea({ className, value, ref, onInput, ...props }: ComponentProps<"textarea">) {
  const own = useRef<HTMLTextAreaElement | null>(null);
  useLayoutEffect(() => {
    const element = own.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${element.scrollHeight}px`;
  }, [value]);
  return (
    <textarea
      data-slot="textarea"
      value={value}
      ref={(element) => {
        own.current = element;
        if (typeof ref === "function") ref(element);
        else if (ref) ref.current = element;
      }}
      className={cn(inputClasses, "min-h-16 resize-none py-2", className)}
      {...props}
      onInput={(event) => {
        const element = event.currentTarget;
        element.style.height = "auto";
        element.style.height = `${element.scrollHeight}px`;
        onInput?.(event);
      }}
    />
  );
}
