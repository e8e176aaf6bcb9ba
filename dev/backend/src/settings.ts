// Settings come from the environment only; every one has a local default so
// `npm start` works with nothing set. Secrets are never logged.
import { homedir } from "node:os";
import { join } from "node:path";
import { signJwt } from "./auth/jwt.ts";

export interface Settings {
  port: number;
  /** PGlite data folder, or ":memory:". Used when database_url is empty. */
  database_path: string;
  /** A PostgreSQL server (postgres://…); empty for the embedded database. */
  database_url: string;
  jwt_secret: string;
  access_token_ttl_seconds: number;
  anon_key: string;
  /** The server-side key (role service_role, bypasses row security): the admin command's. */
  service_key: string;
  auto_confirm: boolean;
  speech_secret: string;
  speech_key_ttl_seconds: number;
  max_speech_session_ms: number;
  /** Refuse every speech grant with this code (tests of the client's fatal refusals); empty: grant. */
  speech_refusal: string;
  /** The real speech provider's API key; empty: grants are the speech stand-in's own keys. */
  speech_provider_key: string;
  speech_provider_api_url: string;
  speech_provider_ws_url: string;
}

/** Codes a speech grant refusal may carry, with the status each answers. */
export const SPEECH_REFUSALS: Record<string, number> = {
  session_expired: 401,
  account_disabled: 403,
  feature_disabled: 403,
  access_denied: 403,
  invalid_client: 401,
  update_required: 426,
  quota_exceeded: 429,
};

// A signed anon-role token for the dev secret below, in the shape the hosted
// project's public key has. The UI's build default must be the same value.
export const DEV_ANON_KEY =
  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJoYWxjeXJhLWRldiIsInJlZiI6ImhhbGN5cmEtbG9jYWwiLCJyb2xlIjoiYW5vbiIsImlhdCI6MTc2NjE4ODgwMCwiZXhwIjoyMDgxNTQ4ODAwfQ.tBKFdZ3bPitAOmKfJoyaybdfZ4HdJszihaxiAm3H1Jg";
export const DEV_JWT_SECRET = "halcyra-dev-jwt-secret-not-for-production-use";
export const DEV_SPEECH_SECRET = "halcyra-dev-speech-secret-not-for-production-use";

export class SettingsError extends Error {}

function integer(env: NodeJS.ProcessEnv, name: string, fallback: number, min: number, max: number): number {
  const raw = env[name];
  if (raw === undefined || raw.trim() === "") return fallback;
  const value = Number(raw);
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new SettingsError(`${name} must be a whole number from ${min} to ${max}, got "${raw}"`);
  }
  return value;
}

function flag(env: NodeJS.ProcessEnv, name: string): boolean {
  const raw = (env[name] ?? "").trim().toLowerCase();
  if (raw === "" || raw === "0" || raw === "false" || raw === "no") return false;
  if (raw === "1" || raw === "true" || raw === "yes") return true;
  throw new SettingsError(`${name} must be 1 or 0, got "${env[name]}"`);
}

function secret(env: NodeJS.ProcessEnv, name: string, fallback: string): string {
  const value = env[name] ?? fallback;
  if (value.length < 32) throw new SettingsError(`${name} must be at least 32 characters long`);
  return value;
}

export function defaultDatabasePath(env: NodeJS.ProcessEnv): string {
  const state = env.XDG_STATE_HOME && env.XDG_STATE_HOME !== "" ? env.XDG_STATE_HOME : join(homedir(), ".local", "state");
  return join(state, "halcyra-dev", "backend-pg");
}

/** A service-role key signed with the JWT secret; the same value for the same secret. */
export function serviceKeyFor(jwt_secret: string): string {
  return signJwt({ iss: "halcyra-dev", ref: "halcyra-local", role: "service_role", iat: 1766188800, exp: 2081548800 }, jwt_secret);
}

function speechRefusal(env: NodeJS.ProcessEnv): string {
  const value = (env.HALCYRA_DEV_SPEECH_REFUSE ?? "").trim();
  if (value !== "" && !Object.hasOwn(SPEECH_REFUSALS, value)) {
    throw new SettingsError(`HALCYRA_DEV_SPEECH_REFUSE must be one of ${Object.keys(SPEECH_REFUSALS).join(", ")}, got "${value}"`);
  }
  return value;
}

function databaseUrl(env: NodeJS.ProcessEnv): string {
  const value = (env.HALCYRA_DEV_DATABASE_URL ?? "").trim();
  if (value !== "" && !/^postgres(ql)?:\/\//.test(value)) {
    throw new SettingsError("HALCYRA_DEV_DATABASE_URL must be a postgres:// or postgresql:// address");
  }
  return value;
}

function address(env: NodeJS.ProcessEnv, name: string, fallback: string, schemes: string[]): string {
  const value = (env[name] ?? "").trim() || fallback;
  let scheme = "";
  try {
    scheme = new URL(value).protocol.replace(/:$/, "");
  } catch {
    // reported below
  }
  if (!schemes.includes(scheme)) throw new SettingsError(`${name} must be a ${schemes.join(":// or ")}:// address, got "${value}"`);
  return value;
}

export function loadSettings(env: NodeJS.ProcessEnv = process.env): Settings {
  const jwt_secret = secret(env, "HALCYRA_DEV_JWT_SECRET", DEV_JWT_SECRET);
  return {
    port: integer(env, "PORT", 54321, 0, 65535),
    database_path: env.HALCYRA_DEV_DB && env.HALCYRA_DEV_DB !== "" ? env.HALCYRA_DEV_DB : defaultDatabasePath(env),
    database_url: databaseUrl(env),
    jwt_secret,
    service_key: env.HALCYRA_DEV_SERVICE_KEY && env.HALCYRA_DEV_SERVICE_KEY !== "" ? env.HALCYRA_DEV_SERVICE_KEY : serviceKeyFor(jwt_secret),
    access_token_ttl_seconds: integer(env, "HALCYRA_DEV_TOKEN_TTL", 3600, 1, 7 * 24 * 3600),
    anon_key: env.HALCYRA_DEV_ANON_KEY && env.HALCYRA_DEV_ANON_KEY !== "" ? env.HALCYRA_DEV_ANON_KEY : DEV_ANON_KEY,
    auto_confirm: flag(env, "HALCYRA_DEV_AUTOCONFIRM"),
    speech_secret: secret(env, "HALCYRA_DEV_SPEECH_SECRET", DEV_SPEECH_SECRET),
    speech_key_ttl_seconds: integer(env, "HALCYRA_DEV_SPEECH_KEY_TTL", 600, 1, 3600),
    max_speech_session_ms: integer(env, "HALCYRA_DEV_SPEECH_MAX_SESSION_MS", 3_600_000, 60_000, 18_000_000),
    speech_refusal: speechRefusal(env),
    speech_provider_key: (env.HALCYRA_DEV_SPEECH_PROVIDER_KEY ?? "").trim(),
    speech_provider_api_url: address(env, "HALCYRA_DEV_SPEECH_PROVIDER_API_URL", "https://api.soniox.com", ["https", "http"]),
    speech_provider_ws_url: address(env, "HALCYRA_DEV_SPEECH_PROVIDER_WS_URL", "wss://stt-rt.soniox.com/transcribe-websocket", ["wss"]),
  };
}
