// The HTTP server: reads each request, answers CORS preflights, hands the
// request to the area its path belongs to and writes the route's reply.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { AuthService } from "./auth/auth_service.ts";
import { openDatabase } from "./db/database.ts";
import { corsHeaders, preflight } from "./http/cors.ts";
import { header, json, MAX_BODY_BYTES, MAX_FUNCTION_BODY_BYTES, type Reply, type RequestContext } from "./http/reply.ts";
import { AUTH_PREFIX, handleAuth } from "./routes/auth.ts";
import type { Backend } from "./routes/context.ts";
import { handleMailbox, MAILBOX_PATH } from "./routes/dev_mailbox.ts";
import { FUNCTIONS_PREFIX, handleFunctions } from "./routes/functions.ts";
import { handleRest, REST_PREFIX } from "./routes/rest.ts";
import { handleRpc, RPC_PREFIX } from "./routes/rpc.ts";
import type { Settings } from "./settings.ts";
import { TelemetryStore } from "./telemetry/telemetry_store.ts";

class BodyTooLarge extends Error {}

function readBody(request: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    request.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        reject(new BodyTooLarge());
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on("end", () => resolve(Buffer.concat(chunks)));
    request.on("error", reject);
  });
}

async function route(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const path = ctx.url.pathname;
  if (ctx.method === "OPTIONS") {
    return preflight(header(ctx, "origin"), header(ctx, "access-control-request-headers"));
  }
  let reply: Reply | null = null;
  if (path.startsWith(`${AUTH_PREFIX}/`)) reply = await handleAuth(ctx, backend);
  else if (path.startsWith(FUNCTIONS_PREFIX)) reply = await handleFunctions(ctx, backend);
  else if (path.startsWith(RPC_PREFIX)) reply = handleRpc(ctx, backend);
  else if (path.startsWith(REST_PREFIX)) reply = handleRest(ctx, backend);
  else if (path === MAILBOX_PATH) reply = handleMailbox(ctx, backend);
  return reply ?? json(404, { message: "no Route matched with those values" });
}

async function writeStream(response: ServerResponse, reply: Reply, headers: Record<string, string>): Promise<void> {
  headers["cache-control"] ??= "no-cache";
  response.writeHead(reply.status, headers);
  try {
    for await (const chunk of reply.stream!) {
      if (response.destroyed) break;
      response.write(chunk);
    }
  } finally {
    response.end();
  }
}

function write(response: ServerResponse, reply: Reply, origin: string | undefined): void {
  const headers: Record<string, string> = { ...corsHeaders(origin), ...reply.headers };
  if (reply.stream) {
    writeStream(response, reply, headers).catch(() => response.destroy());
    return;
  }
  let body: string | undefined;
  if (reply.json !== undefined) {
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
  close(): Promise<void>;
}

export async function startBackend(settings: Settings, log: (line: string) => void = () => {}): Promise<RunningBackend> {
  const db = openDatabase(settings.database_path);
  let base_url = "";
  const backend: Backend = {
    settings,
    db,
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
    telemetry: new TelemetryStore(db),
  };

  const server: Server = createServer(async (request, response) => {
    const started = Date.now();
    const origin = request.headers.origin;
    let reply: Reply;
    // Query strings are never logged: they can carry keys and sign-in codes.
    const path = (request.url ?? "/").split("?")[0];
    try {
      const ctx: RequestContext = {
        method: request.method ?? "GET",
        url: new URL(request.url ?? "/", base_url),
        headers: request.headers,
        body: await readBody(request, (path ?? "").startsWith(FUNCTIONS_PREFIX) ? MAX_FUNCTION_BODY_BYTES : MAX_BODY_BYTES),
        base_url,
      };
      reply = await route(ctx, backend);
    } catch (error) {
      if (error instanceof BodyTooLarge) {
        reply = json(413, { message: "Request body is too large" });
      } else {
        log(`error handling ${request.method} ${path}: ${(error as Error).stack ?? String(error)}`);
        reply = json(500, { message: "Internal error in the backend stand-in" });
      }
    }
    if (!response.destroyed) write(response, reply, origin);
    log(`${request.method} ${path} ${reply.status} ${Date.now() - started}ms`);
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  base_url = `http://127.0.0.1:${port}`;
  return {
    port,
    url: base_url,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => {
          db.close();
          resolve();
        });
        server.closeAllConnections();
      }),
  };
}
