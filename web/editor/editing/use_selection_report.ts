// Reporting the selected text to the workspace (the assistant reads it): on the formatted surface
// once per animation frame after a selection change, key or pointer release; on the markup text
// area on select, key and mouse release. The hybrid editor reports its own.
import { useRef } from "react";
import type { SurfaceHandles } from "./surface_handles";

export function useSelectionReport(handles: SurfaceHandles, report: (text: string) => void) {
  const frame = useRef<number | null>(null);
  const reportRich = () => {
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const instance = handles.editor.current;
      if (!instance || handles.surface.current !== "formatted") return;
      const { from, to } = instance.state.selection;
      let text = instance.state.doc.textBetween(from, to, "\n\n").trim();
      if (!text) {
        const page = window.getSelection();
        if (page && page.rangeCount > 0 && instance.view.dom.contains(page.getRangeAt(0).commonAncestorContainer)) {
          text = page.toString().trim();
        }
      }
      report(text);
    });
  };
  const reportMarkup = () => {
    const area = handles.markupArea.current;
    if (!area) return;
    // Reading the value copies the whole text; a caret selects nothing.
    const { selectionStart, selectionEnd } = area;
    report(selectionStart === selectionEnd ? "" : area.value.slice(selectionStart, selectionEnd).trim());
  };
  // A cancelled frame must not stay recorded as pending, or no report would ever be made again.
  const cancel = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
  };
  return { report, reportRich, reportMarkup, cancel };
}
