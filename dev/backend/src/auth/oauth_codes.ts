// One-time sign-in codes from the authorize page, bound to the PKCE challenge
// the app sent. A code is consumed by its first exchange attempt, right or
// wrong, so a guessed verifier gets one try only.
import type { Db } from "../db/database.ts";
import { AuthError } from "./auth_error.ts";
import { verifierMatches } from "./pkce.ts";
import { hashSecret, newSecret } from "./secrets.ts";

const CODE_LIFETIME_SECONDS = 300;

interface CodeRow {
  code_hash: string;
  user_id: string;
  provider: string;
  code_challenge: string;
  code_challenge_method: string;
  expires_at: number;
}

export class OAuthCodes {
  constructor(private readonly db: Db) {}

  issue(user_id: string, provider: string, challenge: string, method: string): string {
    const code = newSecret();
    this.db
      .prepare(
        `INSERT INTO oauth_codes (code_hash, user_id, provider, code_challenge, code_challenge_method, expires_at)
         VALUES (?, ?, ?, ?, ?, ?)`,
      )
      .run(hashSecret(code), user_id, provider, challenge, method, Math.floor(Date.now() / 1000) + CODE_LIFETIME_SECONDS);
    return code;
  }

  /** The user id the code was issued for. */
  redeem(code: string, verifier: string): string {
    const row = this.db.transaction(() => {
      const found = this.db.prepare("SELECT * FROM oauth_codes WHERE code_hash = ?").get(hashSecret(code)) as
        | CodeRow
        | undefined;
      if (found) this.db.prepare("DELETE FROM oauth_codes WHERE code_hash = ?").run(found.code_hash);
      return found;
    })();
    if (!row || row.expires_at <= Math.floor(Date.now() / 1000)) {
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
