// Every open editor's autosave, reachable from the host: before it closes or reloads the
// window it calls the hook installed here, which sends each pending autosave now and waits for
// the save queues (a save the service cannot take is parked on the device by then).
type Flush = () => Promise<void>;

const flushes = new Set<Flush>();

/** The top frame's property the host calls; its promise settles once every editor has sent. */
export const autosaveFlushHook = "__QUORVEL_FLUSH__";

/** Adds an editor's flush; the answer takes it away again. */
export function registerAutosaveFlush(flush: Flush): () => void {
  // A wrapper of its own, so one function registered by two editors counts twice.
  const entry: Flush = () => flush();
  flushes.add(entry);
  return () => void flushes.delete(entry);
}

/**
 * Sends what every editor holds and waits for it. Never rejects: one editor's failure must not
 * keep the others from being waited for, and the window goes on closing either way.
 */
export async function flushAutosaves(): Promise<void> {
  await Promise.allSettled([...flushes].map((flush) => Promise.resolve().then(flush)));
}

/** Puts the hook on the top frame; frames inside it are not asked. */
export function installAutosaveFlushHook(target: Window = window): void {
  if (target.top !== target) return;
  (target as unknown as Record<string, unknown>)[autosaveFlushHook] = flushAutosaves;
}
