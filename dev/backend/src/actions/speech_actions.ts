// Speech grants: short-lived keys for the speech stand-in, signed with the
// secret the two stand-ins share. No `ws_url` is given, so clients use their
// configured speech address. With a provider key set, the grant is instead a
// key minted by the real provider's temporary-key API, naming the provider's
// real-time address. A refusal can be switched on for tests, for
// every caller (HALCYRA_DEV_SPEECH_REFUSE) or for one account (its
// user_metadata.dev_speech_refusal, set at sign-up).
import { signTemporaryKey } from "../../../speech/src/temporary_key.ts";
import { SPEECH_REFUSALS } from "../settings.ts";
import type { ActionCall, ActionTable } from "./action_table.ts";
import { ActionFailure } from "./envelope.ts";
import { mintProviderKey } from "./speech_provider.ts";

const REFUSAL_MESSAGES: Record<string, string> = {
  session_expired: "Your session has expired. Please sign in again.",
  account_disabled: "This account is disabled.",
  feature_disabled: "Live transcription is not enabled for this account.",
  access_denied: "Live transcription is not available to this account.",
  invalid_client: "This app build is not allowed to use live transcription.",
  update_required: "Please update HalcyraGlass to keep using live transcription.",
  quota_exceeded: "The live transcription allowance is used up.",
};

function refusalFor({ backend, identity }: ActionCall): string {
  const own = identity!.user.user_metadata.dev_speech_refusal;
  if (typeof own === "string" && Object.hasOwn(SPEECH_REFUSALS, own)) return own;
  return backend.settings.speech_refusal;
}

function refuseIfSwitchedOn(call: ActionCall): void {
  const code = refusalFor(call);
  if (code !== "") throw new ActionFailure(SPEECH_REFUSALS[code]!, code, REFUSAL_MESSAGES[code]!);
}

async function grant(call: ActionCall) {
  refuseIfSwitchedOn(call);
  const { backend, identity } = call;
  const ttl = backend.settings.speech_key_ttl_seconds;
  if (backend.settings.speech_provider_key !== "") {
    const minted = await mintProviderKey(backend.settings, ttl);
    return { ...minted, max_session_ms: backend.settings.max_speech_session_ms, region: "" };
  }
  return {
    token: signTemporaryKey(identity!.user.id, ttl, backend.settings.speech_secret),
    expires_in_ms: ttl * 1000,
    max_session_ms: backend.settings.max_speech_session_ms,
    region: "local",
  };
}

export const SPEECH_ACTIONS: ActionTable = {
  "session.start": { signed_in: true, run: grant },
  "speech.token": { signed_in: true, run: grant },
  "speech.heartbeat": {
    signed_in: true,
    run: (call) => {
      refuseIfSwitchedOn(call);
      return { active: true };
    },
  },
  "speech.stop": { signed_in: true, run: () => ({ stopped: true }) },
  "session.warm": { signed_in: true, run: () => ({ warm: true }) },
};
