// "auth.*" actions: the same account operations as the auth paths, answered
// in the envelope.
import { AuthError } from "../auth/auth_error.ts";
import { toUserRecord } from "../auth/users.ts";
import type { ActionTable } from "./action_table.ts";
import { ActionFailure } from "./envelope.ts";

// Refresh refusals after which the client must sign in again.
const SIGNED_OUT_CODES = new Set(["refresh_token_not_found", "refresh_token_already_used", "user_not_found"]);

function rethrow(error: unknown): never {
  if (!(error instanceof AuthError)) throw error;
  // A refused sign-in is not an expired session: keep 401 for the latter only.
  const status = error.status === 401 ? 400 : error.status;
  throw new ActionFailure(status, error.error_code, error.message);
}

export const AUTH_ACTIONS: ActionTable = {
  "auth.sign_in": {
    signed_in: false,
    async run({ backend, body }) {
      try {
        return await backend.auth.signInWithPassword(body.email, body.password);
      } catch (error) {
        rethrow(error);
      }
    },
  },
  "auth.sign_up": {
    signed_in: false,
    async run({ ctx, backend, body }) {
      const redirect_to = typeof body.redirect_to === "string" ? body.redirect_to : undefined;
      try {
        const result = await backend.auth.signUp(body.email, body.password, ctx.base_url, redirect_to);
        return result.kind === "session" ? result.session : { user: result.user, confirmation_required: true };
      } catch (error) {
        rethrow(error);
      }
    },
  },
  "auth.refresh": {
    signed_in: false,
    async run({ backend, body }) {
      try {
        return await backend.auth.refresh(body.refresh_token);
      } catch (error) {
        if (error instanceof AuthError && SIGNED_OUT_CODES.has(error.error_code)) {
          throw new ActionFailure(400, error.error_code, error.message, { signedOut: true });
        }
        rethrow(error);
      }
    },
  },
  "auth.me": {
    signed_in: true,
    run({ identity }) {
      return { user: toUserRecord(identity!.user) };
    },
  },
};
