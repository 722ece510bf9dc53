import { useEffect, useState } from "react";
import { cn } from "./cn";

export interface ScrollEdges {
  top: boolean;
  bottom: boolean;
}

const noEdges: ScrollEdges = { top: false, bottom: false };

export function readScrollEdges(element: { scrollTop: number; scrollHeight: number; clientHeight: number }): ScrollEdges {
  return {
    top: element.scrollTop > 1,
    bottom: element.scrollHeight - element.clientHeight - element.scrollTop > 1,
  };
}

/**
 * Whether there is more to see above and below a scroller; the object changes only with them.
 * Takes the element itself (kept in state through a callback ref), not a ref object: a scroller
 * inside a panel that opens later mounts after its owner, and a ref's change would go unseen.
 */
export function useScrollEdges(element: HTMLElement | null): ScrollEdges {
  const [edges, setEdges] = useState<ScrollEdges>(noEdges);
  useEffect(() => {
    if (!element) {
      setEdges(noEdges);
      return;
    }
    const update = () => {
      const next = readScrollEdges(element);
      setEdges((previous) => (previous.top === next.top && previous.bottom === next.bottom ? previous : next));
    };
    update();
    element.addEventListener("scroll", update, { passive: true });
    const observer = new ResizeObserver(update);
    observer.observe(element);
    for (const child of Array.from(element.children)) observer.observe(child);
    // Children come and go; watch the new ones too.
    const mutations = new MutationObserver(() => {
      for (const child of Array.from(element.children)) observer.observe(child);
      update();
    });
    mutations.observe(element, { childList: true });
    return () => {
      element.removeEventListener("scroll", update);
      observer.disconnect();
      mutations.disconnect();
    };
  }, [element]);
  return edges;
}

export function ScrollEdgeFade({ edge, visible, className }: { edge: "top" | "bottom"; visible: boolean; className?: string }) {
  return (
    <div
      aria-hidden
      className={cn(
        "pointer-events-none sticky z-10 h-10 shrink-0 from-paper to-transparent transition-opacity duration-150",
        edge === "top" ? "top-0 -mb-10 bg-gradient-to-b" : "bottom-0 -mt-10 bg-gradient-to-t",
        visible ? "opacity-100" : "opacity-0",
        className,
      )}
    />
  );
}
