// Starts the real `npm start` entry point on a free port and talks to it as
// a streaming client does.
import { spawn, type ChildProcess } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import WebSocket from "ws";

const PACKAGE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

export interface SpeechProcess {
  url: string;
  ws_url: string;
  stop(): Promise<void>;
}

export function runSpeechProcess(env: Record<string, string>) {
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: PACKAGE_DIR,
    env: { ...process.env, PORT: "0", ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr!.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  return { child, stderr: () => stderr };
}

export async function startSpeechProcess(env: Record<string, string> = {}): Promise<SpeechProcess> {
  const { child, stderr } = runSpeechProcess(env);
  const url = await new Promise<string>((resolve, reject) => {
    let stdout = "";
    const timer = setTimeout(() => reject(new Error(`speech stand-in did not start in 15 s:\n${stderr()}`)), 15000);
    child.stdout!.on("data", (chunk: Buffer) => {
      stdout += chunk.toString();
      const match = stdout.match(/^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`speech stand-in exited with ${code}:\n${stderr()}`));
    });
  });
  return {
    url,
    ws_url: `${url.replace(/^http/, "ws")}/transcribe-websocket`,
    stop: async () => {
      if (child.exitCode !== null) return;
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    },
  };
}

export interface Client {
  ws: WebSocket;
  messages: any[];
  /** Resolves with the close code once the server closes the stream. */
  closed: Promise<number>;
  /** Waits until a received message satisfies the predicate. */
  waitFor(predicate: (message: any) => boolean, timeout_ms?: number): Promise<any>;
}

export async function connect(ws_url: string, headers: Record<string, string> = {}): Promise<Client> {
  const ws = new WebSocket(ws_url, { headers });
  const messages: any[] = [];
  const waiters: { predicate: (m: any) => boolean; resolve: (m: any) => void }[] = [];
  ws.on("message", (data) => {
    const message = JSON.parse(data.toString());
    messages.push(message);
    for (const waiter of [...waiters]) {
      if (waiter.predicate(message)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(message);
      }
    }
  });
  const closed = new Promise<number>((resolve) => ws.once("close", (code) => resolve(code)));
  await new Promise<void>((resolve, reject) => {
    ws.once("open", () => resolve());
    ws.once("error", reject);
  });
  return {
    ws,
    messages,
    closed,
    waitFor(predicate, timeout_ms = 5000) {
      const seen = messages.find(predicate);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no matching message in ${timeout_ms} ms; got ${JSON.stringify(messages)}`)), timeout_ms);
        waiters.push({ predicate, resolve: (m) => (clearTimeout(timer), resolve(m)) });
      });
    },
  };
}

export function startRequest(api_key: string | undefined, overrides: Record<string, unknown> = {}): string {
  return JSON.stringify({
    api_key,
    model: "stt-rt-v5",
    audio_format: "pcm_s16le",
    sample_rate: 16000,
    num_channels: 1,
    enable_endpoint_detection: true,
    max_endpoint_delay_ms: 500,
    language_hints: ["en"],
    language_hints_strict: true,
    ...overrides,
  });
}

/** 16 kHz mono s16le: a 440 Hz tone of the given length (amplitude 0 gives silence). */
export function tone(ms: number, amplitude = 0.3, rate = 16000): Buffer {
  const samples = Math.round((rate * ms) / 1000);
  const buffer = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i += 1) {
    buffer.writeInt16LE(Math.round(amplitude * 32767 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  }
  return buffer;
}

/** Sends audio as a streaming client does: binary frames of at most 3200 bytes. */
export function sendAudio(client: Client, audio: Buffer): void {
  for (let offset = 0; offset < audio.length; offset += 3200) client.ws.send(audio.subarray(offset, offset + 3200));
}

export const textOf = (message: any): string => (message.tokens ?? []).map((t: any) => t.text).join("");
export const hasFinalText = (message: any) => (message.tokens ?? []).some((t: any) => t.is_final && !t.text.startsWith("<"));
