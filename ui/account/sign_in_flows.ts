// Obtaining the first tokens: Google through the system browser (desktop) or a page redirect
// (browser preview), and e-mail with password.
import { ShellCommandError, isDesktop, strictCall } from "../core/platform/bridge";
import { readString, removeKey, storageKeys, writeString } from "../core/platform/storage";
import { callAppAction } from "./backend/app_action";
import { backendHeaders } from "./backend/app_headers";
import { asRecord, firstText, readBody } from "./backend/answer_body";
import { storeSession, type TokenAnswer } from "./backend/auth_session";
import { authPaths, backendUrl } from "./backend/backend_contract";
import { authorizationAddress, createPkcePair, createSignInState, redirectWithState } from "./backend/pkce";
import { expiryFromToken } from "./backend/jwt";
import { writeStoredUser, type UserRecord } from "./backend/token_store";

export const texts = {
  invalidForm: "Enter a valid email and a password of at least 6 characters.",
  googleUnavailable: "Google sign-in is not available right now. Use email, or try again.",
  googleDenied: "Google sign-in was cancelled or denied.",
  googleExchangeFailed: "We could not complete Google sign-in. Check your Supabase anon key in .env.local.",
  googleNoToken: "Google sign-in did not return a session token.",
  invalidLogin: "Invalid login credentials.",
  wrongLogin: "That email or password is not correct.",
  signupFailed: "Could not create account.",
} as const;

export const googleWaitMs = 180000;

export class CancelledError extends Error {
  constructor() {
    super("cancelled");
    this.name = "CancelledError";
  }
}

export function credentialsError(email: string, password: string): string | null {
  return email.trim() === "" || password.length < 6 ? texts.invalidForm : null;
}

// A token answer without a stated expiry uses the token's own `exp`, else the default hour.
function withDefaultExpiry(answer: TokenAnswer): TokenAnswer {
  if (answer.expires_at !== undefined || answer.expires_in !== undefined) return answer;
  const exp = expiryFromToken(answer.access_token);
  return exp > 0 ? { ...answer, expires_at: exp } : { ...answer, expires_in: 3600 };
}

export async function exchangeCode(code: string, verifier: string): Promise<TokenAnswer> {
  const response = await fetch(backendUrl(authPaths.pkceGrant), {
    method: "POST",
    headers: backendHeaders(),
    body: JSON.stringify({ auth_code: code, code_verifier: verifier }),
  });
  const body = await readBody(response);
  if (!response.ok) {
    console.error("[auth] Supabase token exchange failed:", response.status, body);
    throw new Error(
      firstText(body, ["error_description", "message", "msg", "error"]) ?? texts.googleExchangeFailed,
    );
  }
  return withDefaultExpiry((asRecord(body) ?? {}) as TokenAnswer);
}

function hasEmail(value: unknown): value is UserRecord {
  const record = asRecord(value);
  return record !== null && typeof record.email === "string" && record.email !== "";
}

export type { OAuthPayload } from "../core/platform/bridge_contract";

export interface GoogleAttempt {
  cancel: () => void;
  done: Promise<void>;
}

// Desktop mode: the system browser comes back to the shell's one-shot loopback receiver. Only a
// code is taken from it, and only with this attempt's state (the receiver checks it): tokens a
// foreign page put into the address would sign the overlay in to someone else's account.
export function startGoogleSignIn(onSuccess: () => void): GoogleAttempt {
  let cancelled = false;
  let cancelWait: (error: Error) => void = () => {};
  const cancelPromise = new Promise<never>((_, reject) => {
    cancelWait = reject;
  });
  cancelPromise.catch(() => undefined);

  const cancel = () => {
    if (cancelled) return;
    cancelled = true;
    strictCall("stop_oauth_loopback").catch(() => undefined);
    cancelWait(new CancelledError());
  };

  const run = async () => {
    const state = createSignInState();
    const redirect = String((await strictCall("start_oauth_loopback", { state })) ?? "").trim();
    if (cancelled) throw new CancelledError();
    if (redirect === "") throw new Error(texts.googleUnavailable);
    const pair = await createPkcePair();
    const address = authorizationAddress(redirectWithState(redirect, state), pair.challenge);
    if (cancelled) throw new CancelledError();
    await strictCall("open_external_url", { url: address });
    const result = await Promise.race([
      strictCall("wait_oauth_loopback", { timeoutMs: googleWaitMs }),
      cancelPromise,
    ]);
    if (cancelled) throw new CancelledError();
    if (result?.error) throw new Error(texts.googleDenied);
    const answer: TokenAnswer = result?.code ? await exchangeCode(result.code, pair.verifier) : {};
    if (cancelled) throw new CancelledError();
    if (!answer.access_token) throw new Error(texts.googleNoToken);
    storeSession(answer);
    if (!answer.user) {
      try {
        const me = asRecord(await callAppAction("auth.me", {}));
        const user = me && hasEmail(me.user) ? me.user : hasEmail(me) ? me : null;
        if (user) writeStoredUser(user);
      } catch {
        // The session works without the profile details.
      }
    }
    onSuccess();
  };

  const done = run().finally(() => {
    strictCall("stop_oauth_loopback").catch(() => undefined);
  });
  return { cancel, done };
}

// What the view shows for a failed attempt; shell failures arrive as plain text and mean the
// browser round trip did not complete.
export function googleFailureText(error: unknown): string | null {
  if (error instanceof CancelledError) return null;
  if (error instanceof ShellCommandError || !(error instanceof Error) || error.message === "")
    return texts.googleDenied;
  return error.message;
}

export function browserRedirectAddress(): string {
  return `${window.location.origin}/login`;
}

// Browser preview mode: the page itself is the redirect target.
export async function startBrowserGoogleSignIn(): Promise<void> {
  const pair = await createPkcePair();
  writeString(storageKeys.pkceVerifier, pair.verifier, "session");
  window.location.assign(authorizationAddress(browserRedirectAddress(), pair.challenge));
}

export async function startGoogle(onSuccess: () => void): Promise<GoogleAttempt | null> {
  if (isDesktop()) return startGoogleSignIn(onSuccess);
  await startBrowserGoogleSignIn();
  return null;
}

export async function completeBrowserCallback(): Promise<boolean> {
  const query = new URLSearchParams(window.location.search);
  const fragment = new URLSearchParams(window.location.hash.replace(/^#/, ""));
  const code = query.get("code") || fragment.get("code");
  const accessToken = fragment.get("access_token") || query.get("access_token");
  const refreshToken = fragment.get("refresh_token") || query.get("refresh_token");
  const error = query.get("error_description") || query.get("error") || fragment.get("error");
  if (!code && !accessToken) return false;
  if (error) throw new Error(texts.googleDenied);
  let answer: TokenAnswer = accessToken
    ? withDefaultExpiry({ access_token: accessToken, refresh_token: refreshToken ?? undefined })
    : {};
  if (!accessToken && code) {
    answer = await exchangeCode(code, readString(storageKeys.pkceVerifier, "session") ?? "");
  }
  if (!answer.access_token) return false;
  let user = answer.user ?? null;
  if (!user) {
    try {
      const response = await fetch(backendUrl(authPaths.user), {
        headers: backendHeaders(answer.access_token),
      });
      const body = response.ok ? await readBody(response) : null;
      if (asRecord(body)) user = body as UserRecord;
    } catch {
      // Fall back to a generic record below.
    }
  }
  storeSession({ ...answer, user: user ?? { authenticated: true, email: "Google User" } });
  removeKey(storageKeys.pkceVerifier, "session");
  window.history.replaceState(null, "", "/login");
  return true;
}

// WebKit reports a refused connection as "Load failed", Chromium as "Failed to fetch"; both
// are TypeErrors from fetch itself.
function isNetworkFailure(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  return error instanceof Error && /failed to fetch/i.test(error.message);
}

const answerFields = ["error_description", "msg", "message", "error.message", "error"];

async function postCredentials(path: string, email: string, password: string): Promise<Response> {
  return fetch(backendUrl(path), {
    method: "POST",
    headers: backendHeaders(),
    body: JSON.stringify({ email: email.trim(), password }),
  });
}

async function signInThroughAppAction(
  action: "auth.sign_in" | "auth.sign_up",
  email: string,
  password: string,
) {
  const payload = asRecord(await callAppAction(action, { email: email.trim(), password }));
  return (payload ?? {}) as TokenAnswer;
}

export async function emailSignIn(email: string, password: string): Promise<void> {
  const invalid = credentialsError(email, password);
  if (invalid) throw new Error(invalid);
  let response: Response | null = null;
  try {
    response = await postCredentials(authPaths.passwordGrant, email, password);
  } catch (error) {
    if (!isNetworkFailure(error)) throw error;
  }
  if (response) {
    const body = await readBody(response);
    if (!response.ok) throw new Error(firstText(body, answerFields) ?? texts.invalidLogin);
    const answer = (asRecord(body) ?? {}) as TokenAnswer;
    if (answer.access_token) {
      storeSession(answer);
      return;
    }
  }
  const answer = await signInThroughAppAction("auth.sign_in", email, password);
  if (!answer.access_token) throw new Error(texts.wrongLogin);
  storeSession(answer);
}

// Always ends in the confirmation state; a returned session is stored but not entered.
export async function emailSignUp(email: string, password: string): Promise<void> {
  const invalid = credentialsError(email, password);
  if (invalid) throw new Error(invalid);
  let response: Response | null = null;
  try {
    response = await postCredentials(authPaths.signup, email, password);
  } catch (error) {
    if (!isNetworkFailure(error)) throw error;
  }
  if (!response) {
    const answer = await signInThroughAppAction("auth.sign_up", email, password);
    if (answer.access_token) storeSession(answer);
    return;
  }
  const body = await readBody(response);
  if (!response.ok) throw new Error(firstText(body, answerFields) ?? texts.signupFailed);
  const answer = (asRecord(body) ?? {}) as TokenAnswer;
  if (answer.access_token) storeSession(answer);
}
