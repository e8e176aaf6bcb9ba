// Asking the backend's interview proxy for a speech grant.
import { appRequestHeaders } from "../../account/backend/app_headers";
import { asRecord, envelopePayload, errorCode, firstText, readBody } from "../../account/backend/answer_body";
import { ensureFresh, refresh } from "../../account/backend/auth_session";
import { backendUrl, functionPaths } from "../../account/backend/backend_contract";
import { getAccessToken } from "../../account/backend/token_store";
import { GrantError, grantFromPayload, isFatalRefusal, type SpeechGrant } from "./speech_grant";

export type GrantReason = "start" | "refresh";

export interface SpeechRun {
  sessionId: string;
  runId: string;
}

// The cue engine switches to the app API for the rest of the page's life when the proxy refuses
// a session; the speech actions exist only behind the proxy.
let proxyInUse = true;
export function setInterviewProxyInUse(inUse: boolean): void {
  proxyInUse = inUse;
}
export function interviewProxyInUse(): boolean {
  return proxyInUse;
}

export const notDeployedText = "Speech token endpoint is not deployed.";
export const unavailableText = "Speech token unavailable.";

export function postProxyAction(action: string, body: unknown, init: RequestInit = {}): Promise<Response> {
  return fetch(backendUrl(functionPaths.interviewProxy), {
    method: "POST",
    headers: appRequestHeaders({ action, accessToken: getAccessToken() }),
    body: JSON.stringify(body ?? {}),
    ...init,
  });
}

async function refreshIfSignedIn(): Promise<void> {
  if (!getAccessToken()) return;
  try {
    await ensureFresh();
  } catch (error) {
    console.warn("[speech] access token refresh failed:", error);
  }
}

export interface ProxyAnswer {
  response: Response;
  answer: unknown;
}

/**
 * Posts a speech action with a fresh sign-in; a 401 that is not the proxy's own answer for an
 * expired sign-in refreshes the sign-in and repeats the request once. A network failure throws a
 * non-fatal GrantError.
 */
export async function postSpeechAction(
  action: string,
  body: unknown,
  init: RequestInit = {},
): Promise<ProxyAnswer> {
  await refreshIfSignedIn();
  try {
    let response = await postProxyAction(action, body, init);
    let answer = await readBody(response);
    if (response.status === 401 && asRecord(answer)?.error !== "Unauthorized" && (await refresh())) {
      response = await postProxyAction(action, body, init);
      answer = await readBody(response);
    }
    return { response, answer };
  } catch (error) {
    const message = error instanceof Error && error.message !== "" ? error.message : "network error";
    throw new GrantError(message, 0, null, false);
  }
}

// The failure an answer that is not a success stands for; fatal when no retry can change it.
export function refusalOf({ response, answer }: ProxyAnswer): GrantError {
  const code = errorCode(answer);
  const message = firstText(answer, ["message", "error.message", "error"]) ?? unavailableText;
  return new GrantError(
    message,
    response.status,
    code,
    isFatalRefusal(response.status, code, asRecord(answer)?.error),
  );
}

export async function requestSpeechGrant(reason: GrantReason, run: SpeechRun): Promise<SpeechGrant> {
  if (!proxyInUse) throw new GrantError(notDeployedText, 404, null, false);
  const action = reason === "start" ? "session.start" : "speech.token";
  const requestedAt = Date.now();
  const reply = await postSpeechAction(action, { session_id: run.sessionId, run_id: run.runId });
  const answer = reply.answer;
  const record = asRecord(answer);
  const payload = record && record.ok === true ? asRecord(envelopePayload(answer)) : null;
  const hasToken = payload !== null && typeof payload.token === "string" && payload.token.trim() !== "";
  if (!hasToken) throw refusalOf(reply);
  return grantFromPayload(payload, requestedAt);
}
