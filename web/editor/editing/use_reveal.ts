// Taking the workspace's reveal requests for the open document: a query becomes the reveal search
// that find shows; an excerpt is selected on the current surface once its text is there.
import { useEffect, useRef } from "react";
import type { Id } from "@/api/model";
import { locateExcerpt } from "../document/passages";
import { domRangeOfText, scrollClientTopToMiddle } from "../surfaces/editor_find";
import type { RevealSearch } from "./find";
import { ExcerptReveal, planReveal, type RevealRequest } from "./reveal";
import type { SurfaceHandles } from "./surface_handles";

/** Selects the excerpt on the current surface and scrolls it into view; false when it is not there. */
function selectExcerpt(handles: SurfaceHandles, excerpt: string): boolean {
  const mode = handles.surface.current;
  if (mode === "markup") {
    const area = handles.markupArea.current;
    const found = area ? locateExcerpt(area.value, excerpt) : null;
    if (!area || !found) return false;
    area.focus();
    area.setSelectionRange(found.start, found.end);
    area.scrollToOffset(found.start);
    return true;
  }
  if (mode === "hybrid") {
    const hybrid = handles.hybrid.current;
    const found = hybrid ? locateExcerpt(hybrid.getValue(), excerpt) : null;
    if (!hybrid || !found) return false;
    hybrid.select(found.start, found.end);
    return true;
  }
  const element = handles.editor.current?.view.dom;
  const found = element ? locateExcerpt(element.textContent ?? "", excerpt) : null;
  const range = element && found ? domRangeOfText(element, found.start, found.end) : null;
  if (!element || !range) return false;
  element.focus();
  const selection = window.getSelection();
  selection?.removeAllRanges();
  selection?.addRange(range);
  scrollClientTopToMiddle(element, range.getBoundingClientRect().top, true);
  return true;
}

export function useReveal(
  request: RevealRequest | null | undefined,
  documentId: Id,
  handles: SurfaceHandles,
  showRevealSearch: (search: RevealSearch) => void,
): void {
  const reveal = useRef<ExcerptReveal | null>(null);
  reveal.current ??= new ExcerptReveal({
    requestFrame: (run) => requestAnimationFrame(run),
    cancelFrame: (frame) => cancelAnimationFrame(frame),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (timer) => clearTimeout(timer),
    select: (excerpt) => selectExcerpt(handles, excerpt),
    clearSelection: () => window.getSelection()?.removeAllRanges(),
  });

  useEffect(() => {
    const plan = planReveal(request, documentId);
    if (!plan || !request) return;
    if (plan.kind === "search") {
      showRevealSearch(plan.search);
      request.onComplete?.(true);
      return;
    }
    const excerpts = reveal.current!;
    excerpts.start(plan.excerpt, plan.hold, request.onComplete);
    return () => excerpts.stop();
    // A request is taken once, by its key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [request?.key, documentId]);

  // Another document, or the end of the editor: a selection it made is left to the page.
  useEffect(() => () => reveal.current?.cancelClearing(), [documentId]);
}
