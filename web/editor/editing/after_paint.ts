// Work that nothing in the first frame needs waits until that frame is drawn: on a long
// manuscript every millisecond before the first frame is a millisecond the writer waits to see
// the text.

/** Waits for a task of its own, queued behind the tasks already waiting. */
function afterQueued(run: () => void): () => void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
  return () => channel.port1.close();
}

/**
 * Runs `run` once the next frame has been drawn (a message posted from the frame's callback is
 * taken after the engine renders that frame) and the tasks queued by then have run: what else
 * waited for that frame goes first. Answers a cancel.
 */
export function afterNextPaint(run: () => void): () => void {
  let cancel = () => undefined as void;
  const frame = requestAnimationFrame(() => {
    cancel = afterQueued(() => {
      cancel = afterQueued(run);
    });
  });
  return () => {
    cancelAnimationFrame(frame);
    cancel();
  };
}
