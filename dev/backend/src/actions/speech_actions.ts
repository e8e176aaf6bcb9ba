// Speech grants: short-lived keys for the speech stand-in, signed with the
// secret the two stand-ins share. No `ws_url` is given, so clients use their
// configured speech address.
import { signTemporaryKey } from "../../../speech/src/temporary_key.ts";
import type { ActionTable, ActionCall } from "./action_table.ts";

const MAX_SESSION_MS = 3_600_000;

function grant({ backend, identity }: ActionCall) {
  const ttl = backend.settings.speech_key_ttl_seconds;
  return {
    token: signTemporaryKey(identity!.user.id, ttl, backend.settings.speech_secret),
    expires_in_ms: ttl * 1000,
    max_session_ms: MAX_SESSION_MS,
    region: "local",
  };
}

export const SPEECH_ACTIONS: ActionTable = {
  "session.start": { signed_in: true, run: grant },
  "speech.token": { signed_in: true, run: grant },
  "speech.heartbeat": { signed_in: true, run: () => ({ active: true }) },
  "speech.stop": { signed_in: true, run: () => ({ stopped: true }) },
  "session.warm": { signed_in: true, run: () => ({ warm: true }) },
};
