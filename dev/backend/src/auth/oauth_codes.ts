// One-time sign-in codes from the authorize page, bound to the PKCE challenge
// the app sent. A code is consumed by its first exchange attempt, right or
// wrong, so a guessed verifier gets one try only.
import type { Database } from "../db/database.ts";
import { AuthError } from "./auth_error.ts";
import { verifierMatches } from "./pkce.ts";
import { hashSecret, newSecret } from "./secrets.ts";

const CODE_LIFETIME_SECONDS = 300;

interface CodeRow {
  [column: string]: unknown;
  user_id: string;
  code_challenge: string;
  code_challenge_method: string;
  expired: boolean;
}

export class OAuthCodes {
  constructor(private readonly db: Database) {}

  async issue(user_id: string, provider: string, challenge: string, method: string): Promise<string> {
    const code = newSecret();
    await this.db.query(
      `INSERT INTO auth.oauth_codes (code_hash, user_id, provider, code_challenge, code_challenge_method, expires_at)
       VALUES ($1, $2, $3, $4, $5, now() + make_interval(secs => $6))`,
      [hashSecret(code), user_id, provider, challenge, method, CODE_LIFETIME_SECONDS],
    );
    return code;
  }

  /** The user id the code was issued for. */
  async redeem(code: string, verifier: string): Promise<string> {
    // Deleted as it is read, so two exchanges of one code cannot both succeed.
    const { rows } = await this.db.query<CodeRow>(
      `DELETE FROM auth.oauth_codes WHERE code_hash = $1
       RETURNING user_id, code_challenge, code_challenge_method, expires_at <= now() AS expired`,
      [hashSecret(code)],
    );
    const row = rows[0];
    if (!row || row.expired) {
      throw new AuthError(404, "flow_state_not_found", "invalid flow state, no valid flow state found", "invalid_grant");
    }
    if (!verifierMatches(verifier, row.code_challenge, row.code_challenge_method)) {
      throw new AuthError(
        403,
        "bad_code_verifier",
        "code challenge does not match previously saved code verifier",
        "invalid_grant",
      );
    }
    return row.user_id;
  }
}
