// The WebSocket endpoint /transcribe-websocket on 127.0.0.1, and the
// temporary-key API. Any other path is refused.
import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import type { Settings } from "./settings.ts";
import { createTemporaryKey, TEMPORARY_KEY_PATH } from "./temporary_key_api.ts";
import { TranscriptionStream } from "./transcription_stream.ts";

export const STREAM_PATH = "/transcribe-websocket";
// Largest message accepted: far above the 3200-byte frames clients send.
const MAX_MESSAGE_BYTES = 1024 * 1024;
const MAX_API_BODY_BYTES = 64 * 1024;

export interface RunningSpeech {
  port: number;
  url: string;
  close(): Promise<void>;
}

function handshakeKey(request: IncomingMessage): string | undefined {
  return request.headers.authorization?.match(/^Bearer\s+(\S+)\s*$/i)?.[1];
}

export async function startSpeech(settings: Settings, log: (line: string) => void = () => {}): Promise<RunningSpeech> {
  const server = createServer((request, response) => {
    const path = (request.url ?? "/").split("?")[0];
    if (request.method === "POST" && path === TEMPORARY_KEY_PATH) {
      let body = "";
      let size = 0;
      request.on("data", (chunk: Buffer) => {
        size += chunk.length;
        if (size <= MAX_API_BODY_BYTES) body += chunk.toString("utf8");
      });
      request.on("end", () => {
        const answer =
          size > MAX_API_BODY_BYTES
            ? { status: 413, body: { status_code: 413, error_type: "invalid_request", message: "The request body is too large." } }
            : createTemporaryKey(request.headers.authorization, body, settings);
        log(`temporary key request: ${answer.status}`);
        response.writeHead(answer.status, { "content-type": "application/json" });
        response.end(JSON.stringify(answer.body));
      });
      return;
    }
    response.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
    response.end(`This is the local speech service: open a WebSocket to ${STREAM_PATH}.\n`);
  });
  const sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  let next_id = 1;

  server.on("upgrade", (request: IncomingMessage, socket: Duplex, head: Buffer) => {
    const path = (request.url ?? "/").split("?")[0];
    if (path !== STREAM_PATH) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
      return;
    }
    sockets.handleUpgrade(request, socket, head, (ws) => accept(ws, request));
  });

  function accept(ws: WebSocket, request: IncomingMessage): void {
    const id = next_id++;
    const stream = new TranscriptionStream(
      { ...settings, handshake_key: handshakeKey(request) },
      {
        send: (message) => ws.send(JSON.stringify(message)),
        close: (code, reason) => ws.close(code, reason),
        log: (line) => log(`#${id} ${line}`),
      },
    );
    log(`#${id} connected`);
    ws.on("message", (data, is_binary) => {
      const bytes = Array.isArray(data) ? Buffer.concat(data) : Buffer.from(data as ArrayBuffer);
      if (is_binary) stream.binary(bytes);
      else stream.text(bytes.toString("utf8"));
    });
    ws.on("close", (code) => {
      stream.disconnected();
      log(`#${id} closed (${code})`);
    });
    ws.on("error", (error) => log(`#${id} socket error: ${error.message}`));
  }

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, "127.0.0.1", () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  return {
    port,
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        for (const ws of sockets.clients) ws.terminate();
        sockets.close();
        server.close(() => resolve());
      }),
  };
}
