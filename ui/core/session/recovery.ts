// When the page's web process ends mid-interview (a crash, the out-of-memory killer), the shell
// loads the page again with a marker in its address. The page then takes back what it showed:
// the sign-in (kept as always), the turns from the local copy, the interview session id and,
// when a session was live, the live session itself, so captions come back on their own.
import { storedUserId } from "../../account/backend/token_store";
import { readString, removeKey, writeString } from "../platform/storage";
import { readLocalCopy } from "../turns/local_copy";
import { isSessionUuid } from "../turns/session_id";
import type { Turn } from "../turns/turn";

// Kept in step with the shell, which adds it to the address it loads again.
export const recoveryMarker = "recover-session";
// The interview session id while a session is live: what a page loaded again resumes.
export const liveSessionKey = "halcyraai.live_session";

export interface Recovery {
  sessionId: string;
  turns: Turn[];
}

export function noteLiveSession(sessionId: string | null): void {
  if (sessionId) writeString(liveSessionKey, sessionId);
  else removeKey(liveSessionKey);
}

/**
 * The session to resume when the shell loaded this page again after its web process ended, or
 * null. The marker is taken out of the address, so a later reload starts afresh.
 */
export function takeRecovery(location: Location = window.location): Recovery | null {
  if (location.hash !== `#${recoveryMarker}`) return null;
  window.history.replaceState(null, "", `${location.pathname}${location.search}`);
  const sessionId = readString(liveSessionKey);
  if (!isSessionUuid(sessionId)) return null;
  return { sessionId, turns: readLocalCopy(storedUserId()) };
}
