// Settings come from the environment only; every one has a local default so
// `npm start` works with nothing set. Secrets are never logged.
import { homedir } from "node:os";
import { join } from "node:path";

export interface Settings {
  port: number;
  database_path: string;
  jwt_secret: string;
  access_token_ttl_seconds: number;
  anon_key: string;
  auto_confirm: boolean;
  speech_secret: string;
  speech_key_ttl_seconds: number;
}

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
  return join(state, "halcyra-dev", "backend.sqlite");
}

export function loadSettings(env: NodeJS.ProcessEnv = process.env): Settings {
  return {
    port: integer(env, "PORT", 54321, 0, 65535),
    database_path: env.HALCYRA_DEV_DB && env.HALCYRA_DEV_DB !== "" ? env.HALCYRA_DEV_DB : defaultDatabasePath(env),
    jwt_secret: secret(env, "HALCYRA_DEV_JWT_SECRET", DEV_JWT_SECRET),
    access_token_ttl_seconds: integer(env, "HALCYRA_DEV_TOKEN_TTL", 3600, 1, 7 * 24 * 3600),
    anon_key: env.HALCYRA_DEV_ANON_KEY && env.HALCYRA_DEV_ANON_KEY !== "" ? env.HALCYRA_DEV_ANON_KEY : DEV_ANON_KEY,
    auto_confirm: flag(env, "HALCYRA_DEV_AUTOCONFIRM"),
    speech_secret: secret(env, "HALCYRA_DEV_SPEECH_SECRET", DEV_SPEECH_SECRET),
    speech_key_ttl_seconds: integer(env, "HALCYRA_DEV_SPEECH_KEY_TTL", 600, 1, 3600),
  };
}
