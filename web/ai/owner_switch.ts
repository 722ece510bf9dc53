// One set of AI settings per signed-in owner on a shared device. The workspace runs the switch
// once its stores have loaded and before it applies the server's settings document.
//
// The keys in memory belong to `keysOwner`. Before anything is reset they are filed under that
// owner, and the memory is emptied before the next owner's keys are read, so a request made
// while the keychain answers never carries the previous owner's key.

import { errorText } from "@/shell/bridge";
import { aiOwnerKey, aiSettingsKey, keyMapsOf, type AiSettingsStore } from "./settings_store";
import { emptyKeyMaps } from "./key_vault";

const ownerCopyKey = (owner: string) => `${aiSettingsKey}:${owner}`;

async function loadKeys(store: AiSettingsStore, owner: string): Promise<void> {
  store.getState().awaitKeys(owner);
  try {
    const maps = await store.keyFiling.read(owner);
    // A later switch has moved on to another owner: these keys are not for the memory now.
    if (store.getState().keysOwner !== owner) return;
    store.getState().holdKeys(owner, maps ?? emptyKeyMaps());
    if (store.getState().keychainError?.action === "read") store.setState({ keychainError: null });
  } catch (error) {
    if (store.getState().keysOwner !== owner) return;
    // Keys typed now last for this session; the dialog says why.
    store.getState().holdKeys(owner, emptyKeyMaps());
    store.setState({ keychainError: { action: "read", detail: errorText(error) } });
  }
}

export interface OwnerSwitch {
  /** Settles once the owner's keys are read from the keychain (or the read failed). */
  keysLoaded: Promise<void>;
}

/**
 * Resolves once the settings are the owner's; the keys follow when the keychain answers, so a
 * slow or stuck keychain holds back the assistant only, never the workspace.
 */
export async function switchAiOwner(store: AiSettingsStore, owner: string, storage: Storage = localStorage): Promise<OwnerSwitch> {
  const previous = storage.getItem(aiOwnerKey);
  if (previous === owner) {
    const { keysOwner, keysLoading } = store.getState();
    return { keysLoaded: keysOwner === owner && !keysLoading ? Promise.resolve() : loadKeys(store, owner) };
  }
  const state = store.getState();
  if (state.keysOwner !== null && !state.keysLoading) store.keyFiling.file(state.keysOwner, keyMapsOf(state));
  const current = storage.getItem(aiSettingsKey);
  if (previous !== null && current !== null) storage.setItem(ownerCopyKey(previous), current);

  const copy = storage.getItem(ownerCopyKey(owner));
  store.getState().resetForNewUser();
  const keysLoaded = loadKeys(store, owner);
  if (copy !== null) {
    storage.setItem(aiSettingsKey, copy);
    await store.persist.rehydrate();
  }
  storage.setItem(aiOwnerKey, owner);
  return { keysLoaded };
}
