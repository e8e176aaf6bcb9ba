// The short-lived speech credential and the checks a backend answer must pass to become one.
import { asRecord } from "../../account/backend/answer_body";
import { speechSettings } from "./speech_settings";

export interface SpeechGrant {
  token: string;
  region: string;
  // Empty when the backend names no address: the audio service then uses its own setting.
  wsUrl: string;
  expiresAt: number;
  maxSessionMs?: number;
}

export class GrantError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code: string | null,
    readonly fatal: boolean,
  ) {
    super(message);
    this.name = "GrantError";
  }
}

export const legacyTokenText =
  "The server returned an old-style speech token; realtime captions use backup transcription until interview-proxy is redeployed.";

const fatalCodes = new Set([
  "session_expired",
  "account_disabled",
  "feature_disabled",
  "access_denied",
  "invalid_client",
  "update_required",
]);

export function isFatalRefusal(status: number, code: string | null, error: unknown): boolean {
  // The proxy's own "Unauthorized" answer is a sign-in to refresh, not a refusal of the account.
  if (status === 401 && error === "Unauthorized") return false;
  return (code !== null && fatalCodes.has(code)) || status === 401 || status === 403 || status === 426;
}

// A secure WebSocket address on the provider's domain or one of its subdomains.
export function isProviderAddress(address: string, domain = speechSettings.providerDomain): boolean {
  try {
    const url = new URL(address);
    const host = url.hostname.toLowerCase();
    return url.protocol === "wss:" && (host === domain || host.endsWith(`.${domain}`));
  } catch {
    return false;
  }
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

// Builds the grant from the answer's payload, or throws the legacy-token refusal.
export function grantFromPayload(payload: unknown, requestedAt: number): SpeechGrant {
  const record = asRecord(payload) ?? {};
  const token = typeof record.token === "string" ? record.token.trim() : "";
  const wsUrl = typeof record.ws_url === "string" ? record.ws_url.trim() : "";
  const tokenOk = token !== "" && !token.startsWith("eyJ") && token.length <= 2048 && !/\s/.test(token);
  if (!tokenOk || (wsUrl !== "" && !isProviderAddress(wsUrl))) {
    throw new GrantError(legacyTokenText, 400, "legacy_token", false);
  }
  const expiresIn = Math.min(3_600_000, Math.max(0, numberOr(record.expires_in_ms, 0)));
  const maxSession = numberOr(record.max_session_ms, 0);
  const grant: SpeechGrant = {
    token,
    region: typeof record.region === "string" ? record.region : "",
    wsUrl,
    expiresAt: requestedAt + expiresIn,
  };
  if (maxSession >= 60_000) grant.maxSessionMs = Math.min(maxSession, 18_000_000);
  return grant;
}
