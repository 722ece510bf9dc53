// The desktop's font chooser, opened from a preferences row. The host reports each family
// the user picks as the event "font-panel-picked", to every window.
import { hostBridge, invoke } from "@/shell/bridge";

/** Opens the chooser preset to `family`; `onPick` hears each pick until the answer is called. */
export function openFontPanel(family: string, onPick: (family: string) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | undefined;
  const warn = (error: unknown) => console.warn("Could not open the Fonts panel", error);
  try {
    const bridge = hostBridge();
    if (!bridge) throw new Error("there is no desktop host");
    const stop = bridge.listen("font-panel-picked", (payload) => {
      if (typeof payload === "string") onPick(payload);
    });
    if (stopped) stop();
    else unlisten = stop;
    invoke("open_font_panel", { family }).catch(warn);
  } catch (error) {
    warn(error);
  }
  return () => {
    stopped = true;
    unlisten?.();
    unlisten = undefined;
  };
}
