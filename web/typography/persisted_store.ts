// How the page's small persisted stores meet local storage: the whole record is written on
// every change as {"state": record, "version": 0}, and on load the stored record is laid over
// the defaults field by field (a stored field wins, an unknown stored field is kept, a missing
// one keeps its default). Nothing is validated or migrated: a record of another version is
// ignored and the defaults stay.

import { createJSONStorage, type PersistOptions } from "zustand/middleware";

export function persistedRecord<S>(name: string): PersistOptions<S, S> {
  return {
    name,
    version: 0,
    storage: createJSONStorage(() => localStorage),
    merge: (stored, current) => ({ ...current, ...(stored as Partial<S> | undefined) }),
  };
}
