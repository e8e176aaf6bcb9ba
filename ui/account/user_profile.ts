// The user's profile record (`user_profiles`), cached on the device per user. The onboarding
// questionnaire and the account dialog edit it; the cue's context reads it.
import { readJson, userKey, writeJson } from "../core/platform/storage";
import { backendHeaders } from "./backend/app_headers";
import { asRecord, readBody } from "./backend/answer_body";
import { authorizedFetch, SessionEndedError } from "./backend/authorized_fetch";
import { backendUrl, restTables } from "./backend/backend_contract";
import { getAccessToken, storedUserId } from "./backend/token_store";

export const primaryGoals = ["coding", "system_design", "behavioral", "client_meetings", "general"] as const;
export type PrimaryGoal = (typeof primaryGoals)[number];

export function isPrimaryGoal(value: unknown): value is PrimaryGoal {
  return typeof value === "string" && (primaryGoals as readonly string[]).includes(value);
}

export const experienceLevels = [
  "Student / Entry-level (0-1 yr)",
  "Junior Engineer (1-3 yrs)",
  "Mid-level Engineer (3-5 yrs)",
  "Senior Engineer (5-8 yrs)",
  "Staff / Principal / Lead (8+ yrs)",
  "Manager / Director",
] as const;

// Columns come back as the backend stores them (null where unset); other columns are kept.
export interface UserProfile {
  user_id?: string;
  full_name?: string | null;
  age?: number | null;
  date_of_birth?: string | null;
  primary_goal?: PrimaryGoal | string | null;
  target_role?: string | null;
  experience_level?: string | null;
  onboarding_completed?: boolean;
  updated_at?: string;
  [column: string]: unknown;
}

export const profileSaveErrors = {
  signedOut: "Please sign in to save your profile.",
  failed: "Your profile could not be saved. Please check your connection and try again.",
  accountChanged: "Your account changed. Please try again.",
} as const;

/** "halcyraai.user_profile.{uid}", or the plain key while no user is known. */
export function profileCacheKey(uid: string | null): string {
  return userKey("userProfile", uid);
}

export function cachedProfile(uid: string | null = storedUserId()): UserProfile | null {
  const value = asRecord(readJson(profileCacheKey(uid)));
  return value ? (value as UserProfile) : null;
}

export function cacheProfile(profile: UserProfile, uid: string | null = storedUserId()): void {
  writeJson(profileCacheKey(uid), profile);
}

export async function loadProfile(): Promise<UserProfile | null> {
  const token = getAccessToken();
  const uid = storedUserId();
  if (!token || !uid) return cachedProfile(uid);
  try {
    const query = `?user_id=eq.${encodeURIComponent(uid)}&select=*&limit=1`;
    const response = await authorizedFetch(backendUrl(restTables.userProfiles) + query, (accessToken) => ({
      headers: backendHeaders(accessToken),
    }));
    if (!response.ok) return cachedProfile(uid);
    const rows = await readBody(response);
    if (!Array.isArray(rows) || rows.length === 0) return null;
    const row = asRecord(rows[0]);
    if (!row) return null;
    if (storedUserId() !== uid) return null;
    cacheProfile(row as UserProfile, uid);
    return row as UserProfile;
  } catch (error) {
    console.warn("[profile] loading failed, using the cached profile:", error);
    return cachedProfile(uid);
  }
}

export async function saveProfile(fields: Partial<UserProfile>): Promise<UserProfile> {
  const token = getAccessToken();
  const uid = storedUserId();
  if (!token || !uid) throw new Error(profileSaveErrors.signedOut);
  const record: UserProfile = {
    ...fields,
    user_id: uid,
    onboarding_completed: true,
    updated_at: new Date().toISOString(),
  };
  let response: Response;
  try {
    response = await authorizedFetch(
      `${backendUrl(restTables.userProfiles)}?on_conflict=user_id`,
      (accessToken) => ({
        method: "POST",
        headers: {
          ...backendHeaders(accessToken),
          Prefer: "resolution=merge-duplicates,return=representation",
        },
        body: JSON.stringify(record),
      }),
    );
  } catch (error) {
    if (error instanceof SessionEndedError) throw error;
    throw new Error(profileSaveErrors.failed, { cause: error });
  }
  if (!response.ok) throw new Error(profileSaveErrors.failed);
  if (storedUserId() !== uid) throw new Error(profileSaveErrors.accountChanged);
  const rows = await readBody(response);
  const saved = asRecord(Array.isArray(rows) ? rows[0] : rows);
  const result = saved ? ({ ...record, ...saved } as UserProfile) : record;
  cacheProfile(result, uid);
  return result;
}
