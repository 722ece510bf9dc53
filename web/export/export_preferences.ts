// The export settings the writer chose, kept on this device and synced with the account's
// settings: the PDF preset, its customisations (one per preset), the page numbers.
import { create } from "zustand";
import { persist } from "zustand/middleware";
import { persistedRecord } from "@/typography/persisted_store";
import type { EditableStyle } from "./editable_style";
import type { PageNumberPlacement, PageSize, PdfStyleId } from "./pdf_style";

export interface ExportPreferences {
  /** The stored customisation of each preset, by preset id. */
  pdfStyles: Partial<Record<string, EditableStyle>>;
  pdfStyleId: PdfStyleId | null;
  /** Carried for the settings sync; the PDF dialog always prints A4. */
  pdfPageSize: PageSize | null;
  pdfPageNumbers: PageNumberPlacement | null;
  pdfShowFirstPageNumber: boolean | null;
}

export interface ExportPreferencesStore extends ExportPreferences {
  setPdfStyle(id: string, style: EditableStyle): void;
  forgetPdfStyle(id: string): void;
  setPdfStyleId(id: PdfStyleId): void;
  setPdfPageSize(size: PageSize): void;
  setPdfPageNumbers(placement: PageNumberPlacement): void;
  setPdfShowFirstPageNumber(flag: boolean): void;
  /** Replaces the given fields (the settings sync's "export" part). */
  setPreferences(partial: Partial<ExportPreferences>): void;
}

export const useExportPreferencesStore = create<ExportPreferencesStore>()(
  persist(
    (set) => ({
      pdfStyles: {},
      pdfStyleId: null,
      pdfPageSize: null,
      pdfPageNumbers: null,
      pdfShowFirstPageNumber: null,
      setPdfStyle: (id, style) => set((state) => ({ pdfStyles: { ...state.pdfStyles, [id]: style } })),
      forgetPdfStyle: (id) =>
        set((state) => {
          const { [id]: _forgotten, ...rest } = state.pdfStyles;
          return { pdfStyles: rest };
        }),
      setPdfStyleId: (pdfStyleId) => set({ pdfStyleId }),
      setPdfPageSize: (pdfPageSize) => set({ pdfPageSize }),
      setPdfPageNumbers: (pdfPageNumbers) => set({ pdfPageNumbers }),
      setPdfShowFirstPageNumber: (pdfShowFirstPageNumber) => set({ pdfShowFirstPageNumber }),
      setPreferences: (partial) => set(partial),
    }),
    persistedRecord<ExportPreferencesStore>("quorvel-export-preferences"),
  ),
);
