import * as DialogPrimitive from "@radix-ui/react-dialog";
import { XIcon } from "lucide-react";
import type { ComponentProps } from "react";
import { useLingui } from "@lingui/react/macro";
import { cn } from "./cn";

export const overlayClasses =
  "fixed inset-0 z-50 bg-background/60 backdrop-blur-[2px] data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=closed]:animate-out data-[state=closed]:fade-out-0";

export function Modal(props: ComponentProps<typeof DialogPrimitive.Root>) {
  return <DialogPrimitive.Root data-slot="modal" {...props} />;
}

export function ModalClose(props: ComponentProps<typeof DialogPrimitive.Close>) {
  return <DialogPrimitive.Close data-slot="modal-close" {...props} />;
}

export function ModalPortal(props: ComponentProps<typeof DialogPrimitive.Portal>) {
  return <DialogPrimitive.Portal data-slot="modal-portal" {...props} />;
}

export function ModalOverlay({ className, ...props }: ComponentProps<typeof DialogPrimitive.Overlay>) {
  return <DialogPrimitive.Overlay data-slot="modal-overlay" className={cn(overlayClasses, className)} {...props} />;
}

export interface ModalContentProps extends ComponentProps<typeof DialogPrimitive.Content> {
  showCloseButton?: boolean;
  closeLabel?: string;
}

export function ModalContent({ className, children, showCloseButton = true, closeLabel, ...props }: ModalContentProps) {
  const { t } = useLingui();
  const label = closeLabel ?? t`Close`;
  return (
    <ModalPortal>
      <ModalOverlay />
      <DialogPrimitive.Content
        data-slot="modal-content"
        className={cn(
          "fixed top-1/2 left-1/2 z-50 flex max-h-[85vh] w-[calc(100%-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-xl border bg-popover text-popover-foreground shadow-2xl outline-none duration-200 data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95 data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=closed]:zoom-out-95",
          className,
        )}
        {...props}
      >
        {children}
        {showCloseButton && (
          <DialogPrimitive.Close
            data-slot="modal-close"
            aria-label={label}
            className="absolute top-3 right-3 inline-flex size-7 items-center justify-center rounded-md text-muted-foreground transition-colors outline-none hover:bg-black/[.04] hover:text-foreground focus-visible:ring-2 focus-visible:ring-ring/50 dark:hover:bg-white/[.05]"
          >
            <XIcon className="size-4" />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </ModalPortal>
  );
}

export function ModalHeader({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="modal-header" className={cn("flex flex-col gap-1 border-b px-5 py-4 pr-12", className)} {...props} />;
}

export function ModalBody({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="modal-body" className={cn("min-h-0 flex-1 overflow-y-auto px-5 pt-4 pb-8", className)} {...props} />;
}

export function ModalFooter({ className, ...props }: ComponentProps<"div">) {
  return <div data-slot="modal-footer" className={cn("flex items-center justify-end gap-2 border-t px-5 py-3", className)} {...props} />;
}

export function ModalTitle({ className, ...props }: ComponentProps<typeof DialogPrimitive.Title>) {
  return <DialogPrimitive.Title data-slot="modal-title" className={cn("font-heading text-base font-medium", className)} {...props} />;
}

export function ModalDescription({ className, ...props }: ComponentProps<typeof DialogPrimitive.Description>) {
  return (
    <DialogPrimitive.Description data-slot="modal-description" className={cn("text-sm text-muted-foreground", className)} {...props} />
  );
}
