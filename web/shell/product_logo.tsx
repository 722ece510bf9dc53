// Two small graphics several screens share: the product mark and the "scanned" marker.
import { productMarkBodyPath } from "./splash";
import { cn } from "./ui/cn";

export function ProductLogo({ className, decorative = false }: { className?: string; decorative?: boolean }) {
  return (
    <svg
      viewBox="0 0 260 260"
      fill="none"
      className={cn("shrink-0", className)}
      {...(decorative ? { "aria-hidden": true } : { role: "img", "aria-label": "Quorvel" })}
    >
      <path d={productMarkBodyPath} fill="currentColor" />
      <circle cx="129.5" cy="31.5" r="31.5" fill="currentColor" />
      <circle cx="53" cy="57" r="29" fill="currentColor" />
      <circle cx="207" cy="57" r="29" fill="currentColor" />
    </svg>
  );
}

export function ScanFreshIcon({ className, title }: { className?: string; title?: string }) {
  return (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      strokeLinecap="round"
      strokeLinejoin="round"
      className={cn("inline-flex size-3.5 shrink-0", className)}
      {...(title ? { role: "img" } : { "aria-hidden": true })}
    >
      {title && <title>{title}</title>}
      <path d="M15 4H7" />
      <path d="m18 16 3 3-3 3" />
      <path d="M3 4v13a2 2 0 0 0 2 2h16" />
      <path d="M7 14h7" />
      <path d="M7 9h12" />
    </svg>
  );
}
