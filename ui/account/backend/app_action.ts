// Authenticated calls to the backend's app actions, through the one authorized request path.
import { dispatchUiEvent, uiEvents } from "../../core/window_events";
import { appRequestHeaders } from "./app_headers";
import { asRecord, envelopePayload, firstText, readBody } from "./answer_body";
import { authorizedFetch } from "./authorized_fetch";
import { backendUrl, functionPaths } from "./backend_contract";
import { signOutLocal } from "./auth_session";

export { refreshFailedText, sessionExpiredText } from "./authorized_fetch";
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
  const response = await authorizedFetch(backendUrl(functionPaths.appApi), (accessToken) => ({
    method: "POST",
    headers: appRequestHeaders({ action, accessToken, ...options }),
    body: JSON.stringify(body ?? {}),
  }));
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
