// The support dialog's controllers: attachments of a message (picked, pasted), and one ticket's
// live thread: its messages, the support desk's typing, and the reply. The dialog only draws them.
import { useCallback, useEffect, useRef, useState } from "react";
import { useStore } from "../../core/store";
import { imageAttachmentUrl } from "./image_attachment";
import { openMessageChannel, type LiveChannel } from "./realtime_client";
import { listTicketMessages, markTicketRead, sendTicketMessage } from "./support_api";
import {
  pastedImageName,
  withMessage,
  type Attachment,
  type Ticket,
  type TicketMessage,
} from "./support_records";

const typingTimeoutMs = 3000;
const typingThrottleMs = 1200;

export function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export function useAttachments() {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const addImage = async (file: Blob, name: string, failure: string) => {
    try {
      const url = await imageAttachmentUrl(file);
      setAttachments((list) => [...list, { type: "image", url, name }]);
    } catch (error) {
      console.warn(failure, error);
    }
  };
  const onPaste = (event: React.ClipboardEvent) => {
    for (const item of Array.from(event.clipboardData.items)) {
      const file = item.kind === "file" && item.type.startsWith("image/") ? item.getAsFile() : null;
      if (file) {
        event.preventDefault();
        void addImage(file, pastedImageName(), "Paste image processing failed:");
      }
    }
  };
  return { attachments, setAttachments, addImage, onPaste };
}

export type Attachments = ReturnType<typeof useAttachments>;

export function useTicketThread(ticket: Ticket) {
  const [messages, setMessages] = useState<TicketMessage[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [adminTyping, setAdminTyping] = useState(false);
  const [reply, setReply] = useState("");
  const [sending, setSending] = useState(false);
  const attachments = useAttachments();
  const channel = useRef<LiveChannel | null>(null);
  const thread = useRef<HTMLDivElement>(null);
  const typingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const lastTypingSent = useRef(0);

  const reload = useCallback(async () => {
    try {
      setMessages(await listTicketMessages(ticket.id));
      setLoadError(null);
    } catch (error) {
      setLoadError(errorText(error, "Failed to fetch ticket messages"));
    }
  }, [ticket.id]);

  useEffect(() => {
    let live = true;
    useStore.getState().setOpenTicket(ticket.id);
    void Promise.resolve().then(reload);
    void markTicketRead(ticket.id, "user");
    useStore.getState().setUnreadSupportCount(0);
    openMessageChannel(
      `ticket-room:${ticket.id}`,
      {
        onInsert: (row) => {
          if (row.ticket_id !== ticket.id) return;
          setMessages((list) => withMessage(list, row));
          setTimeout(() => {
            if (thread.current) thread.current.scrollTop = thread.current.scrollHeight;
          }, 50);
          if (row.sender_role === "admin") {
            void markTicketRead(ticket.id, "user");
            useStore.getState().setUnreadSupportCount(0);
          }
        },
        onTyping: ({ senderRole, isTyping }) => {
          if (senderRole !== "admin") return;
          if (typingTimer.current) clearTimeout(typingTimer.current);
          setAdminTyping(isTyping);
          if (isTyping) typingTimer.current = setTimeout(() => setAdminTyping(false), typingTimeoutMs);
        },
      },
      ticket.id,
    )
      .then((opened) => {
        if (live) channel.current = opened;
        else opened.close();
      })
      .catch((error: unknown) => console.warn("Realtime channel failed to connect:", error));
    return () => {
      live = false;
      useStore.getState().setOpenTicket(null);
      channel.current?.close();
      channel.current = null;
      if (typingTimer.current) clearTimeout(typingTimer.current);
    };
  }, [ticket.id, reload]);

  const onReplyChange = (text: string) => {
    setReply(text);
    const now = Date.now();
    if (text.trim() !== "" && now - lastTypingSent.current >= typingThrottleMs) {
      lastTypingSent.current = now;
      channel.current?.sendTyping(true);
    }
  };
  const send = async () => {
    if (sending || (reply.trim() === "" && attachments.attachments.length === 0)) return;
    setSending(true);
    channel.current?.sendTyping(false);
    const result = await sendTicketMessage(ticket.id, reply, attachments.attachments);
    setSending(false);
    if (result.ok) {
      setReply("");
      attachments.setAttachments([]);
      await reload();
    } else {
      setLoadError(result.error);
    }
  };

  return { messages, loadError, adminTyping, reply, sending, attachments, thread, onReplyChange, send };
}
