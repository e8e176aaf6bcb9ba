// Settings come from the environment; every one has a local default.
import { PACES, type Pace } from "./pacing.ts";
import { loadScript } from "./script.ts";

export interface Settings {
  port: number;
  test_key: string;
  speech_secret: string;
  script: string[];
  threshold_rms: number;
  idle_timeout_ms: number;
  pace: Pace;
}

export const DEV_SPEECH_KEY = "halcyra-dev-speech-key";
// Must equal the backend stand-in's default, which signs the temporary keys.
export const DEV_SPEECH_SECRET = "halcyra-dev-speech-secret-not-for-production-use";

export class SettingsError extends Error {}

function number(env: NodeJS.ProcessEnv, name: string, fallback: number, min: number, max: number, whole: boolean): number {
  const raw = env[name];
  if (raw === undefined || raw.trim() === "") return fallback;
  const value = Number(raw);
  if (!Number.isFinite(value) || value < min || value > max || (whole && !Number.isInteger(value))) {
    throw new SettingsError(`${name} must be a ${whole ? "whole " : ""}number from ${min} to ${max}, got "${raw}"`);
  }
  return value;
}

function pace(env: NodeJS.ProcessEnv): Pace {
  const raw = (env.HALCYRA_DEV_SPEECH_PACE ?? "").trim();
  if (raw === "") return "utterance";
  if (!(PACES as readonly string[]).includes(raw)) {
    throw new SettingsError(`HALCYRA_DEV_SPEECH_PACE must be one of ${PACES.join(", ")}, got "${raw}"`);
  }
  return raw as Pace;
}

export function loadSettings(env: NodeJS.ProcessEnv = process.env): Settings {
  const test_key = env.HALCYRA_DEV_SPEECH_KEY && env.HALCYRA_DEV_SPEECH_KEY !== "" ? env.HALCYRA_DEV_SPEECH_KEY : DEV_SPEECH_KEY;
  const speech_secret = env.HALCYRA_DEV_SPEECH_SECRET ?? DEV_SPEECH_SECRET;
  if (speech_secret.length < 32) throw new SettingsError("HALCYRA_DEV_SPEECH_SECRET must be at least 32 characters long");
  return {
    port: number(env, "PORT", 54322, 0, 65535, true),
    test_key,
    speech_secret,
    script: loadScript(env.HALCYRA_DEV_SPEECH_SCRIPT),
    threshold_rms: number(env, "HALCYRA_DEV_SPEECH_THRESHOLD", 0.01, 0.0001, 1, false),
    idle_timeout_ms: number(env, "HALCYRA_DEV_SPEECH_IDLE_TIMEOUT_MS", 20000, 100, 3_600_000, true),
    pace: pace(env),
  };
}
