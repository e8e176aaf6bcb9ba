// The one path for every backend call made with the user's token: the session is made valid
// first (a token about to expire is refreshed), and a request the backend refuses as
// unauthorized (an expired token) gets one refresh and is sent once more. When the refresh is
// refused the user is signed out and told so.
import { dispatchUiEvent, uiEvents } from "../../core/window_events";
import { ensureValid, refresh, refreshDue } from "./auth_session";
import { getAccessToken, getRefreshToken } from "./token_store";

export const sessionExpiredText = "Your session has expired. Please sign in again.";
export const refreshFailedText = "Could not refresh your sign-in. Check your connection and retry.";

export class SessionEndedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "SessionEndedError";
  }
}

// `request` builds the request for the current access token (null when signed out); it is
// called again for the retry. The response is the caller's to read, whatever its status.
export async function authorizedFetch(
  url: string,
  request: (accessToken: string | null) => RequestInit,
): Promise<Response> {
  // Sent at once unless the token is due for a refresh.
  if (refreshDue()) await ensureValid();
  const response = await fetch(url, request(getAccessToken()));
  if (response.status !== 401) return response;
  if (await refresh()) return fetch(url, request(getAccessToken()));
  if (!getRefreshToken()) {
    dispatchUiEvent(uiEvents.logout);
    throw new SessionEndedError(sessionExpiredText);
  }
  throw new SessionEndedError(refreshFailedText);
}
