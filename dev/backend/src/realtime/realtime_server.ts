// Realtime under /realtime/v1/websocket: channels with broadcast ("typing")
// and postgres_changes. Changes come from the database (a trigger NOTIFYs the
// table and key); each subscriber gets a row only when it can read it itself,
// checked by selecting it with the subscriber's role and claims.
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
}

interface Connection {
  socket: WebSocket;
  vsn: Vsn;
  channels: Map<string, Channel>;
}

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

  function changeBindings(config: Record<string, unknown>): ChangeBinding[] {
    const wanted = Array.isArray(config.postgres_changes) ? config.postgres_changes : [];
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

  function join(connection: Connection, frame: Frame, socket_caller: Caller): void {
    const config = (frame.payload.config ?? {}) as Record<string, unknown>;
    const broadcast = (config.broadcast ?? {}) as Record<string, unknown>;
    let channel: Channel;
    try {
      channel = {
        topic: frame.topic,
        join_ref: frame.join_ref ?? frame.ref,
        caller: tokenCaller(frame.payload.access_token, socket_caller),
        broadcast_self: broadcast.self === true,
        broadcast_ack: broadcast.ack === true,
        changes: changeBindings(config),
      };
    } catch (error) {
      if (!(error instanceof JoinRefused)) throw error;
      reply(connection, frame, "error", { reason: error.message });
      return;
    }
    connection.channels.set(frame.topic, channel);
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
    for (const other of connections) {
      const channel = other.channels.get(frame.topic);
      if (!channel || (other === connection && !sender.broadcast_self)) continue;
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
        join(connection, frame, socket_caller);
        return;
      case "phx_leave":
        connection.channels.delete(frame.topic);
        reply(connection, frame, "ok", {});
        send(connection, {
          join_ref: frame.join_ref,
          ref: frame.ref,
          topic: frame.topic,
          event: "phx_close",
          payload: {},
        });
        return;
      case "access_token": {
        const channel = connection.channels.get(frame.topic);
        if (!channel) return;
        try {
          channel.caller = tokenCaller(frame.payload.access_token, channel.caller);
        } catch (error) {
          if (!(error instanceof JoinRefused)) throw error;
          // An expired or forged token ends the channel instead of keeping the old rights.
          connection.channels.delete(frame.topic);
          send(connection, {
            join_ref: channel.join_ref,
            ref: null,
            topic: frame.topic,
            event: "system",
            payload: { status: "error", message: error.message, extension: "system", channel: frame.topic },
          });
          send(connection, {
            join_ref: channel.join_ref,
            ref: null,
            topic: frame.topic,
            event: "phx_close",
            payload: {},
          });
        }
        return;
      }
      case "broadcast":
        broadcast(connection, frame);
        return;
      default:
        if (frame.ref) reply(connection, frame, "error", { reason: `Unknown event: ${frame.event}` });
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
      for (const channel of connection.channels.values()) {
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
    let change: Change;
    try {
      change = JSON.parse(payload) as Change;
    } catch {
      log("realtime: ignored a notification that is not JSON");
      return;
    }
    queue = queue
      .then(() => deliver(change))
      .catch((error: unknown) => log(`realtime: delivery failed: ${(error as Error).message}`));
  });

  function onConnection(socket: WebSocket, request: IncomingMessage): void {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const vsn: Vsn = url.searchParams.get("vsn") === "2.0.0" ? "2.0.0" : "1.0.0";
    const connection: Connection = { socket, vsn, channels: new Map() };
    connections.add(connection);
    socket.on("message", (data, binary) => {
      const frame = decodeFrame(vsn, Buffer.isBuffer(data) ? data : Buffer.from(data as ArrayBuffer), binary);
      if (!frame) return;
      try {
        onFrame(connection, frame, ANONYMOUS);
      } catch (error) {
        log(`realtime: frame failed: ${(error as Error).message}`);
      }
    });
    socket.on("close", () => connections.delete(connection));
    socket.on("error", () => connections.delete(connection));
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
      for (const connection of connections) connection.socket.terminate();
      await new Promise<void>((resolve) => wss.close(() => resolve()));
    },
  };
}
