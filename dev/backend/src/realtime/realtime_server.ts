// Realtime under /realtime/v1/websocket: channels with broadcast ("typing")
// and postgres_changes. Changes come from the database (a trigger NOTIFYs the
// table and key); each subscriber gets a row only when it can read it itself,
// checked by selecting it with the subscriber's role and claims. A ticket's
// room ("ticket-room:{id}") is joined, and so broadcast in, only by the
// ticket's owner or the service role. A channel ends when its token expires
// and when the sign-in session the token belongs to ends (sign-out).
import type { IncomingMessage, Server } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import { sameSecret } from "../http/api_key.ts";
import { asCaller, ANONYMOUS, callerFromToken, type Caller } from "../rest/caller.ts";
import { quoteIdent } from "../rest/catalogue.ts";
import { RestError } from "../rest/errors.ts";
import type { Backend } from "../routes/context.ts";
import { decodeFrame, encodeFrame, type Frame, type Vsn } from "./protocol.ts";

export const REALTIME_PATH = "/realtime/v1/websocket";
const NOTIFY_CHANNEL = "halcyra_realtime";

interface ChangeBinding {
  id: number;
  event: string;
  schema: string;
  table: string;
  filter: string | undefined;
  /** The parsed filter: one column compared with one value. */
  condition: { column: string; op: string; value: string } | null;
}

interface Channel {
  topic: string;
  join_ref: string | null;
  caller: Caller;
  broadcast_self: boolean;
  broadcast_ack: boolean;
  changes: ChangeBinding[];
  /** Ends the channel when the caller's token expires. */
  expiry: ReturnType<typeof setTimeout> | null;
}

interface Connection {
  socket: WebSocket;
  vsn: Vsn;
  channels: Map<string, Channel>;
  /** The user whose tokens this socket's channels carry; one user per socket. */
  user_id: string | null;
}

/** What one socket may hold, so that no one client can make every delivery slow. */
export const MAX_CHANNELS_PER_SOCKET = 100;
export const MAX_BINDINGS_PER_SOCKET = 100;
/** Open sockets carrying one user's channels. */
export const MAX_SOCKETS_PER_USER = 10;

const TICKET_ROOM = /^realtime:ticket-room:(.*)$/s;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
// Timers longer than this overflow; such a token (a project key) outlives the socket anyway.
const MAX_TIMER_MS = 2 ** 31 - 1;

interface Change {
  schema: string;
  table: string;
  type: string;
  id: unknown;
  commit_timestamp: string;
}

export interface Realtime {
  close(): Promise<void>;
}

const FILTER_OPERATORS: Record<string, string> = {
  eq: "=",
  neq: "<>",
  lt: "<",
  lte: "<=",
  gt: ">",
  gte: ">=",
};

// The column type names the client converts values by.
const SHORT_TYPES: Record<string, string> = {
  "timestamp with time zone": "timestamptz",
  "timestamp without time zone": "timestamp",
  bigint: "int8",
  integer: "int4",
  smallint: "int2",
  boolean: "bool",
  "double precision": "float8",
  real: "float4",
};

class JoinRefused extends Error {}

export async function attachRealtime(
  server: Server,
  backend: Backend,
  log: (line: string) => void,
): Promise<Realtime> {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
  const connections = new Set<Connection>();
  let next_binding_id = 1;

  function send(connection: Connection, frame: Frame): void {
    if (connection.socket.readyState === connection.socket.OPEN)
      connection.socket.send(encodeFrame(connection.vsn, frame));
  }

  function reply(
    connection: Connection,
    frame: Frame,
    status: "ok" | "error",
    response: Record<string, unknown>,
  ): void {
    send(connection, {
      join_ref: frame.join_ref,
      ref: frame.ref,
      topic: frame.topic,
      event: "phx_reply",
      payload: { status, response },
    });
  }

  function tokenCaller(token: unknown, fallback: Caller): Caller {
    if (typeof token !== "string" || token === "") return fallback;
    try {
      return callerFromToken(token, backend.settings);
    } catch (error) {
      if (error instanceof RestError) throw new JoinRefused(error.message);
      throw error;
    }
  }

  function changeBindings(config: Record<string, unknown>, room_left: number): ChangeBinding[] {
    const wanted = Array.isArray(config.postgres_changes) ? config.postgres_changes : [];
    if (wanted.length > room_left)
      throw new JoinRefused(`Too many change subscriptions on one socket (at most ${MAX_BINDINGS_PER_SOCKET})`);
    return wanted.map((item: Record<string, unknown>) => {
      const event = String(item.event ?? "*");
      const schema = String(item.schema ?? "public");
      const table = String(item.table ?? "");
      const filter = typeof item.filter === "string" && item.filter !== "" ? item.filter : undefined;
      if (!["*", "INSERT", "UPDATE", "DELETE"].includes(event))
        throw new JoinRefused(`Unknown change event: ${event}`);
      const known = backend.catalogue.tables.get(table);
      if (schema !== "public" || !known) throw new JoinRefused(`Unknown table: ${schema}.${table}`);
      let condition: ChangeBinding["condition"] = null;
      if (filter) {
        const match = filter.match(/^([A-Za-z_][A-Za-z0-9_]*)=(eq|neq|lt|lte|gt|gte)\.(.*)$/s);
        if (!match || !known.columns.has(match[1]!)) throw new JoinRefused(`Invalid filter: ${filter}`);
        condition = { column: match[1]!, op: match[2]!, value: match[3]! };
      }
      return { id: next_binding_id++, event, schema, table, filter, condition };
    });
  }

  function bindingCount(connection: Connection, except: string): number {
    let count = 0;
    for (const channel of connection.channels.values()) if (channel.topic !== except) count += channel.changes.length;
    return count;
  }

  function socketsOf(user_id: string): number {
    let count = 0;
    for (const connection of connections) if (connection.user_id === user_id) count += 1;
    return count;
  }

  /** Why `caller` may not be in the channel `topic`, or null when it may. */
  async function refusal(topic: string, caller: Caller): Promise<string | null> {
    const room = TICKET_ROOM.exec(topic);
    if (!room) return null;
    const ticket_id = room[1]!;
    if (caller.role === "anon" || !UUID.test(ticket_id)) return "Unauthorized: this ticket's room is its owner's";
    try {
      const { rows } = await asCaller(backend.db, caller, (tx) =>
        tx.query("SELECT 1 FROM public.support_tickets WHERE id = $1::uuid", [ticket_id]),
      );
      return rows.length > 0 ? null : "Unauthorized: this ticket's room is its owner's";
    } catch (error) {
      log(`realtime: ticket room check failed: ${(error as Error).message}`);
      return "Unauthorized: this ticket's room is its owner's";
    }
  }

  function closeChannel(connection: Connection, channel: Channel, message: string): void {
    if (connection.channels.get(channel.topic) !== channel) return;
    forget(connection, channel);
    send(connection, {
      join_ref: channel.join_ref,
      ref: null,
      topic: channel.topic,
      event: "system",
      payload: { status: "error", message, extension: "system", channel: channel.topic },
    });
    send(connection, { join_ref: channel.join_ref, ref: null, topic: channel.topic, event: "phx_close", payload: {} });
  }

  function forget(connection: Connection, channel: Channel): void {
    if (channel.expiry) clearTimeout(channel.expiry);
    channel.expiry = null;
    if (connection.channels.get(channel.topic) === channel) connection.channels.delete(channel.topic);
  }

  function expiresAt(caller: Caller): number | null {
    const exp = caller.claims.exp;
    return typeof exp === "number" && Number.isFinite(exp) ? exp * 1000 : null;
  }

  function expired(caller: Caller): boolean {
    const at = expiresAt(caller);
    return at !== null && at <= Date.now();
  }

  // The hosted service shuts a channel down once its token's time is up, whatever the client does.
  function watchExpiry(connection: Connection, channel: Channel): void {
    if (channel.expiry) clearTimeout(channel.expiry);
    channel.expiry = null;
    const at = expiresAt(channel.caller);
    if (at === null) return;
    const delay = Math.max(0, at - Date.now());
    if (delay > MAX_TIMER_MS) return;
    channel.expiry = setTimeout(() => closeChannel(connection, channel, "Token has expired"), delay);
  }

  async function join(connection: Connection, frame: Frame, socket_caller: Caller): Promise<void> {
    const config = (frame.payload.config ?? {}) as Record<string, unknown>;
    const broadcast = (config.broadcast ?? {}) as Record<string, unknown>;
    let channel: Channel;
    try {
      const replaced = connection.channels.has(frame.topic);
      if (!replaced && connection.channels.size >= MAX_CHANNELS_PER_SOCKET)
        throw new JoinRefused(`Too many channels on one socket (at most ${MAX_CHANNELS_PER_SOCKET})`);
      const caller = tokenCaller(frame.payload.access_token, socket_caller);
      if (caller.user_id !== null) {
        if (connection.user_id !== null && connection.user_id !== caller.user_id)
          throw new JoinRefused("This socket carries another user's channels");
        if (connection.user_id === null && socketsOf(caller.user_id) >= MAX_SOCKETS_PER_USER)
          throw new JoinRefused(`Too many sockets for one user (at most ${MAX_SOCKETS_PER_USER})`);
      }
      channel = {
        topic: frame.topic,
        join_ref: frame.join_ref ?? frame.ref,
        caller,
        broadcast_self: broadcast.self === true,
        broadcast_ack: broadcast.ack === true,
        changes: changeBindings(config, MAX_BINDINGS_PER_SOCKET - bindingCount(connection, frame.topic)),
        expiry: null,
      };
      const reason = await refusal(frame.topic, caller);
      if (reason) throw new JoinRefused(reason);
      if (!connections.has(connection)) return;
      if (caller.user_id !== null) connection.user_id = caller.user_id;
    } catch (error) {
      if (!(error instanceof JoinRefused)) throw error;
      reply(connection, frame, "error", { reason: error.message });
      return;
    }
    const previous = connection.channels.get(frame.topic);
    if (previous) forget(connection, previous);
    connection.channels.set(frame.topic, channel);
    watchExpiry(connection, channel);
    reply(connection, frame, "ok", {
      postgres_changes: channel.changes.map(({ id, event, schema, table, filter }) => ({
        id,
        event,
        schema,
        table,
        ...(filter ? { filter } : {}),
      })),
    });
    if (channel.changes.length) {
      send(connection, {
        join_ref: channel.join_ref,
        ref: null,
        topic: frame.topic,
        event: "system",
        payload: {
          channel: frame.topic.replace(/^realtime:/, ""),
          extension: "postgres_changes",
          message: "Subscribed to PostgreSQL",
          status: "ok",
        },
      });
    }
  }

  function broadcast(connection: Connection, frame: Frame): void {
    const sender = connection.channels.get(frame.topic);
    if (!sender) return;
    if (expired(sender.caller)) return closeChannel(connection, sender, "Token has expired");
    for (const other of connections) {
      const channel = other.channels.get(frame.topic);
      if (!channel || (other === connection && !sender.broadcast_self)) continue;
      if (expired(channel.caller)) {
        closeChannel(other, channel, "Token has expired");
        continue;
      }
      send(other, {
        join_ref: channel.join_ref,
        ref: null,
        topic: frame.topic,
        event: "broadcast",
        payload: frame.payload,
      });
    }
    if (sender.broadcast_ack) reply(connection, frame, "ok", {});
  }

  function onFrame(connection: Connection, frame: Frame, socket_caller: Caller): void {
    switch (frame.event) {
      case "heartbeat":
        reply(connection, frame, "ok", {});
        return;
      case "phx_join":
        void join(connection, frame, socket_caller).catch((error: unknown) =>
          log(`realtime: join failed: ${(error as Error).message}`),
        );
        return;
      case "phx_leave": {
        const channel = connection.channels.get(frame.topic);
        if (channel) forget(connection, channel);
        reply(connection, frame, "ok", {});
        send(connection, {
          join_ref: frame.join_ref,
          ref: frame.ref,
          topic: frame.topic,
          event: "phx_close",
          payload: {},
        });
        return;
      }
      case "access_token": {
        const channel = connection.channels.get(frame.topic);
        if (!channel) return;
        void updateToken(connection, channel, frame.payload.access_token).catch((error: unknown) =>
          log(`realtime: token update failed: ${(error as Error).message}`),
        );
        return;
      }
      case "broadcast":
        broadcast(connection, frame);
        return;
      default:
        if (frame.ref) reply(connection, frame, "error", { reason: `Unknown event: ${frame.event}` });
    }
  }

  // An expired, forged or foreign token ends the channel instead of keeping the old rights.
  async function updateToken(connection: Connection, channel: Channel, token: unknown): Promise<void> {
    let caller: Caller;
    try {
      caller = tokenCaller(token, channel.caller);
    } catch (error) {
      if (!(error instanceof JoinRefused)) throw error;
      return closeChannel(connection, channel, error.message);
    }
    if (caller.user_id !== null && connection.user_id !== null && caller.user_id !== connection.user_id)
      return closeChannel(connection, channel, "This socket carries another user's channels");
    const reason = await refusal(channel.topic, caller);
    if (reason) return closeChannel(connection, channel, reason);
    if (connection.channels.get(channel.topic) !== channel) return;
    channel.caller = caller;
    watchExpiry(connection, channel);
  }

  /** Ends every channel opened with a token of the sign-in session `session_id`. */
  function endSession(session_id: string): void {
    for (const connection of connections) {
      for (const channel of [...connection.channels.values()]) {
        if (channel.caller.claims.session_id === session_id)
          closeChannel(connection, channel, "The session has ended: signed out");
      }
    }
  }

  /** The row as this subscriber may see it, or null when its row security hides it. */
  async function visibleRow(
    channel: Channel,
    binding: ChangeBinding,
    change: Change,
  ): Promise<Record<string, unknown> | null> {
    const table = backend.catalogue.tables.get(change.table)!;
    const params: unknown[] = [change.id];
    let where = `${quoteIdent("id")} = $1::${table.columns.get("id")!.type}`;
    if (binding.condition) {
      params.push(binding.condition.value);
      const column = table.columns.get(binding.condition.column)!;
      where += ` AND ${quoteIdent(column.name)} ${FILTER_OPERATORS[binding.condition.op]} $2::${column.type}`;
    }
    const { rows } = await asCaller(backend.db, channel.caller, (tx) =>
      tx.query<{ row: Record<string, unknown> }>(
        `SELECT to_jsonb(t) AS row FROM public.${quoteIdent(table.name)} t WHERE ${where}`,
        params,
      ),
    );
    return rows[0]?.row ?? null;
  }

  async function deliver(change: Change): Promise<void> {
    const table = backend.catalogue.tables.get(change.table);
    if (!table || !table.columns.has("id")) return;
    const columns = [...table.columns.values()].map((column) => ({
      name: column.name,
      type: SHORT_TYPES[column.type] ?? column.type,
    }));
    for (const connection of connections) {
      for (const channel of [...connection.channels.values()]) {
        if (expired(channel.caller)) {
          closeChannel(connection, channel, "Token has expired");
          continue;
        }
        const matching = channel.changes.filter(
          (b) => b.table === change.table && (b.event === "*" || b.event === change.type),
        );
        const ids: number[] = [];
        let record: Record<string, unknown> | null = null;
        for (const binding of matching) {
          try {
            const row = await visibleRow(channel, binding, change);
            if (row) {
              ids.push(binding.id);
              record = row;
            }
          } catch (error) {
            // A filter value of the wrong type, or a token that expired meanwhile: this subscriber gets nothing.
            log(`realtime: not delivered to one subscriber: ${(error as Error).message}`);
          }
        }
        if (!record) continue;
        send(connection, {
          join_ref: channel.join_ref,
          ref: null,
          topic: channel.topic,
          event: "postgres_changes",
          payload: {
            ids,
            data: {
              schema: change.schema,
              table: change.table,
              commit_timestamp: change.commit_timestamp,
              type: change.type,
              columns,
              record,
              old_record: {},
              errors: null,
            },
          },
        });
      }
    }
  }

  // Deliveries run one after another, in commit order.
  let queue: Promise<void> = Promise.resolve();
  const stop_listening = await backend.db.listen(NOTIFY_CHANNEL, (payload) => {
    let change: Change & { session_ended?: unknown };
    try {
      change = JSON.parse(payload) as Change & { session_ended?: unknown };
    } catch {
      log("realtime: ignored a notification that is not JSON");
      return;
    }
    const ended = change.session_ended;
    queue = queue
      .then(() => (typeof ended === "string" ? endSession(ended) : deliver(change)))
      .catch((error: unknown) => log(`realtime: delivery failed: ${(error as Error).message}`));
  });

  function onConnection(socket: WebSocket, request: IncomingMessage): void {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const vsn: Vsn = url.searchParams.get("vsn") === "2.0.0" ? "2.0.0" : "1.0.0";
    const connection: Connection = { socket, vsn, channels: new Map(), user_id: null };
    connections.add(connection);
    const gone = () => {
      connections.delete(connection);
      for (const channel of [...connection.channels.values()]) forget(connection, channel);
    };
    socket.on("message", (data, binary) => {
      const frame = decodeFrame(vsn, Buffer.isBuffer(data) ? data : Buffer.from(data as ArrayBuffer), binary);
      if (!frame) return;
      try {
        onFrame(connection, frame, ANONYMOUS);
      } catch (error) {
        log(`realtime: frame failed: ${(error as Error).message}`);
      }
    });
    socket.on("close", gone);
    socket.on("error", gone);
  }

  function refuse(socket: Duplex, status: number, message: string): void {
    socket.end(`HTTP/1.1 ${status} ${message}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  }

  server.on("upgrade", (request, socket, head) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    if (url.pathname !== REALTIME_PATH) return refuse(socket, 404, "Not Found");
    const key = url.searchParams.get("apikey") ?? "";
    const { anon_key, service_key } = backend.settings;
    if (!sameSecret(key, anon_key) && !sameSecret(key, service_key))
      return refuse(socket, 401, "Unauthorized");
    wss.handleUpgrade(request, socket, head, (ws) => onConnection(ws, request));
  });

  return {
    async close() {
      await stop_listening();
      for (const connection of connections) {
        for (const channel of [...connection.channels.values()]) forget(connection, channel);
        connection.socket.terminate();
      }
      await new Promise<void>((resolve) => wss.close(() => resolve()));
    },
  };
}
