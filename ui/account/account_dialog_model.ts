// What the account dialog shows, and account deletion through the backend's privacy function.
import type { UserProfile } from "./user_profile";
import { backendHeaders } from "./backend/app_headers";
import { asRecord, readBody } from "./backend/answer_body";
import { authorizedFetch, SessionEndedError } from "./backend/authorized_fetch";
import { ensureFresh } from "./backend/auth_session";
import { backendUrl, functionPaths } from "./backend/backend_contract";
import { getAccessToken, type UserRecord } from "./backend/token_store";

export const accountTexts = {
  signInFirst: "Please sign in again before deleting your account.",
  deleteFailed: "Could not delete the account. Please retry.",
  deleteFailedShown: "Could not delete your account.",
  saveFailed: "Your profile could not be saved. Please retry.",
  confirmWord: "DELETE",
} as const;

export function displayName(profile: UserProfile | null, user: UserRecord | null): string {
  const candidates = [profile?.full_name, user?.user_metadata?.full_name, user?.user_metadata?.name];
  for (const candidate of candidates)
    if (typeof candidate === "string" && candidate.trim() !== "") return candidate;
  return "Member";
}

export function displayEmail(user: UserRecord | null): string {
  return typeof user?.email === "string" && user.email !== "" ? user.email : "Signed in with Supabase";
}

export function profileSummary(profile: UserProfile | null): { label: string; value: string }[] {
  const goal = profile?.primary_goal ? String(profile.primary_goal).replace(/_/g, " ").toUpperCase() : "";
  const rows = [
    { label: "Target Role", value: profile?.target_role || "Software Engineer" },
    { label: "Experience", value: profile?.experience_level || "Professional" },
    { label: "Primary Interview Focus", value: goal || "TECHNICAL INTERVIEWS" },
  ];
  if (profile?.age !== null && profile?.age !== undefined)
    rows.push({ label: "Age", value: String(profile.age) });
  if (profile?.date_of_birth) rows.push({ label: "DOB", value: profile.date_of_birth });
  return rows;
}

export interface ProfileForm {
  fullName: string;
  age: string;
  dateOfBirth: string;
  targetRole: string;
  experienceLevel: string;
}

export function formFromProfile(profile: UserProfile | null): ProfileForm {
  return {
    fullName: profile?.full_name ?? "",
    age: profile?.age === null || profile?.age === undefined ? "" : String(profile.age),
    dateOfBirth: profile?.date_of_birth ?? "",
    targetRole: profile?.target_role ?? "",
    experienceLevel: profile?.experience_level ?? "",
  };
}

export function profileFields(form: ProfileForm, previous: UserProfile | null): Partial<UserProfile> {
  const age = Number.parseInt(form.age.trim(), 10);
  return {
    full_name: form.fullName.trim(),
    age: /^\d+$/.test(form.age.trim()) && Number.isFinite(age) ? age : null,
    date_of_birth: form.dateOfBirth.trim() || null,
    primary_goal: previous?.primary_goal ?? null,
    target_role: form.targetRole.trim(),
    experience_level: form.experienceLevel.trim(),
  };
}

export async function deleteAccount(email: string): Promise<void> {
  await ensureFresh();
  const token = getAccessToken();
  if (!token) throw new Error(accountTexts.signInFirst);
  let response: Response;
  try {
    response = await authorizedFetch(backendUrl(functionPaths.accountPrivacy), (accessToken) => ({
      method: "POST",
      headers: backendHeaders(accessToken),
      body: JSON.stringify({ action: "delete", email, confirmation: accountTexts.confirmWord }),
    }));
  } catch (error) {
    if (error instanceof SessionEndedError) throw error;
    throw new Error(accountTexts.deleteFailed, { cause: error });
  }
  const body = asRecord(await readBody(response));
  if (!response.ok || body?.ok !== true) {
    const error = body?.error;
    throw new Error(typeof error === "string" && error.trim() !== "" ? error : accountTexts.deleteFailed);
  }
}
