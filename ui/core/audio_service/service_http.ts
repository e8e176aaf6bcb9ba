// The audio service's HTTP requests. None ever fails the caller: fire-and-forget requests
// ignore errors, reading requests answer null.
import { tolerantCall } from "../platform/bridge";
import { usableEndpoint } from "./address_discovery";
import { httpUrl } from "./service_endpoint";

export interface LevelReading {
  mic: number;
  sys: number;
  mic_active: boolean;
  sys_active: boolean;
  mic_device: string;
  sys_device: string;
  // Absent when the service does not say: the silence rule then reads the socket's own flags.
  mic_speaking?: boolean;
  sys_speaking?: boolean;
  last_voice_at?: number;
}

export interface DualAudio {
  mic: Blob | null;
  sys: Blob | null;
}

function serviceFetch(path: string, init: RequestInit = {}): Promise<Response> {
  const endpoint = usableEndpoint();
  if (!endpoint) return Promise.reject(new Error("the audio service has not reported ready yet"));
  return fetch(httpUrl(endpoint, path), { cache: "no-store", ...init });
}

async function post(path: string, body?: unknown): Promise<void> {
  try {
    await serviceFetch(path, {
      method: "POST",
      ...(body === undefined
        ? {}
        : { headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) }),
    });
  } catch (error) {
    console.debug(`[audio] POST ${path} failed:`, error);
  }
}

async function readJson(path: string, init: RequestInit = {}): Promise<Record<string, unknown> | null> {
  try {
    const response = await serviceFetch(path, init);
    if (!response.ok) return null;
    const value: unknown = await response.json();
    return value && typeof value === "object" && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === "string" ? value : "");
const flag = (value: unknown) => (typeof value === "boolean" ? value : undefined);

export async function fetchLevels(): Promise<LevelReading | null> {
  const body = await readJson("/levels");
  if (!body) return null;
  return {
    mic: num(body.mic),
    sys: num(body.sys),
    mic_active: body.mic_active === true,
    sys_active: body.sys_active === true,
    mic_device: text(body.mic_device),
    sys_device: text(body.sys_device),
    mic_speaking: flag(body.mic_speaking),
    sys_speaking: flag(body.sys_speaking),
    last_voice_at:
      typeof body.last_voice_at === "number" && Number.isFinite(body.last_voice_at)
        ? body.last_voice_at
        : undefined,
  };
}

export function wavBlobFromBase64(encoded: unknown): Blob | null {
  if (typeof encoded !== "string" || encoded === "") return null;
  try {
    const binary = atob(encoded);
    const bytes = new Uint8Array(binary.length);
    for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
    return new Blob([bytes], { type: "audio/wav" });
  } catch {
    return null;
  }
}

export async function fetchDualAudio(): Promise<DualAudio | null> {
  const body = await readJson("/audio");
  if (!body) return null;
  const mic = wavBlobFromBase64(body.mic_wav_b64);
  const sys = wavBlobFromBase64(body.sys_wav_b64);
  return mic || sys ? { mic, sys } : null;
}

export function fetchServiceDiagnostics(): Promise<Record<string, unknown> | null> {
  return readJson("/diagnostics", { signal: AbortSignal.timeout(4000) });
}

export const postSessionStart = () => post("/session/start");
export const stopAudioSession = () => post("/session/stop");
export const setAudioServiceMicTranscription = (enabled: boolean) => post("/mic_transcription", { enabled });
export const postServiceLanguage = (language: string) => post("/language", { language });
export const clearDualAudio = () => post("/clear");
export const postFlush = () => post("/flush");
export const reconnectAudioService = () => post("/reconnect");
// Both channels captured for their levels alone, for a while: the meters move outside a session.
export const watchLevels = (seconds: number) => post("/levels/watch", { seconds });

// The system check's "Restart audio engine": the shell announces the new address afterwards.
export async function restartAudioService(): Promise<void> {
  await tolerantCall("restart_audio_service");
  await new Promise((resolve) => setTimeout(resolve, 1500));
}
