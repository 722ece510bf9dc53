// The user's settings document: one JSON object built from the page's small persisted stores,
// kept on the service so the preferences follow the user to another computer. At start the
// service's copy is laid over the stores once; from then on every change sends the whole
// document again after a quiet moment.
//
// The stores belong to subsystems above this one, so each arrives as a `SyncedPart` that can
// read its part of the document and apply the service's copy of it.
//
// Two sends never overlap: a document sent while an older one is still on its way could be
// handled first, and the older one would then win at the next start. A change made meanwhile
// waits for the answer and only the newest document follows.

export const settingsSyncDelayMs = 900;

export type UserSettings = { version: 1 } & Record<string, unknown>;

/** What the sync needs of a persisted store. */
export interface SyncedStore {
  hasHydrated(): boolean;
  /** Answers the unsubscribe. */
  onHydrated(listener: () => void): () => void;
  /** Answers the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

export interface SyncedPart {
  /** The document's key for this part ("theme", "writing", ...). */
  key: string;
  store: SyncedStore;
  /** The part as the document carries it; undefined leaves it out. */
  read(): unknown;
  /** Lays the service's copy of the part over the store; may throw on a malformed part. */
  apply(value: Record<string, unknown>): void;
}

export type SettingsSaveState = "saving" | "saved" | "error";

export interface SettingsSyncOptions {
  initialSettings: Record<string, unknown> | null;
  parts: SyncedPart[];
  save(document: UserSettings): Promise<unknown>;
  report(status: SettingsSaveState): void;
  log?(message: string, error: unknown): void;
  delayMs?: number;
  timers?: { set(run: () => void, ms: number): unknown; clear(handle: unknown): void };
}

export interface SettingsSync {
  /**
   * The AI settings are the signed-in owner's: before this nothing is applied or sent, so one
   * user's settings never reach another user's account on a shared computer.
   */
  ownerReady(): void;
  stop(): void;
}

const defaultTimers = {
  set: (run: () => void, ms: number) => setTimeout(run, ms),
  clear: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function buildUserSettings(parts: SyncedPart[]): UserSettings {
  const document: UserSettings = { version: 1 };
  for (const part of parts) {
    const value = part.read();
    if (value !== undefined) document[part.key] = value;
  }
  return document;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function createSettingsSync(options: SettingsSyncOptions): SettingsSync {
  const { parts, save, report } = options;
  const log = options.log ?? ((message, error) => console.error(message, error));
  const delayMs = options.delayMs ?? settingsSyncDelayMs;
  const timers = options.timers ?? defaultTimers;

  let owner = false;
  let applied = false;
  let stopped = false;
  let lastSent: string | null = null;
  let timer: unknown = null;
  let inFlight = false;
  let sendAfterFlight = false;
  const unsubscribes: (() => void)[] = [];

  const text = () => JSON.stringify(buildUserSettings(parts));

  function apply(settings: Record<string, unknown>) {
    try {
      for (const part of parts) {
        const value = settings[part.key];
        if (isRecord(value)) part.apply(value);
      }
    } catch (error) {
      log("Could not apply user settings", error);
    }
  }

  function schedule() {
    if (timer !== null) timers.clear(timer);
    timer = timers.set(() => {
      timer = null;
      send();
    }, delayMs);
  }

  function send() {
    if (stopped) return;
    if (inFlight) {
      sendAfterFlight = true;
      return;
    }
    const body = text();
    if (body === lastSent) return;
    lastSent = body;
    inFlight = true;
    report("saving");
    void save(JSON.parse(body) as UserSettings)
      .then(
        () => report("saved"),
        (error: unknown) => {
          log("Could not sync user settings", error);
          // The next change is sent even when it returns to the values of this document.
          if (lastSent === body) lastSent = null;
          report("error");
        },
      )
      .finally(() => {
        inFlight = false;
        if (!sendAfterFlight) return;
        sendAfterFlight = false;
        send();
      });
  }

  function changed() {
    if (!applied || stopped) return;
    if (text() !== lastSent) schedule();
  }

  function check() {
    if (applied || stopped || !owner || !parts.every((part) => part.store.hasHydrated())) return;
    // The baseline is the local document as it stood before the service's copy reached it.
    const baseline = text();
    applied = true;
    if (options.initialSettings) {
      lastSent = baseline;
      apply(options.initialSettings);
    }
    changed();
  }

  for (const part of parts) {
    unsubscribes.push(part.store.onHydrated(check), part.store.subscribe(changed));
  }

  return {
    ownerReady() {
      owner = true;
      check();
    },
    stop() {
      stopped = true;
      if (timer !== null) timers.clear(timer);
      timer = null;
      sendAfterFlight = false;
      unsubscribes.forEach((unsubscribe) => unsubscribe());
    },
  };
}
