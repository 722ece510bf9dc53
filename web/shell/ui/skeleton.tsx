import type { ComponentProps } from "react";
import { cn } from "./cn";

export function Skeleton({ className, shimmer = false, ...props }: ComponentProps<"div"> & { shimmer?: boolean }) {
  return (
    <div
      data-slot="skeleton"
      className={cn("rounded-md", shimmer ? "quorvel-skeleton-shimmer bg-foreground/10" : "animate-pulse bg-foreground/20", className)}
      {...props}
    />
  );
}
