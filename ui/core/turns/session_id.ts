// The interview session id: a UUID kept in session storage for the running page.
import { readString, removeKey, storageKeys, writeString } from "../platform/storage";

const uuidForm = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isSessionUuid(value: string | null): value is string {
  return value !== null && uuidForm.test(value);
}

export function randomUuid(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = [...crypto.getRandomValues(new Uint8Array(16))];
  const hex = bytes
    .map((byte, index) => (index === 6 ? (byte & 0x0f) | 0x40 : index === 8 ? (byte & 0x3f) | 0x80 : byte))
    .map((byte) => byte.toString(16).padStart(2, "0"))
    .join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The current id, created on demand; a stored value that is not a UUID is replaced. */
export function currentSessionId(): string {
  const stored = readString(storageKeys.activeSessionId, "session");
  if (isSessionUuid(stored)) return stored;
  return newSessionId();
}

export function newSessionId(): string {
  const id = randomUuid();
  writeString(storageKeys.activeSessionId, id, "session");
  return id;
}

/** Makes a known session the current one again (a page loaded again resumes it). */
export function adoptSessionId(id: string): void {
  writeString(storageKeys.activeSessionId, id, "session");
}

export function forgetSessionId(): void {
  removeKey(storageKeys.activeSessionId, "session");
}
