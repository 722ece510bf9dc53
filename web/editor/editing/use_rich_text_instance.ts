// The formatted surface's rich-text instance, one per document. Opened on the formatted surface it
// is made with the editor; opened on a text surface, nothing in the first frame needs it, and
// making it (its schema, its plugins, its page) would hold that frame back on a long manuscript:
// it is made once that frame is drawn, or at once when something needs it sooner (a switch, an
// undo, a split).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { Editor, type EditorOptions, type Extensions } from "@tiptap/core";
import { afterNextPaint } from "./after_paint";
import type { SurfaceHandles } from "./surface_handles";

type Made = { key: string | null; editor: Editor };

/**
 * The instance for `key` (null while it is not made yet). `eager`: made at once when the key is
 * new. The options and the extensions are read when the instance is made; its update and
 * selection handlers are always the latest ones.
 */
export function useRichTextInstance(
  key: string | null,
  eager: boolean,
  options: Partial<EditorOptions> & { makeExtensions(): Extensions },
  handles: SurfaceHandles,
) {
  const latest = useRef(options);
  latest.current = options;
  const keyRef = useRef(key);
  keyRef.current = key;
  const alive = useRef(true);

  const create = useCallback((): Editor => {
    const { makeExtensions, ...rest } = latest.current;
    return new Editor({
      ...rest,
      extensions: makeExtensions(),
      onUpdate: (props) => latest.current.onUpdate?.(props),
      onSelectionUpdate: (props) => latest.current.onSelectionUpdate?.(props),
    });
  }, []);
  // Made in an effect, never in a render: a render may be made twice (development) or set aside
  // (a transition), and an instance made there would be left behind or taken down while in use.
  // On the formatted surface the effect's new state is drawn in the same frame.
  const [made, setMade] = useState<Made | null>(null);
  const current = useRef<Made | null>(null);

  const ensure = useCallback((): Editor | null => {
    const existing = current.current;
    if (existing && existing.key === keyRef.current && !existing.editor.isDestroyed) return existing.editor;
    if (!alive.current) return null;
    const next = { key: keyRef.current, editor: create() };
    current.current = next;
    handles.editor.current = next.editor;
    setMade(next);
    return next.editor;
  }, [create, handles]);
  handles.ensureEditor = ensure;

  // Another document: the previous instance goes, and the new one is made as at the start.
  useLayoutEffect(() => {
    const existing = current.current;
    if (existing && existing.key !== key) {
      existing.editor.destroy();
      current.current = null;
      handles.editor.current = null;
      setMade(null);
    }
    if (current.current) return;
    if (eager) {
      ensure();
      return;
    }
    return afterNextPaint(() => void ensure());
    // Whether it is wanted at once is asked only when the key is new.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  // An unmount that is only React trying the effects again (development) keeps the instance.
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      setTimeout(() => {
        if (alive.current) return;
        current.current?.editor.destroy();
        current.current = null;
      }, 0);
    };
  }, []);

  return made && made.key === key ? made.editor : null;
}
