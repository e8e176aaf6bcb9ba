// The signed-in session: storing it, refreshing it, restoring it at start-up and signing out.
import { useStore } from "../../core/store";
import { keysWithPrefix, removeKey, storageKeys, userKey } from "../../core/platform/storage";
import { forgetLocalTurns } from "../../core/turns/account_cleanup";
import { dispatchUiEvent, uiEvents } from "../../core/window_events";
import { appRequestHeaders, backendHeaders } from "./app_headers";
import { asRecord, envelopePayload, errorCode, readBody } from "./answer_body";
import { authPaths, backendUrl, functionPaths } from "./backend_contract";
import {
  clearTokens,
  getAccessToken,
  getRefreshToken,
  readExpiry,
  readStoredUser,
  restoreSecureSession,
  setTokens,
  storedUserId,
  writeExpiry,
  writeStoredUser,
  type UserRecord,
} from "./token_store";

export interface TokenAnswer {
  access_token?: string;
  refresh_token?: string;
  expires_at?: number;
  expires_in?: number;
  user?: UserRecord | null;
}

export interface Session {
  accessToken: string;
  user: UserRecord | null;
}

export const restoreFailedText =
  "Could not restore your saved login. Check your connection and retry; your saved sign-in is retained.";

const signedOutCodes = new Set([
  "session_expired",
  "refresh_token_not_found",
  "refresh_token_already_used",
  "invalid_grant",
]);

function nowSeconds(): number {
  return Date.now() / 1000;
}

// The backend holds the confirmed context under the account; the next account sends its own.
// The speech session ends with the main overlay view, which leaves on sign-out.
function forgetAccountContext(): void {
  useStore.getState().clearConfirmedContext();
}

function resetToDefaultMode(): void {
  const store = useStore.getState();
  store.resetWorkspace();
  store.resetModes();
}

// The active mode, custom tools and per-mode settings carry one user's prompts and documents;
// they must not come back for the next user after a restart.
function forgetModesAndTools(): void {
  useStore.getState().clearTools();
  removeKey(storageKeys.activeMode);
  removeKey(storageKeys.customTools);
  for (const key of [
    ...keysWithPrefix(storageKeys.modeToolsPrefix),
    ...keysWithPrefix(storageKeys.modeAnswerStylePrefix),
  ]) {
    removeKey(key);
  }
}

export function storeSession(answer: TokenAnswer): void {
  const oldId = storedUserId();
  const newId = typeof answer.user?.id === "string" && answer.user.id !== "" ? answer.user.id : null;
  resetToDefaultMode();
  if (oldId && newId && oldId !== newId) {
    // A different account: nothing of the previous user's may show through, nor be referred to.
    forgetAccountContext();
    forgetModesAndTools();
    removeKey(userKey("userProfile", null));
    removeKey(userKey("userProfile", oldId));
    forgetLocalTurns(oldId);
  }
  setTokens({ accessToken: answer.access_token ?? null, refreshToken: answer.refresh_token ?? null });
  writeExpiry(answer);
  if (answer.user) writeStoredUser(answer.user);
}

let refreshRun: Promise<boolean> | null = null;

async function runRefresh(): Promise<boolean> {
  const refreshToken = getRefreshToken();
  if (!refreshToken) return false;
  let response: Response;
  try {
    response = await fetch(backendUrl(functionPaths.appApi), {
      method: "POST",
      headers: appRequestHeaders({ action: "auth.refresh" }),
      body: JSON.stringify({ refresh_token: refreshToken }),
    });
  } catch {
    return false;
  }
  const payload = asRecord(envelopePayload(await readBody(response))) ?? {};
  // Signed out or refreshed by someone else meanwhile: this answer is stale.
  if (getRefreshToken() !== refreshToken) return false;
  const accessToken = typeof payload.access_token === "string" ? payload.access_token : "";
  if (!response.ok || accessToken === "") {
    const refused = [400, 401, 403].includes(response.status);
    const code = errorCode(payload);
    if (refused && (payload.signedOut === true || (code !== null && signedOutCodes.has(code)))) {
      // The backend ended the sign-in, not the user: turns not saved yet stay in this user's local
      // copy (the history's current session) until they sign in again or someone else does.
      signOutLocal({ keepLocalTurns: true });
      dispatchUiEvent(uiEvents.logout);
    }
    return false;
  }
  const newRefresh =
    typeof payload.refresh_token === "string" && payload.refresh_token !== "" ? payload.refresh_token : null;
  setTokens({ accessToken, refreshToken: newRefresh });
  writeExpiry(payload);
  const user = asRecord(payload.user);
  if (user) writeStoredUser(user as UserRecord);
  return true;
}

// Concurrent callers share one request.
export function refresh(): Promise<boolean> {
  if (!refreshRun) {
    refreshRun = runRefresh()
      .catch(() => false)
      .finally(() => {
        refreshRun = null;
      });
  }
  return refreshRun;
}

export async function ensureFresh(): Promise<void> {
  if (!getAccessToken()) return;
  const expiry = readExpiry();
  if (expiry === 0) return;
  const remaining = expiry - nowSeconds();
  if (remaining > 180) return;
  if (remaining > 10) {
    void refresh();
    return;
  }
  await refresh();
}

// Whether the access token is about to expire (or has), so a call should refresh it first.
export function refreshDue(): boolean {
  if (!getAccessToken()) return false;
  const expiry = readExpiry();
  return expiry !== 0 && expiry - nowSeconds() <= 180;
}

export async function ensureValid(): Promise<boolean> {
  try {
    if (!refreshDue()) return getAccessToken() !== null;
    await refresh();
    return getAccessToken() !== null;
  } catch {
    return getAccessToken() !== null;
  }
}

let restoreRun: Promise<Session | null> | null = null;

async function runRestore(): Promise<Session | null> {
  await restoreSecureSession();
  const accessToken = getAccessToken();
  const user = readStoredUser();
  if (!accessToken && !getRefreshToken()) return null;
  if (accessToken && user && readExpiry() - nowSeconds() > 60) return { accessToken, user };
  if (getRefreshToken()) {
    if (await refresh()) {
      const fresh = getAccessToken();
      return fresh ? { accessToken: fresh, user: readStoredUser() } : null;
    }
    // A refused refresh already signed out; only a failure that kept the tokens is an error.
    if (!getRefreshToken()) return null;
    throw new Error(restoreFailedText);
  }
  return null;
}

// Concurrent callers share one run; a later call (retry) starts a new one.
export function restoreSession(): Promise<Session | null> {
  if (!restoreRun) {
    restoreRun = runRestore().finally(() => {
      restoreRun = null;
    });
  }
  return restoreRun;
}

export function currentSession(): Session | null {
  const accessToken = getAccessToken();
  if (!accessToken) return null;
  const expiry = readExpiry();
  if (expiry > 0 && expiry <= nowSeconds() && !getRefreshToken()) return null;
  return { accessToken, user: readStoredUser() };
}

export function signOutLocal({ keepLocalTurns = false }: { keepLocalTurns?: boolean } = {}): void {
  forgetAccountContext();
  resetToDefaultMode();
  forgetModesAndTools();
  const accessToken = getAccessToken();
  if (accessToken) {
    // Tell the backend, without waiting; the local sign-out does not depend on it.
    fetch(backendUrl(authPaths.logout), {
      method: "POST",
      headers: backendHeaders(accessToken),
      keepalive: true,
    }).catch(() => undefined);
  }
  const uid = storedUserId();
  clearTokens();
  removeKey(storageKeys.expiresAt);
  removeKey(storageKeys.user);
  removeKey(userKey("userProfile", null));
  if (uid) removeKey(userKey("userProfile", uid));
  if (!keepLocalTurns) forgetLocalTurns(uid);
  removeKey(storageKeys.pkceVerifier, "session");
  if (window.location.search || window.location.hash) {
    window.history.replaceState(null, "", window.location.pathname);
  }
}

export function signOut(): void {
  signOutLocal();
  dispatchUiEvent(uiEvents.logout);
}
