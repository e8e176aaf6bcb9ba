// Per-user completion marks and questionnaire answers on this device.
import { storedUserId } from "../../account/backend/token_store";
import {
  perUserKeys,
  readJson,
  readString,
  removeKey,
  storageKeys,
  writeJson,
  writeString,
} from "../platform/storage";

const suffixed = (key: string, uid: string | null) => (uid ? `${key}.${uid}` : key);

export function guideDoneKey(uid: string | null = storedUserId()): string {
  return suffixed(storageKeys.guideDone, uid);
}

// A mark that cannot be read counts as done, so a broken storage never nags.
export function guideDone(uid: string | null = storedUserId()): boolean {
  try {
    return window.localStorage.getItem(guideDoneKey(uid)) === "1";
  } catch {
    return true;
  }
}

export function markGuideDone(uid: string | null = storedUserId()): void {
  writeString(guideDoneKey(uid), "1");
}

// A skipped questionnaire is remembered here until its save goes through, so a failed save
// (offline) does not bring the questionnaire back at the next start.
export function skipPendingKey(uid: string | null = storedUserId()): string {
  return uid ? `${perUserKeys.skipPending.prefix}${uid}` : perUserKeys.skipPending.withoutUser;
}

export function skipPending(uid: string | null = storedUserId()): boolean {
  return readString(skipPendingKey(uid)) === "1";
}

export function markSkipPending(pending: boolean, uid: string | null = storedUserId()): void {
  if (pending) writeString(skipPendingKey(uid), "1");
  else removeKey(skipPendingKey(uid));
}

export interface ResearchAnswers {
  discovery: string;
  timeline: string;
  challenge: string;
  productUpdates: boolean;
  completedAt?: string;
}

export function researchKey(uid: string | null = storedUserId()): string {
  return `halcyraai.research.v1.${uid ?? "local"}`;
}

export function readResearchAnswers(uid: string | null = storedUserId()): ResearchAnswers {
  const stored = readJson(researchKey(uid));
  const value = stored && typeof stored === "object" ? (stored as Partial<ResearchAnswers>) : {};
  const answers: ResearchAnswers = {
    discovery: typeof value.discovery === "string" ? value.discovery : "",
    timeline: typeof value.timeline === "string" ? value.timeline : "",
    challenge: typeof value.challenge === "string" ? value.challenge : "",
    productUpdates: value.productUpdates === true,
  };
  if (typeof value.completedAt === "string") answers.completedAt = value.completedAt;
  return answers;
}

export function writeResearchAnswers(answers: ResearchAnswers, uid: string | null = storedUserId()): void {
  writeJson(researchKey(uid), answers);
}

export function researchExportText(uid: string | null = storedUserId()): string {
  return JSON.stringify(readResearchAnswers(uid), null, 2);
}

export const researchExportName = "halcyraai-preferences.json";

// Saves the answers file through the page's download.
export function exportResearchAnswers(): void {
  const blob = new Blob([researchExportText()], { type: "application/json" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = researchExportName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export function hasUnsuffixedProfileCache(): boolean {
  return readString(storageKeys.userProfile) !== null;
}
