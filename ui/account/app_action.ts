// Authenticated calls to the backend's app actions, with one retry after a refreshed token.
import { dispatchUiEvent, uiEvents } from "../core/window_events";
import { appRequestHeaders } from "./app_headers";
import { asRecord, envelopePayload, firstText, readBody } from "./answer_body";
import { backendUrl, functionPaths } from "./backend_contract";
import { ensureValid, refresh, signOutLocal } from "./auth_session";
import { getAccessToken, getRefreshToken } from "./token_store";

export const sessionExpiredText = "Your session has expired. Please sign in again.";
export const refreshFailedText = "Could not refresh your sign-in. Check your connection and retry.";
export const requestFailedText = "The request could not be completed.";

export interface AppActionOptions {
  requestId?: string;
  startTime?: number;
}

export async function callAppAction(
  action: string,
  body: unknown,
  options: AppActionOptions = {},
): Promise<unknown> {
  await ensureValid();
  const send = () =>
    fetch(backendUrl(functionPaths.appApi), {
      method: "POST",
      headers: appRequestHeaders({ action, accessToken: getAccessToken(), ...options }),
      body: JSON.stringify(body ?? {}),
    });
  let response = await send();
  if (response.status === 401) {
    if (await refresh()) {
      response = await send();
    } else if (!getRefreshToken()) {
      dispatchUiEvent(uiEvents.logout);
      throw new Error(sessionExpiredText);
    } else {
      throw new Error(refreshFailedText);
    }
  }
  const payload = envelopePayload(await readBody(response));
  const record = asRecord(payload);
  if (!response.ok || (record !== null && record.error !== undefined && record.error !== null)) {
    if (response.status === 401) {
      signOutLocal();
      dispatchUiEvent(uiEvents.logout);
    }
    throw new Error(
      firstText(payload, [
        "error.message",
        "error.error_description",
        "message",
        "error_description",
        "error",
      ]) ?? requestFailedText,
    );
  }
  return payload;
}
