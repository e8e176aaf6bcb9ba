// The user's profile row in `user_profiles`, cached on this device.
import { backendHeaders } from "../../account/app_headers";
import { backendUrl, restTables } from "../../account/backend_contract";
import { getAccessToken, storedUserId } from "../../account/token_store";
import { readJson, writeJson } from "../storage";
import { userProfileCacheKey } from "./onboarding_marks";

export type PrimaryGoal = "coding" | "system_design" | "behavioral" | "client_meetings" | "general";

export interface UserProfile {
  user_id?: string;
  full_name?: string;
  age?: number | null;
  date_of_birth?: string | null;
  primary_goal?: PrimaryGoal;
  target_role?: string;
  experience_level?: string;
  onboarding_completed?: boolean;
  updated_at?: string;
  [column: string]: unknown;
}

export const profileSaveErrors = {
  signedOut: "Please sign in to save your profile.",
  failed: "Your profile could not be saved. Please check your connection and try again.",
  accountChanged: "Your account changed. Please try again.",
} as const;

export function cachedProfile(uid: string | null = storedUserId()): UserProfile | null {
  const value = readJson(userProfileCacheKey(uid));
  return value && typeof value === "object" && !Array.isArray(value) ? (value as UserProfile) : null;
}

export function cacheProfile(profile: UserProfile, uid: string | null = storedUserId()): void {
  writeJson(userProfileCacheKey(uid), profile);
}

export async function loadProfile(): Promise<UserProfile | null> {
  const token = getAccessToken();
  const uid = storedUserId();
  if (!token || !uid) return cachedProfile(uid);
  try {
    const path = `${restTables.userProfiles}?user_id=eq.${encodeURIComponent(uid)}&select=*&limit=1`;
    const response = await fetch(backendUrl(path), { headers: backendHeaders(token) });
    if (!response.ok) return cachedProfile(uid);
    const rows = (await response.json()) as unknown;
    if (!Array.isArray(rows) || rows.length === 0) return null;
    if (storedUserId() !== uid) return null;
    const row = rows[0] as UserProfile;
    cacheProfile(row, uid);
    return row;
  } catch {
    return cachedProfile(uid);
  }
}

export async function saveProfile(fields: UserProfile): Promise<UserProfile> {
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
    response = await fetch(backendUrl(`${restTables.userProfiles}?on_conflict=user_id`), {
      method: "POST",
      headers: { ...backendHeaders(token), Prefer: "resolution=merge-duplicates,return=representation" },
      body: JSON.stringify(record),
    });
  } catch {
    throw new Error(profileSaveErrors.failed);
  }
  if (!response.ok) throw new Error(profileSaveErrors.failed);
  if (storedUserId() !== uid) throw new Error(profileSaveErrors.accountChanged);
  const rows = (await response.json().catch(() => null)) as unknown;
  const saved =
    Array.isArray(rows) && rows[0] && typeof rows[0] === "object"
      ? { ...record, ...(rows[0] as UserProfile) }
      : record;
  cacheProfile(saved, uid);
  return saved;
}
