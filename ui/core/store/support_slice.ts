// The support fields: the unread badge, a draft handed to the support dialog, and the ticket
// whose thread is open.
import type { StateCreator } from "zustand";
import type { SupportDraft } from "../store_types";
import type { Store } from "./store_shape";

export interface SupportState {
  unreadSupportCount: number;
  supportDraft: SupportDraft | null;
  /** The ticket whose thread is open reads its own replies and clears the count itself. */
  openTicketId: string | null;
}

export function initialSupportState(): SupportState {
  return { unreadSupportCount: 0, supportDraft: null, openTicketId: null };
}

export interface SupportActions {
  setUnreadSupportCount: (count: number) => void;
  /** Opens the support dialog on a prepared ticket. */
  openSupportDraft: (draft: SupportDraft) => void;
  clearSupportDraft: () => void;
  setOpenTicket: (id: string | null) => void;
}

export type SupportSlice = SupportState & SupportActions;

export const createSupportSlice: StateCreator<Store, [], [], SupportSlice> = (set) => ({
  ...initialSupportState(),
  setOpenTicket: (openTicketId) => set({ openTicketId }),
  setUnreadSupportCount: (count) => set({ unreadSupportCount: count }),
  openSupportDraft: (draft) => set({ supportDraft: draft, supportTicketsOpen: true, moreOpen: false }),
  clearSupportDraft: () => set({ supportDraft: null }),
});
