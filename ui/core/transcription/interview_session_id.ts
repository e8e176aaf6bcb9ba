// The id of the current interview session, kept for the tab in session storage.
import { readString, storageKeys, writeString } from "../storage";

export function currentInterviewSessionId(): string {
  const stored = readString(storageKeys.activeSessionId, "session");
  if (stored) return stored;
  const created = crypto.randomUUID();
  writeString(storageKeys.activeSessionId, created, "session");
  return created;
}
