// The shared undo history in the page: Undo and Redo's flags for the toolbar, the state each
// surface is captured as, and the text controls' own undo (the Edit menu, a context menu), which
// would otherwise run under ours.
import { useEffect, useRef, useState, type RefObject } from "react";
import { SharedHistory } from "./shared_history";
import { formattedSnapshot, type EditorSnapshot } from "./snapshot_history";
import type { SurfaceHandles } from "./surface_handles";

export function useSharedHistory(handles: SurfaceHandles) {
  const [canUndo, setCanUndo] = useState(false);
  const [canRedo, setCanRedo] = useState(false);
  // Applying an entry needs the surfaces' helpers, which are made after the history.
  const apply = useRef<(snapshot: EditorSnapshot) => void>(() => undefined);
  const history = useRef<SharedHistory | null>(null);
  history.current ??= new SharedHistory({
    capture: () => {
      if (handles.surface.current !== "formatted") return { surface: "markdown", markdownText: handles.markdown.current };
      const editor = handles.editor.current;
      return editor ? formattedSnapshot(editor.state.doc) : null;
    },
    apply: (snapshot) => apply.current(snapshot),
    flagsChanged: (undo, redo) => {
      setCanUndo(undo);
      setCanRedo(redo);
    },
  });
  return { history: history.current, canUndo, canRedo, apply };
}

/** Sends the text controls' own history steps inside `element` to the shared history. */
export function useHistoryInputs(element: RefObject<HTMLElement | null>, history: SharedHistory): void {
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const onBeforeInput = (event: InputEvent) => {
      if (event.inputType !== "historyUndo" && event.inputType !== "historyRedo") return;
      event.preventDefault();
      history.run(event.inputType === "historyUndo" ? "undo" : "redo");
    };
    target.addEventListener("beforeinput", onBeforeInput, true);
    return () => target.removeEventListener("beforeinput", onBeforeInput, true);
  }, [element, history]);
}
