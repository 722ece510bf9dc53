// Narrow layout: while the page is narrow, the workspace learns when the on-screen keyboard is up
// over the editor, so it can give the text the whole screen.
import { useEffect, type RefObject } from "react";

const NARROW_MAX_PX = 767;
const KEYBOARD_MIN_PX = 80;

/** Reports through `report` (read when called) whether an editor inside `surfaceElement` has the keyboard. */
export function useNarrowLayoutFocus(surfaceElement: RefObject<HTMLElement | null>, report: (flag: boolean) => void): void {
  useEffect(() => {
    const narrow = () => window.innerWidth <= NARROW_MAX_PX;
    const editorFocused = () => {
      const active = document.activeElement;
      const surface = surfaceElement.current;
      return (
        !!active &&
        !!surface &&
        surface.contains(active) &&
        (active instanceof HTMLTextAreaElement || (active as HTMLElement).isContentEditable)
      );
    };
    let frame: number | null = null;
    const onFocusIn = () => {
      if (narrow() && editorFocused()) report(true);
    };
    const onFocusOut = () => {
      if (!narrow()) return;
      if (frame !== null) cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = null;
        if (!editorFocused()) report(false);
      });
    };
    const onResize = () => {
      const viewport = window.visualViewport;
      const keyboardUp = !!viewport && window.innerHeight - viewport.height > KEYBOARD_MIN_PX;
      report(narrow() && editorFocused() && keyboardUp);
    };
    const surface = surfaceElement.current;
    surface?.addEventListener("focusin", onFocusIn);
    surface?.addEventListener("focusout", onFocusOut);
    window.addEventListener("resize", onResize);
    window.visualViewport?.addEventListener("resize", onResize);
    return () => {
      surface?.removeEventListener("focusin", onFocusIn);
      surface?.removeEventListener("focusout", onFocusOut);
      window.removeEventListener("resize", onResize);
      window.visualViewport?.removeEventListener("resize", onResize);
      if (frame !== null) cancelAnimationFrame(frame);
      report(false);
    };
    // Mounted once: `report` reads the latest props itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
