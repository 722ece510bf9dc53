// The stylesheet the writer chose for print (a file of the host's "Styles" folder) and what it
// is read on top of, kept on this device; and the host commands over that folder.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { invoke } from "@/shell/bridge";
import { persistedRecord } from "@/typography/persisted_store";

export interface StylesheetSelection {
  /** A file name of the "Styles" folder, or null for none. */
  stylesheet: string | null;
  /** "preset": the stylesheet is read on top of the preset and its settings; "none": it is the whole style. */
  base: "preset" | "none";
}

export interface ExportStylesheetStore extends StylesheetSelection {
  setStylesheet(stylesheet: string | null): void;
  setBase(base: StylesheetSelection["base"]): void;
}

export const useExportStylesheetStore = create<ExportStylesheetStore>()(
  persist(
    (set) => ({
      stylesheet: null,
      base: "preset",
      setStylesheet: (stylesheet) => set({ stylesheet }),
      setBase: (base) => set({ base }),
    }),
    persistedRecord<ExportStylesheetStore>("quorvel-export-stylesheet"),
  ),
);

export const listStylesheets = () => invoke<string[]>("list_stylesheets");
export const readStylesheet = (name: string) => invoke<string>("read_stylesheet", { name });
export const createStylesheet = (name: string, contents: string) => invoke<string>("create_stylesheet", { name, contents });
export const openStylesheet = (name: string) => invoke<null>("open_stylesheet", { name });
export const revealStylesheet = (name: string | null) => invoke<null>("reveal_stylesheet", { name });

/** A file name as the writer knows it: without its ".css". */
export const stylesheetLabel = (name: string) => name.replace(/\.css$/, "");
