// Animation frames for a page that is not on screen.
//
// pdf.js draws a page a slice per animation frame, and a hidden web view has no frames. The
// preview window is built hidden and shows itself once its first page is drawn, so that page
// would otherwise wait until the window shows at the latest, and only then start drawing.

/** The part of a window this needs; a test hands in its own. */
export interface FrameSource {
  requestAnimationFrame(callback: FrameRequestCallback): number;
  cancelAnimationFrame(id: number): void;
  readonly document: { readonly visibilityState: DocumentVisibilityState };
}

/**
 * From now on, a frame asked for while the page is hidden comes from the task queue: other
 * work (the host's answers, the page's own updates) still runs between two slices. A visible
 * page keeps the browser's frames.
 */
export function answerFramesWhileHidden(target: FrameSource): void {
  const frame = target.requestAnimationFrame.bind(target);
  const cancelFrame = target.cancelAnimationFrame.bind(target);
  const waiting = new Map<number, FrameRequestCallback>();
  // Negative ids never meet the browser's own, which count up from 1.
  let lastId = 0;
  const queue = new MessageChannel();
  queue.port1.onmessage = ({ data }: MessageEvent<number>) => {
    const callback = waiting.get(data);
    waiting.delete(data);
    callback?.(performance.now());
  };
  target.requestAnimationFrame = (callback) => {
    if (target.document.visibilityState !== "hidden") return frame(callback);
    lastId -= 1;
    waiting.set(lastId, callback);
    queue.port2.postMessage(lastId);
    return lastId;
  };
  target.cancelAnimationFrame = (id) => {
    if (id < 0) waiting.delete(id);
    else cancelFrame(id);
  };
}
