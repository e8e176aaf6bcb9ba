// Keeps the store's unread support count current while the overlay's header is shown.
import { useEffect } from "react";
import { useStore } from "../../core/store";
import { openMessageChannel, type LiveChannel } from "./realtime_client";
import { unreadSupportCount } from "./support_api";

export function refreshUnreadCount(): Promise<void> {
  return unreadSupportCount().then((count) => useStore.getState().setUnreadSupportCount(count));
}

export function UnreadBadgeSync() {
  useEffect(() => {
    let channel: LiveChannel | null = null;
    let live = true;
    void refreshUnreadCount();
    openMessageChannel("header-support-unread-sync", {
      onInsert: (row) => {
        // The open ticket's thread clears the count itself; a count fetched here for its reply
        // could land after that and bring the badge back.
        const openTicketId = useStore.getState().openTicketId;
        if (row.sender_role === "admin" && row.ticket_id !== openTicketId) void refreshUnreadCount();
      },
    })
      .then((opened) => {
        if (live) channel = opened;
        else opened.close();
      })
      .catch((error: unknown) => console.warn("Realtime channel failed to connect:", error));
    return () => {
      live = false;
      channel?.close();
    };
  }, []);
  return null;
}
