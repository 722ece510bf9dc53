// The page's one way into the desktop host. The host puts its bridge object on the window
// before any page script runs, so `isDesktopApp` never changes while the page lives.

/** The object the host's bridge script defines on the window. */
export interface HostBridge {
  /** Resolves with the JSON answer, or an ArrayBuffer for raw bytes; rejects with a string. */
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  /** Subscribes to a host event sent to this window; answers the unsubscribe function. */
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** The label of the window holding this page ("main", "pdf-preview", "pdf-printer"). */
  readonly label: string;
  /**
   * The hosted service's origin for this run: the host's run configuration
   * (QUORVEL_SERVICE_ORIGIN), else its build configuration.
   */
  readonly serviceOrigin: string;
}

export interface InvokeOptions {
  /** Aborting rejects the pending call with "Request cancelled" where the command supports it. */
  signal?: AbortSignal;
}

declare global {
  interface Window {
    __QUORVEL_HOST__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QUORVEL_HOST__;
}

export const isDesktopApp: boolean = hostBridge() !== undefined;

/** Calls a host command; rejects with the host's error text itself (a string). */
export function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options?: InvokeOptions,
): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(`${command}: there is no desktop host`);
  return bridge.invoke(command, args, options) as Promise<T>;
}
