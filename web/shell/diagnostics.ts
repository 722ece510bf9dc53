// The page's start-up line, and in the desktop app a line on sign-in and storage state every
// 5 s whenever it changed: enough to tell from a user's log file why a session was lost.
import { isDesktopApp, loadNativeLog } from "./bridge";
import { signInSdkState } from "./sign_in_sdk";

export const diagnosticsIntervalMs = 5000;

export function startupLine(instance: string, location: Location | URL, hostPresent: boolean): string {
  return `env=${instance} origin=${location.origin} protocol=${location.protocol} quorvelHost=${hostPresent}`;
}

function cookieProbe(): boolean {
  try {
    document.cookie = "quorvel_probe=1; path=/";
    return document.cookie.includes("quorvel_probe=1");
  } catch {
    return false;
  }
}

function storageProbe(): boolean {
  try {
    localStorage.setItem("quorvel_probe", "1");
    return localStorage.getItem("quorvel_probe") === "1";
  } catch {
    return false;
  }
}

export function stateLine(): string {
  const cookies = cookieProbe();
  const storage = storageProbe();
  const sdk = signInSdkState();
  const cookieCount = document.cookie.split(";").filter((entry) => entry.trim() !== "").length;
  return (
    `clerk=${sdk.loaded} user=${sdk.userId ?? "none"} session=${sdk.sessionId ?? "none"} ` +
    `cookies=${cookies} localStorage=${storage} cookieCount=${cookieCount}`
  );
}

export async function bootDiagnostics(instance: string): Promise<void> {
  const line = startupLine(instance, window.location, isDesktopApp);
  if (!isDesktopApp) {
    console.info(line);
    return;
  }
  const log = await loadNativeLog();
  void log.info(line);
  let last: string | undefined;
  // Never cleared: it lives as long as the page.
  window.setInterval(() => {
    const text = stateLine();
    if (text === last) return;
    last = text;
    void log.info(text);
  }, diagnosticsIntervalMs);
}
