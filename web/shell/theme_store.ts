import { useEffect, useState } from "react";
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

const darkSchemeQuery = "(prefers-color-scheme: dark)";

/** Puts the mode on the html element: the class "dark" and the matching color-scheme. */
export function applyThemeMode(mode: ThemeMode, systemPrefersDark: boolean, root: HTMLElement = document.documentElement): void {
  const dark = mode === "dark" || (mode === "system" && systemPrefersDark);
  root.classList.toggle("dark", dark);
  root.style.colorScheme = dark ? "dark" : "light";
}

/**
 * Keeps the html element in the stored mode once the store has loaded from local storage; in
 * "system" mode it follows the system's preference as it changes. For the workspace to mount.
 */
export function useAppliedThemeMode(): void {
  const themeMode = useThemeStore((state) => state.themeMode);
  const [hydrated, setHydrated] = useState(() => useThemeStore.persist.hasHydrated());
  useEffect(() => {
    if (hydrated) return;
    const stop = useThemeStore.persist.onFinishHydration(() => setHydrated(true));
    if (useThemeStore.persist.hasHydrated()) setHydrated(true);
    return stop;
  }, [hydrated]);
  useEffect(() => {
    if (!hydrated) return;
    const query = window.matchMedia(darkSchemeQuery);
    const apply = () => applyThemeMode(themeMode, query.matches);
    apply();
    if (themeMode !== "system") return;
    query.addEventListener("change", apply);
    return () => query.removeEventListener("change", apply);
  }, [hydrated, themeMode]);
}
