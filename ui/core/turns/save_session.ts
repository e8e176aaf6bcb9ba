// Saving the turn list: the local copy first, then the account's saved session, queued per
// user and session so that saves of one session reach the backend in order.
import { getAccessToken, storedUserId } from "../../account/backend/token_store";
import { withoutScreenshots, writeLocalCopy } from "./local_copy";
import { enqueueSave, saveKey } from "./save_queue";
import { currentSessionId } from "./session_id";
import { backendConfigured, upsertSession, type SessionStatus } from "./sessions_rest";
import type { Turn } from "./turn";

export const signInBeforeSavingText =
  "Sign in again before saving this interview. Your current transcript is still available.";

export interface SaveOptions {
  sessionId?: string;
  status?: SessionStatus;
}

export function saveTurns(turns: readonly Turn[], options: SaveOptions = {}): Promise<void> {
  const uid = storedUserId();
  writeLocalCopy(turns, uid);
  const sessionId = options.sessionId ?? currentSessionId();
  const status = options.status ?? "active";
  // The size limit is the browser storage's: the account gets every turn.
  const stored = withoutScreenshots(turns);
  return enqueueSave(saveKey(uid, sessionId), async () => {
    if (turns.length === 0) return;
    const token = getAccessToken();
    if (!token || !uid || !backendConfigured()) throw new Error(signInBeforeSavingText);
    await upsertSession(
      { id: sessionId, user_id: uid, turns: stored, status, updated_at: new Date().toISOString() },
      token,
    );
  });
}
