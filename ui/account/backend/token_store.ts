// Where the session's tokens live. Desktop mode keeps both tokens in page memory and mirrors the
// refresh token to the shell's secure session store, never to page storage; browser preview mode
// keeps them in local storage. Expiry and the user record are in local storage in both modes.
import { isDesktop, strictCall } from "../../core/platform/bridge";
import {
  readJson,
  readString,
  removeKey,
  storageKeys,
  writeJson,
  writeString,
} from "../../core/platform/storage";
import { expiryFromToken } from "./jwt";

export interface UserRecord {
  id?: string;
  email?: string;
  user_metadata?: { full_name?: string; name?: string; [key: string]: unknown };
  [key: string]: unknown;
}

let memoryAccessToken: string | null = null;
let memoryRefreshToken: string | null = null;
let generation = 0;
let secureQueue: Promise<void> = Promise.resolve();
let secureRestore: Promise<void> | null = null;

export function tokenGeneration(): number {
  return generation;
}

export function getAccessToken(): string | null {
  return isDesktop() ? memoryAccessToken : readString(storageKeys.accessToken);
}

export function getRefreshToken(): string | null {
  return isDesktop() ? memoryRefreshToken : readString(storageKeys.refreshToken);
}

// Secure-store writes run one after another, in order; their failures are ignored.
function queueSecureWrite(refreshToken: string | null): Promise<void> {
  const write = () =>
    refreshToken === null
      ? strictCall("secure_session_clear")
      : strictCall("secure_session_save", { data: refreshToken });
  secureQueue = secureQueue.then(() =>
    write().then(
      () => undefined,
      () => undefined,
    ),
  );
  return secureQueue;
}

export function secureStoreIdle(): Promise<void> {
  return secureQueue;
}

export function setTokens(tokens: { accessToken?: string | null; refreshToken?: string | null }): void {
  generation += 1;
  const { accessToken, refreshToken } = tokens;
  if (isDesktop()) {
    if (accessToken) memoryAccessToken = accessToken;
    if (refreshToken && refreshToken !== memoryRefreshToken) {
      memoryRefreshToken = refreshToken;
      void queueSecureWrite(refreshToken);
    }
    return;
  }
  if (accessToken) writeString(storageKeys.accessToken, accessToken);
  if (refreshToken) writeString(storageKeys.refreshToken, refreshToken);
}

export function clearTokens(): void {
  generation += 1;
  memoryAccessToken = null;
  memoryRefreshToken = null;
  removeKey(storageKeys.accessToken);
  removeKey(storageKeys.refreshToken);
  if (isDesktop()) void queueSecureWrite(null);
}

// Expiry in epoch seconds; when not stored it is taken from the token and written back.
// 0 means unknown.
export function readExpiry(): number {
  const stored = Number(readString(storageKeys.expiresAt) ?? "");
  if (Number.isFinite(stored) && stored > 0) return stored;
  const derived = expiryFromToken(getAccessToken());
  if (derived > 0) writeString(storageKeys.expiresAt, String(derived));
  return derived;
}

export function writeExpiry(
  answer: { expires_at?: unknown; expires_in?: unknown },
  nowMs = Date.now(),
): void {
  const at = Number(answer.expires_at);
  const inSeconds = Number(answer.expires_in);
  if (answer.expires_at !== undefined && answer.expires_at !== null && Number.isFinite(at) && at > 0) {
    writeString(storageKeys.expiresAt, String(Math.floor(at)));
  } else if (answer.expires_in !== undefined && answer.expires_in !== null && Number.isFinite(inSeconds)) {
    writeString(storageKeys.expiresAt, String(Math.floor(nowMs / 1000 + inSeconds)));
  } else {
    // A new token without a stated expiry must not inherit the old one; derive it from `exp`.
    removeKey(storageKeys.expiresAt);
  }
}

export function readStoredUser(): UserRecord | null {
  const value = readJson(storageKeys.user);
  return value && typeof value === "object" && !Array.isArray(value) ? (value as UserRecord) : null;
}

export function storedUserId(): string | null {
  const id = readStoredUser()?.id;
  return typeof id === "string" && id !== "" ? id : null;
}

export function writeStoredUser(user: UserRecord): void {
  writeJson(storageKeys.user, user);
}

async function runSecureRestore(): Promise<void> {
  const legacyAccess = readString(storageKeys.accessToken);
  const legacyRefresh = readString(storageKeys.refreshToken);
  const startGeneration = generation;
  // A failing secure store only means nothing is restored from it.
  const stored: unknown = await strictCall("secure_session_load").catch(() => null);
  if (typeof stored === "string" && stored !== "" && generation === startGeneration) {
    memoryRefreshToken = stored;
  }
  if (legacyAccess && !memoryAccessToken && generation === startGeneration) {
    memoryAccessToken = legacyAccess;
  }
  if (legacyRefresh && !memoryRefreshToken) {
    memoryRefreshToken = legacyRefresh;
    void queueSecureWrite(legacyRefresh);
  }
  removeKey(storageKeys.accessToken);
  removeKey(storageKeys.refreshToken);
}

// Once per page; later calls share the first run. Nothing to do outside the desktop app.
export function restoreSecureSession(): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  if (!secureRestore) secureRestore = runSecureRestore();
  return secureRestore;
}
