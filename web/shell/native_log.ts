// The log plugin's page binding: the page's own diagnostic lines go into the host's log file,
// and log records the host may send to pages are mirrored to the console. Loaded lazily by
// `loadNativeLog` (bridge.ts) so that a browser page never downloads it.
import { invoke, hostBridge } from "./bridge";

/** The log plugin's levels as numbers on the wire. */
export enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

/** The event the host would send its log records to pages on; it does not send any today. */
export const hostLogEvent = "log://log";

export interface HostLogRecord {
  level: LogLevel;
  message: string;
}

/** "url:line:column" of the function that called info or warn, for the log line's location. */
function callerLocation(): string {
  // Chromium starts the stack with the error's text, WebKit does not: keep only the frames.
  const frames = (new Error().stack ?? "").split("\n").filter((line) => /(?:https?|file):\/\//.test(line));
  // Frame 0 is callerLocation, 1 is write, 2 is info or warn, 3 is their caller.
  const frame = frames[3] ?? frames[frames.length - 1] ?? "";
  const match = /((?:https?|file):\/\/[^\s)]+)\)?\s*$/.exec(frame.trim());
  return match ? match[1] : "unknown";
}

function write(level: LogLevel, message: string): Promise<void> {
  return invoke<void>("plugin:log|log", { level, message, location: callerLocation() });
}

export function info(message: string): Promise<void> {
  return write(LogLevel.Info, message);
}

export function warn(message: string): Promise<void> {
  return write(LogLevel.Warn, message);
}

// Terminal colour codes (ESC [ ... m) that host records may carry.
const ansiColour = /\u001b\[[0-9;]*m/g;

const consoleByLevel: Record<LogLevel, (message: string) => void> = {
  [LogLevel.Trace]: (m) => console.log(m),
  [LogLevel.Debug]: (m) => console.debug(m),
  [LogLevel.Info]: (m) => console.info(m),
  [LogLevel.Warn]: (m) => console.warn(m),
  [LogLevel.Error]: (m) => console.error(m),
};

/** Mirrors the host's log records to the console for the life of the page. */
export function attachConsole(): () => void {
  const bridge = hostBridge();
  if (!bridge) return () => undefined;
  return bridge.listen(hostLogEvent, (payload) => {
    const record = payload as Partial<HostLogRecord> | null;
    if (!record || typeof record.message !== "string") return;
    const print = consoleByLevel[record.level as LogLevel] ?? consoleByLevel[LogLevel.Info];
    print(record.message.replace(ansiColour, ""));
  });
}
