// Actions on the support fields (held by the workspace slice): the unread badge and a draft
// handed to the support dialog.
import type { StateCreator } from "zustand";
import type { SupportDraft } from "../store_types";
import type { Store } from "./store_shape";

export interface SupportActions {
  setUnreadSupportCount: (count: number) => void;
  /** Opens the support dialog on a prepared ticket. */
  openSupportDraft: (draft: SupportDraft) => void;
  clearSupportDraft: () => void;
}

export type SupportSlice = SupportActions;

export const createSupportSlice: StateCreator<Store, [], [], SupportSlice> = (set) => ({
  setUnreadSupportCount: (count) => set({ unreadSupportCount: count }),
  openSupportDraft: (draft) => set({ supportDraft: draft, supportTicketsOpen: true, moreOpen: false }),
  clearSupportDraft: () => set({ supportDraft: null }),
});
