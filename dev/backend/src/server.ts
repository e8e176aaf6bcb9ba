// The HTTP server: reads each request, answers CORS preflights, hands the
// request to the area its path belongs to and writes the route's reply.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { AuthService } from "./auth/auth_service.ts";
import { openDatabase } from "./db/database.ts";
import { migrate } from "./db/migrate.ts";
import { corsHeaders, preflight } from "./http/cors.ts";
import { DropConnection, header, json, MAX_BODY_BYTES, MAX_FUNCTION_BODY_BYTES, type Reply, type RequestContext } from "./http/reply.ts";
import { AUTH_PREFIX, handleAuth } from "./routes/auth.ts";
import type { Backend } from "./routes/context.ts";
import { handleMailbox, MAILBOX_PATH } from "./routes/dev_mailbox.ts";
import { FUNCTIONS_PREFIX, handleFunctions } from "./routes/functions.ts";
import { handleRest, REST_PREFIX, restErrorReply } from "./routes/rest.ts";
import { loadCatalogue } from "./rest/catalogue.ts";
import { attachRealtime, type Realtime } from "./realtime/realtime_server.ts";
import type { Settings } from "./settings.ts";

class BodyTooLarge extends Error {}

// An over-long body is read to its end and dropped, so the client hears the
// 413 instead of a reset connection.
function readBody(request: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
      else chunks.length = 0;
    });
    request.on("end", () => (size > limit ? reject(new BodyTooLarge()) : resolve(Buffer.concat(chunks))));
    request.on("error", reject);
  });
}

// Cue requests carry a screenshot and audio clips; everything else stays small.
function bodyLimit(path: string): number {
  return path.startsWith(FUNCTIONS_PREFIX) ? MAX_FUNCTION_BODY_BYTES : MAX_BODY_BYTES;
}

async function route(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const path = ctx.url.pathname;
  if (ctx.method === "OPTIONS") {
    return preflight(header(ctx, "origin"), header(ctx, "access-control-request-headers"));
  }
  let reply: Reply | null = null;
  if (path.startsWith(`${AUTH_PREFIX}/`)) reply = await handleAuth(ctx, backend);
  else if (path.startsWith(FUNCTIONS_PREFIX)) reply = await handleFunctions(ctx, backend);
  else if (path.startsWith(REST_PREFIX)) reply = await handleRest(ctx, backend);
  else if (path === MAILBOX_PATH) reply = await handleMailbox(ctx, backend);
  return reply ?? json(404, { message: "no Route matched with those values" });
}

function goneSignal(response: ServerResponse): AbortSignal {
  const gone = new AbortController();
  response.once("close", () => gone.abort());
  return gone.signal;
}

async function writeStream(response: ServerResponse, stream: AsyncIterable<string | Uint8Array>): Promise<void> {
  try {
    for await (const chunk of stream) {
      if (response.destroyed) break;
      // Honour back-pressure: a slow reader must not make the stand-in buffer everything.
      if (!response.write(chunk)) await new Promise((resolve) => response.once("drain", resolve));
    }
  } catch (error) {
    if (!(error instanceof DropConnection)) throw error;
    response.destroy();
  } finally {
    if (!response.destroyed) response.end();
  }
}

async function write(response: ServerResponse, reply: Reply, origin: string | undefined): Promise<void> {
  const headers: Record<string, string> = { ...corsHeaders(origin), ...reply.headers };
  let body: string | undefined;
  if (reply.stream !== undefined) {
    headers["cache-control"] ??= "no-cache";
    response.writeHead(reply.status, headers);
    await writeStream(response, reply.stream);
    return;
  }
  if (reply.json_text !== undefined) {
    headers["content-type"] = "application/json; charset=utf-8";
    body = reply.json_text;
  } else if (reply.json !== undefined) {
    headers["content-type"] = "application/json; charset=utf-8";
    body = JSON.stringify(reply.json);
  } else if (reply.html !== undefined) {
    headers["content-type"] = "text/html; charset=utf-8";
    headers["content-security-policy"] = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http: halcyra:";
    body = reply.html;
  } else if (reply.text !== undefined) {
    headers["content-type"] = "text/plain; charset=utf-8";
    body = reply.text;
  }
  response.writeHead(reply.status, headers);
  response.end(body);
}

export interface RunningBackend {
  port: number;
  url: string;
  backend: Backend;
  close(): Promise<void>;
}

export async function startBackend(settings: Settings, log: (line: string) => void = () => {}): Promise<RunningBackend> {
  const db = await openDatabase(settings);
  let realtime: Realtime | null = null;
  try {
    const applied = await migrate(db);
    if (applied.length) log(`schema: applied ${applied.join(", ")}`);
  } catch (error) {
    await db.close();
    throw error;
  }
  let base_url = "";
  const backend: Backend = {
    settings,
    db,
    catalogue: await loadCatalogue(db),
    auth: new AuthService(
      db,
      {
        jwt_secret: settings.jwt_secret,
        access_token_ttl_seconds: settings.access_token_ttl_seconds,
        auto_confirm: settings.auto_confirm,
      },
      // The issuer names the listening address, known only after listen().
      () => `${base_url}${AUTH_PREFIX}`,
    ),
  };

  const server: Server = createServer(async (request, response) => {
    const started = Date.now();
    const origin = request.headers.origin;
    let reply: Reply;
    // Query strings are never logged: they can carry keys and sign-in codes.
    const path = (request.url ?? "/").split("?")[0] ?? "/";
    try {
      const ctx: RequestContext = {
        method: request.method ?? "GET",
        url: new URL(request.url ?? "/", base_url),
        headers: request.headers,
        body: await readBody(request, bodyLimit(path)),
        base_url,
        gone: goneSignal(response),
      };
      reply = await route(ctx, backend);
    } catch (error) {
      if (error instanceof BodyTooLarge) {
        const message = `Request body is too large: the limit is ${bodyLimit(path)} bytes`;
        reply = path.startsWith(REST_PREFIX) ? restErrorReply(413, "PGRST413", message) : json(413, { message });
        // The rest of the body is not read; the connection cannot be reused.
        reply.headers = { ...reply.headers, connection: "close" };
      } else {
        log(`error handling ${request.method} ${path}: ${(error as Error).stack ?? String(error)}`);
        reply = json(500, { message: "Internal error in the backend stand-in" });
      }
    }
    if (!response.destroyed) {
      try {
        await write(response, reply, origin);
      } catch (error) {
        log(`error writing ${request.method} ${path}: ${(error as Error).message}`);
        response.destroy();
      }
    }
    log(`${request.method} ${path} ${reply.status} ${Date.now() - started}ms`);
  });

  realtime = await attachRealtime(server, backend, log);
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  base_url = `http://127.0.0.1:${port}`;
  return {
    port,
    url: base_url,
    backend,
    close: async () => {
      await realtime?.close();
      await new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      await db.close();
    },
  };
}
