// What leaves with an account: its local turns, the copy kept without a user, and the session id.
import { removeKey, userKey } from "../platform/storage";
import { forgetSessionId } from "./session_id";

export function forgetLocalTurns(uid: string | null): void {
  if (uid) removeKey(userKey("turns", uid));
  removeKey(userKey("turns", null));
  forgetSessionId();
}
