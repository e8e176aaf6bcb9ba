// Live support threads over the hosted backend's realtime channels, through its own client
// (loaded on first use). One client per page; each subscription first hands it the current
// access token.
import type { RealtimeChannel, RealtimeClient } from "@supabase/realtime-js";
import { lazyModule } from "../../core/lazy_module";
import { backendConfig } from "../backend/backend_contract";
import { getAccessToken } from "../backend/token_store";
import type { TicketMessage } from "./support_records";

export function realtimeEndpoint(baseUrl = backendConfig.baseUrl): string {
  return `${baseUrl.replace(/^http/i, "ws")}/realtime/v1`;
}

const loadClient = lazyModule(async (): Promise<RealtimeClient> => {
  const { RealtimeClient: Client } = await import("@supabase/realtime-js");
  return new Client(realtimeEndpoint(), {
    params: { apikey: backendConfig.publicKey, eventsPerSecond: 10 },
    headers: { Authorization: `Bearer ${getAccessToken() ?? backendConfig.publicKey}` },
    accessToken: async () => getAccessToken() ?? backendConfig.publicKey,
  });
});

export interface TypingEvent {
  senderRole: string;
  isTyping: boolean;
}

export interface ChannelHandlers {
  onInsert: (message: TicketMessage) => void;
  onTyping?: (event: TypingEvent) => void;
}

export interface LiveChannel {
  sendTyping: (isTyping: boolean) => void;
  close: () => void;
}

export async function openMessageChannel(
  name: string,
  handlers: ChannelHandlers,
  ticketId?: string,
): Promise<LiveChannel> {
  const client = await loadClient();
  await client.setAuth(getAccessToken() ?? backendConfig.publicKey);
  // The client hands back a channel it already has for this topic, and a subscribed channel
  // takes no new callbacks: a view that opens the same channel again gets a fresh one.
  for (const old of client.getChannels()) {
    if (old.topic === `realtime:${name}`) await client.removeChannel(old);
  }
  const channel: RealtimeChannel = client.channel(name, { config: { broadcast: { self: false } } });
  channel.on(
    "postgres_changes",
    {
      event: "INSERT",
      schema: "public",
      table: "ticket_messages",
      ...(ticketId ? { filter: `ticket_id=eq.${ticketId}` } : {}),
    },
    (change: { new: unknown }) => handlers.onInsert(change.new as TicketMessage),
  );
  if (handlers.onTyping) {
    const onTyping = handlers.onTyping;
    channel.on("broadcast", { event: "typing" }, (message: { payload?: unknown }) => {
      const payload = (message.payload ?? {}) as Partial<TypingEvent>;
      onTyping({ senderRole: String(payload.senderRole ?? ""), isTyping: payload.isTyping === true });
    });
  }
  channel.subscribe((status, error) => {
    if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") {
      console.warn("Realtime channel failed to connect:", error ?? status);
    }
  });
  return {
    sendTyping: (isTyping) => {
      void channel
        .send({ type: "broadcast", event: "typing", payload: { senderRole: "user", isTyping } })
        .catch(() => undefined);
    },
    close: () => {
      void client.removeChannel(channel);
    },
  };
}
