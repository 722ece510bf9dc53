import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";

export type ThemeMode = "light" | "dark" | "system";

export interface ThemeStore {
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
}

export const themeStoreKey = "quorvel:theme:v1";

/** The user's light, dark or system choice, kept in local storage as {"state", "version": 0}. */
export const useThemeStore = create<ThemeStore>()(
  persist(
    (set) => ({
      themeMode: "light",
      setThemeMode: (themeMode) => set({ themeMode }),
    }),
    { name: themeStoreKey, version: 0, storage: createJSONStorage(() => localStorage) },
  ),
);
