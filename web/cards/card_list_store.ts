// The search and selection of the open card tab, shared by the sidebar's card list and the
// card panel. Not persisted: nothing in it outlives the page.
import { create } from "zustand";
import type { Id } from "@/api/model";

export interface CardListState {
  query: string;
  selectedCardId: Id | null;
  selectedCardIds: Id[];
  selectionAnchorId: Id | null;
  setQuery(query: string): void;
  selectCard(id: Id | null): void;
  setSelectedCardIds(ids: Id[]): void;
  setSelectionAnchor(id: Id | null): void;
  reset(): void;
}

const initial = { query: "", selectedCardId: null, selectedCardIds: [], selectionAnchorId: null };

export const useCardListStore = create<CardListState>()((set) => ({
  ...initial,
  setQuery: (query) => set({ query }),
  selectCard: (selectedCardId) => set({ selectedCardId }),
  setSelectedCardIds: (selectedCardIds) => set({ selectedCardIds }),
  setSelectionAnchor: (selectionAnchorId) => set({ selectionAnchorId }),
  reset: () => set(initial),
}));
