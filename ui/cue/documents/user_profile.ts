// The user's profile record (`user_profiles`), cached on the device per user.
import { backendHeaders } from "../../account/app_headers";
import { asRecord, readBody } from "../../account/answer_body";
import { backendUrl, restTables } from "../../account/backend_contract";
import { getAccessToken, storedUserId } from "../../account/token_store";
import { readJson, storageKeys, userProfileKeyFor, writeJson } from "../../core/storage";

export type PrimaryGoal = "coding" | "system_design" | "behavioral" | "client_meetings" | "general";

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

export const experienceLevels = [
  "Student / Entry-level (0-1 yr)",
  "Junior Engineer (1-3 yrs)",
  "Mid-level Engineer (3-5 yrs)",
  "Senior Engineer (5-8 yrs)",
  "Staff / Principal / Lead (8+ yrs)",
  "Manager / Director",
] as const;

export const profileTexts = {
  signInToSave: "Please sign in to save your profile.",
  saveFailed: "Your profile could not be saved. Please check your connection and try again.",
  accountChanged: "Your account changed. Please try again.",
} as const;

function cacheKey(uid: string | null): string {
  return uid ? userProfileKeyFor(uid) : storageKeys.userProfile;
}

export function cachedProfile(uid: string | null = storedUserId()): UserProfile | null {
  const value = asRecord(readJson(cacheKey(uid)));
  return value ? (value as UserProfile) : null;
}

function cacheProfile(uid: string | null, profile: UserProfile): void {
  writeJson(cacheKey(uid), profile);
}

export async function loadProfile(): Promise<UserProfile | null> {
  const token = getAccessToken();
  const uid = storedUserId();
  if (!token || !uid) return cachedProfile(uid);
  try {
    const query = `?user_id=eq.${encodeURIComponent(uid)}&select=*&limit=1`;
    const response = await fetch(backendUrl(restTables.userProfiles) + query, {
      headers: backendHeaders(token),
    });
    if (!response.ok) return cachedProfile(uid);
    const rows = await readBody(response);
    if (!Array.isArray(rows) || rows.length === 0) return null;
    const row = asRecord(rows[0]);
    if (!row) return null;
    if (storedUserId() !== uid) return null;
    cacheProfile(uid, row as UserProfile);
    return row as UserProfile;
  } catch (error) {
    console.warn("[profile] loading failed, using the cached profile:", error);
    return cachedProfile(uid);
  }
}

export async function saveProfile(fields: Partial<UserProfile>): Promise<UserProfile> {
  const token = getAccessToken();
  const uid = storedUserId();
  if (!token || !uid) throw new Error(profileTexts.signInToSave);
  const record: UserProfile = {
    ...fields,
    user_id: uid,
    onboarding_completed: true,
    updated_at: new Date().toISOString(),
  };
  let response: Response;
  try {
    response = await fetch(`${backendUrl(restTables.userProfiles)}?on_conflict=user_id`, {
      method: "POST",
      headers: { ...backendHeaders(token), Prefer: "resolution=merge-duplicates,return=representation" },
      body: JSON.stringify(record),
    });
  } catch {
    throw new Error(profileTexts.saveFailed);
  }
  if (!response.ok) throw new Error(profileTexts.saveFailed);
  if (storedUserId() !== uid) throw new Error(profileTexts.accountChanged);
  const rows = await readBody(response);
  const saved = asRecord(Array.isArray(rows) ? rows[0] : rows);
  const result = saved ? ({ ...record, ...saved } as UserProfile) : record;
  cacheProfile(uid, result);
  return result;
}
