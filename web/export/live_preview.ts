// Keeps an open preview window current: after the first Generate, the PDF is composed again
// shortly after a setting changes, after a document is saved and when the stylesheet file
// changes on disk. One composition runs at a time; what changes meanwhile gives one more.
import { useEffect, useRef, useState } from "react";
import { useSaveStatusStore, type SaveStatus } from "@/editor/saving/save_status";
import { invoke } from "@/shell/bridge";
import { onPreviewClosed, sendPreviewStatus, updatePreviewWindow, type PreviewStatusMessage } from "./preview/preview_window";

/** A setting's change is composed once the writer has stopped clicking for this long. */
export const SETTINGS_SETTLE_MS = 350;
/** A save is composed once the writing has paused for this long; each save restarts the wait. */
export const SAVE_SETTLE_MS = 2500;
/** How often the stylesheet file is read back while the preview is live. */
export const STYLESHEET_POLL_MS = 1000;

export interface Composition {
  blob: Blob;
  css: string | null;
}

export interface LivePreviewDeps {
  compose(): Promise<Composition>;
  readStylesheet(name: string): Promise<string>;
  updateWindow(blob: Blob): Promise<boolean>;
  sendStatus(message: PreviewStatusMessage): void;
  onLiveChange(live: boolean): void;
}

export class LivePreview {
  private live = false;
  private baseline = "";
  private lastCss: string | null = null;
  private running = false;
  private pending = false;
  private settingsTimer: ReturnType<typeof setTimeout> | undefined;
  private saveTimer: ReturnType<typeof setTimeout> | undefined;
  private pollTimer: ReturnType<typeof setInterval> | undefined;
  private stylesheet: string | null = null;

  constructor(private readonly deps: LivePreviewDeps) {}

  get isLive(): boolean {
    return this.live;
  }

  begin(settingsKey: string, css: string | null): void {
    this.baseline = settingsKey;
    this.lastCss = css;
    this.setLive(true);
  }

  /** The preview window is gone: nothing more is composed until the next Generate. */
  stop(): void {
    this.setLive(false);
  }

  settingsChanged(settingsKey: string): void {
    if (!this.live || settingsKey === this.baseline) return;
    this.baseline = settingsKey;
    clearTimeout(this.settingsTimer);
    this.settingsTimer = setTimeout(() => void this.recompose(), SETTINGS_SETTLE_MS);
  }

  saveReported(save: Pick<SaveStatus, "status" | "scope">): void {
    // A settings save is this very dialog's choices reaching the account: nothing to print.
    if (!this.live || save.status !== "saved" || save.scope === "settings") return;
    clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => void this.recompose(), SAVE_SETTLE_MS);
  }

  /** The stylesheet file to watch, or null for none. */
  watchStylesheet(name: string | null): void {
    this.stylesheet = name;
    this.restartPolling();
  }

  dispose(): void {
    this.stop();
  }

  private setLive(live: boolean): void {
    if (this.live === live) return;
    this.live = live;
    if (!live) {
      clearTimeout(this.settingsTimer);
      clearTimeout(this.saveTimer);
    }
    this.restartPolling();
    this.deps.onLiveChange(live);
  }

  private restartPolling(): void {
    clearInterval(this.pollTimer);
    this.pollTimer = undefined;
    if (!this.live || this.stylesheet === null) return;
    this.pollTimer = setInterval(() => void this.pollStylesheet(), STYLESHEET_POLL_MS);
  }

  private async pollStylesheet(): Promise<void> {
    const name = this.stylesheet;
    if (this.running || name === null) return;
    let text: string;
    try {
      text = await this.deps.readStylesheet(name);
    } catch {
      return; // A file being saved or moved is read again at the next tick.
    }
    if (!this.live || text === this.lastCss) return;
    this.lastCss = text;
    await this.recompose();
  }

  private async recompose(): Promise<void> {
    if (!this.live) return;
    if (this.running) {
      this.pending = true;
      return;
    }
    this.running = true;
    this.deps.sendStatus({ state: "working" });
    try {
      const composition = await this.deps.compose();
      this.lastCss = composition.css;
      if (!(await this.deps.updateWindow(composition.blob))) this.stop();
    } catch (error) {
      const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
      this.deps.sendStatus({ state: "failed", message: message || "The preview could not be updated." });
    } finally {
      this.running = false;
    }
    if (this.pending) {
      this.pending = false;
      await this.recompose();
    }
  }
}

/** The live preview of the PDF dialog: `begin` after a Generate has opened or updated the window. */
export function useLivePreview({
  compose,
  settingsKey,
  stylesheet,
}: {
  compose: () => Promise<Composition>;
  settingsKey: string;
  stylesheet: string | null;
}): { live: boolean; begin(css: string | null): void } {
  const [live, setLive] = useState(false);
  const composeRef = useRef(compose);
  composeRef.current = compose;
  const keyRef = useRef(settingsKey);
  keyRef.current = settingsKey;
  const controller = useRef<LivePreview | null>(null);
  controller.current ??= new LivePreview({
    compose: () => composeRef.current(),
    readStylesheet: readStylesheetText,
    updateWindow: (blob) => updatePreviewWindow(blob, { focus: false }),
    sendStatus: (message) => void sendPreviewStatus(message),
    onLiveChange: setLive,
  });
  const preview = controller.current;

  useEffect(() => () => preview.dispose(), [preview]);
  useEffect(() => onPreviewClosed(() => preview.stop()), [preview]);
  useEffect(() => preview.settingsChanged(settingsKey), [preview, settingsKey]);
  useEffect(() => preview.watchStylesheet(stylesheet), [preview, stylesheet]);
  useEffect(
    () =>
      useSaveStatusStore.subscribe((state, previous) => {
        if (state.updatedAt !== previous.updatedAt) preview.saveReported(state);
      }),
    [preview],
  );

  return { live, begin: (css) => preview.begin(keyRef.current, css) };
}

/**
 * Reads a stylesheet of the writer's stylesheet folder. The folder's commands come with the
 * stylesheet chooser; until the host answers them, a read fails and nothing is recomposed.
 */
function readStylesheetText(name: string): Promise<string> {
  return invoke<string>("read_stylesheet", { name });
}
