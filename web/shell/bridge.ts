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
  /**
   * The operating system the host runs on ("macos", "linux", ...). Only macOS draws the window
   * buttons over the page (overlay title bar), so the page pads its corner only there. A host
   * that does not report it counts as not macOS.
   */
  readonly platform?: string;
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
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) return Promise.reject(`${command}: there is no desktop host`);
  return bridge.invoke(command, args, options) as Promise<T>;
}

/** True when the host draws its window buttons over the page (macOS overlay title bar). */
export function hostDrawsOverlayTitleBar(): boolean {
  return hostBridge()?.platform === "macos";
}

export function isHttpUrl(url: URL | string): boolean {
  try {
    const { protocol } = typeof url === "string" ? new URL(url) : url;
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

/** The text of a rejection: an error's message, else its string form (host errors are strings). */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export type NativeLog = typeof import("./native_log");

let nativeLogChunk: Promise<NativeLog> | undefined;

/** The log plugin's page binding, loaded as its own chunk the first time anything needs it. */
export function loadNativeLog(): Promise<NativeLog> {
  nativeLogChunk ??= import("./native_log");
  return nativeLogChunk;
}

/** Opens a URL with the system's default application. Never throws; failures are logged. */
export async function openExternal(url: string): Promise<void> {
  try {
    await invoke("plugin:opener|open_url", { url, with: null });
  } catch (error) {
    if (isDesktopApp) {
      await loadNativeLog()
        .then((log) => log.warn(`could not open ${url} — ${errorText(error)}`))
        .catch(() => undefined);
    } else {
      console.warn(`could not open ${url}`, error);
    }
  }
}
