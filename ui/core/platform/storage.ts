// Browser storage with defensive access: storage that throws (disabled, quota) counts as
// absent on read and is ignored on write, and JSON that does not parse counts as absent.

type Area = "local" | "session";

function areaOf(which: Area): Storage | null {
  try {
    return which === "local" ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}

export function readString(key: string, which: Area = "local"): string | null {
  try {
    return areaOf(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeString(key: string, value: string, which: Area = "local"): void {
  try {
    areaOf(which)?.setItem(key, value);
  } catch {
    // Storage unavailable: the UI keeps working with in-memory values.
  }
}

export function removeKey(key: string, which: Area = "local"): void {
  try {
    areaOf(which)?.removeItem(key);
  } catch {
    // Nothing to remove when storage is unavailable.
  }
}

export function readJson(key: string, which: Area = "local"): unknown {
  const raw = readString(key, which);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown, which: Area = "local"): void {
  writeString(key, JSON.stringify(value), which);
}

export function keysWithPrefix(prefix: string, which: Area = "local"): string[] {
  const found: string[] = [];
  try {
    const storage = areaOf(which);
    if (!storage) return found;
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key !== null && key.startsWith(prefix)) found.push(key);
    }
  } catch {
    // Treat unreadable storage as empty.
  }
  return found;
}

export function readOnOff(key: string, fallback: boolean): boolean {
  const raw = readString(key);
  if (raw === "on") return true;
  if (raw === "off") return false;
  return fallback;
}

/**
 * Keys kept per signed-in user, "{prefix}{uid}", with the key used when nobody is signed in.
 * Sign-out and account switching clear these by user.
 */
export const perUserKeys = {
  turns: { prefix: "halcyraai.interview.turns.", withoutUser: "halcyraai.interview.turns.v2" },
  userProfile: { prefix: "halcyraai.user_profile.", withoutUser: "halcyraai.user_profile" },
  tutorialDone: { prefix: "halcyraai.tutorial.done.", withoutUser: "halcyraai.tutorial.done" },
  guideDone: { prefix: "halcyraai.guide.v3.", withoutUser: "halcyraai.guide.v3" },
  research: { prefix: "halcyraai.research.v1.", withoutUser: "halcyraai.research.v1.local" },
  // A questionnaire skip whose save has not reached the backend yet.
  skipPending: {
    prefix: "halcyraai.onboarding_skip_pending.",
    withoutUser: "halcyraai.onboarding_skip_pending",
  },
} as const;

export const storageKeys = {
  language: "halcyraai.language",
  appearance: "halcyraai.appearance",
  zoom: "halcyraai.zoom",
  windowOpacity: "halcyraai.window_opacity",
  autofollow: "halcyraai.autofollow",
  liveTranscription: "halcyraai.live_transcription",
  transcribeMic: "halcyraai.transcribe_mic",
  tutorialDone: perUserKeys.tutorialDone.withoutUser,
  guideDone: perUserKeys.guideDone.withoutUser,
  customTools: "halcyraai.custom_tools",
  activeMode: "halcyraai.active_mode",
  answerStyle: "halcyraai.answer_style",
  modeToolsPrefix: "halcyraai.mode_tools.",
  modeAnswerStylePrefix: "halcyraai.mode_answer_style.",
  user: "halcyraai.user",
  userProfile: perUserKeys.userProfile.withoutUser,
  expiresAt: "halcyraai.expires_at",
  accessToken: "halcyraai.access_token",
  refreshToken: "halcyraai.refresh_token",
  turnsLocal: perUserKeys.turns.withoutUser,
  activeSessionId: "halcyraai.active_session_id",
  pkceVerifier: "halcyraai.pkce_verifier",
} as const;

export type PerUserKey = keyof typeof perUserKeys;

export function userKey(kind: PerUserKey, uid: string | null): string {
  const entry = perUserKeys[kind];
  return uid ? `${entry.prefix}${uid}` : entry.withoutUser;
}

export function turnsKeyFor(uid: string): string {
  return userKey("turns", uid);
}

export function userProfileKeyFor(uid: string): string {
  return userKey("userProfile", uid);
}
