// Speech grants from the real provider: its temporary-key API, called with the provider key of
// this backend, mints the short-lived key a client streams with. The provider key itself never
// leaves this process except to that API, and never appears in a log or an answer.
import { ActionFailure } from "./envelope.ts";

export interface SpeechProviderSettings {
  speech_provider_key: string;
  /** Base address of the provider's REST API (the temporary-key API is under it). */
  speech_provider_api_url: string;
  /** The provider's real-time address, named in every grant. */
  speech_provider_ws_url: string;
}

export interface ProviderGrant {
  token: string;
  expires_in_ms: number;
  ws_url: string;
}

const TEMPORARY_KEY_PATH = "/v1/auth/temporary-api-key";
const REQUEST_TIMEOUT_MS = 10_000;

function unavailable(message: string, key: string): ActionFailure {
  const said = message.split(key).join("***").replace(/\s+/g, " ").trim().slice(0, 300);
  return new ActionFailure(502, "speech_unavailable", said);
}

function messageOf(body: string): string {
  try {
    const value = JSON.parse(body) as Record<string, unknown>;
    for (const field of ["message", "error_message", "error", "error_type"]) {
      if (typeof value[field] === "string" && value[field] !== "") return value[field] as string;
    }
  } catch {
    // not JSON: the text is the message
  }
  return body.trim();
}

export async function mintProviderKey(settings: SpeechProviderSettings, lifetime_seconds: number): Promise<ProviderGrant> {
  const key = settings.speech_provider_key;
  const url = `${settings.speech_provider_api_url.replace(/\/+$/, "")}${TEMPORARY_KEY_PATH}`;
  const asked = Date.now();
  let response: Response;
  try {
    response = await fetch(url, {
      method: "POST",
      headers: { authorization: `Bearer ${key}`, "content-type": "application/json" },
      body: JSON.stringify({ usage_type: "transcribe_websocket", expires_in_seconds: lifetime_seconds }),
      redirect: "error",
      signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    });
  } catch (error) {
    const cause = (error as { cause?: { code?: string } }).cause?.code ?? (error as Error).message;
    throw unavailable(`The speech provider could not be reached: ${cause}`, key);
  }
  const body = await response.text().catch(() => "");
  if (!response.ok) {
    const said = messageOf(body);
    const verb = response.status === 401 || response.status === 403 ? "refused this backend's provider key" : "did not issue a speech key";
    throw unavailable(`The speech provider ${verb} (status ${response.status})${said ? `: ${said}` : "."}`, key);
  }
  let answer: { api_key?: unknown; expires_at?: unknown };
  try {
    answer = JSON.parse(body) as typeof answer;
  } catch {
    throw unavailable("The speech provider answered without a key.", key);
  }
  if (typeof answer.api_key !== "string" || answer.api_key === "") throw unavailable("The speech provider answered without a key.", key);
  const expires = typeof answer.expires_at === "string" ? Date.parse(answer.expires_at) : Number.NaN;
  const expires_in_ms = Number.isFinite(expires) ? Math.max(0, expires - asked) : lifetime_seconds * 1000;
  return { token: answer.api_key, expires_in_ms: Math.min(expires_in_ms, lifetime_seconds * 1000), ws_url: settings.speech_provider_ws_url };
}
