// Where the provider and research keys are kept: the desktop's keychain, one item per owner,
// reached through the host's AI-key commands. Nothing here keeps a key anywhere else, and no
// key text is ever logged: errors carry the keychain's own words, never the value.
//
// Writes go out one at a time in the order they were asked for; while one is under way, newer
// maps for the same owner replace the waiting ones, so typing a key costs one write in flight
// and one waiting at most. Each write names its owner when it is asked for, so a switch of
// owner can never file one owner's keys under another.

import { errorText, invoke } from "@/shell/bridge";

export interface AiKeyMaps {
  keys: Record<string, string>;
  researchKeys: Record<string, string>;
}

export function emptyKeyMaps(): AiKeyMaps {
  return { keys: {}, researchKeys: {} };
}

export function hasAnyKey(maps: AiKeyMaps): boolean {
  return Object.values(maps.keys).some((key) => key !== "") || Object.values(maps.researchKeys).some((key) => key !== "");
}

/** The host's keychain commands (or the bridge stand-in's); every call rejects with a text. */
export interface AiKeyVault {
  read(owner: string): Promise<AiKeyMaps | null>;
  store(owner: string, maps: AiKeyMaps): Promise<void>;
  clear(owner: string): Promise<void>;
}

function textMap(value: unknown): Record<string, string> {
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  return Object.fromEntries(Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === "string"));
}

export const hostKeyVault: AiKeyVault = {
  async read(owner) {
    const answer = await invoke<unknown>("read_ai_keys", { owner });
    if (!answer || typeof answer !== "object") return null;
    const maps = answer as Record<string, unknown>;
    return { keys: textMap(maps.keys), researchKeys: textMap(maps.researchKeys) };
  },
  async store(owner, maps) {
    await invoke("store_ai_keys", { owner, keys: { keys: maps.keys, researchKeys: maps.researchKeys } });
  },
  async clear(owner) {
    await invoke("clear_ai_keys", { owner });
  },
};

export interface KeyFiling {
  /** Files the maps under the owner: stored, or the item cleared when no key is left. */
  file(owner: string, maps: AiKeyMaps): void;
  /** Reads an owner's maps after every write asked for before; null when none are kept. */
  read(owner: string): Promise<AiKeyMaps | null>;
  /** Resolves once every write asked for so far has been answered. */
  settled(): Promise<void>;
}

export interface KeyFilingEvents {
  /** The text of the last failed write, or null once a write went through. */
  onWriteResult(error: string | null): void;
}

export function createKeyFiling(vault: AiKeyVault, events: KeyFilingEvents): KeyFiling {
  let tail: Promise<void> = Promise.resolve();
  const waiting = new Map<string, AiKeyMaps>();
  // What each owner's item holds as far as this page knows, to skip writes that change nothing.
  const filed = new Map<string, string>();

  const write = async (owner: string) => {
    const maps = waiting.get(owner);
    waiting.delete(owner);
    if (!maps) return;
    const text = JSON.stringify(maps);
    if (filed.get(owner) === text) return;
    try {
      if (hasAnyKey(maps)) await vault.store(owner, maps);
      else await vault.clear(owner);
      filed.set(owner, text);
      events.onWriteResult(null);
    } catch (error) {
      filed.delete(owner);
      events.onWriteResult(errorText(error));
    }
  };

  return {
    file(owner, maps) {
      const alreadyWaiting = waiting.has(owner);
      waiting.set(owner, { keys: { ...maps.keys }, researchKeys: { ...maps.researchKeys } });
      if (!alreadyWaiting) tail = tail.then(() => write(owner));
    },
    read(owner) {
      const answer = tail.then(() => vault.read(owner));
      tail = answer.then(
        (maps) => void filed.set(owner, JSON.stringify(maps ?? emptyKeyMaps())),
        () => undefined,
      );
      return answer;
    },
    settled: () => tail,
  };
}

/** Keys longer than this are no API key: a pasted page or file, which the keychain should not hold. */
export const maxKeyLength = 2_000;

export type KeyProblem = { kind: "too-long"; limit: number } | { kind: "control-character" };

/**
 * Why a typed key cannot be kept, or null. Blanks around a key are kept as typed (they are
 * trimmed when a request is built), so a key pasted with its line end still counts.
 */
export function keyProblem(text: string): KeyProblem | null {
  if (text.length > maxKeyLength) return { kind: "too-long", limit: maxKeyLength };
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(text.trim()) || text.includes("\u0000")) return { kind: "control-character" };
  return null;
}
