// Sign-in sessions: each has one live refresh token at a time. Using a refresh
// token rotates it; presenting an already rotated one ends the session, since
// only a copy that leaked could still be in use.
import { randomUUID } from "node:crypto";
import type { Database, Sql } from "../db/database.ts";
import { AuthError } from "./auth_error.ts";
import { signJwt, type AccessClaims } from "./jwt.ts";
import { hashSecret, newSecret } from "./secrets.ts";
import { toUserRecord, type UserRecord, type UserRow } from "./users.ts";

export interface TokenAnswer {
  access_token: string;
  token_type: "bearer";
  expires_in: number;
  expires_at: number;
  refresh_token: string;
  user: UserRecord;
}

interface RefreshRow {
  [column: string]: unknown;
  session_id: string;
  user_id: string;
  revoked: boolean;
}

export class SessionStore {
  constructor(
    private readonly db: Database,
    private readonly jwt_secret: string,
    private readonly access_ttl_seconds: number,
    private readonly issuer: () => string,
  ) {}

  private accessToken(user: UserRow, session_id: string, now: number): string {
    const claims: AccessClaims = {
      sub: user.id,
      email: user.email,
      role: "authenticated",
      aud: "authenticated",
      iat: now,
      exp: now + this.access_ttl_seconds,
      session_id,
      iss: this.issuer(),
    };
    return signJwt(claims, this.jwt_secret);
  }

  private answer(user: UserRow, session_id: string, refresh_token: string): TokenAnswer {
    const now = Math.floor(Date.now() / 1000);
    return {
      access_token: this.accessToken(user, session_id, now),
      token_type: "bearer",
      expires_in: this.access_ttl_seconds,
      expires_at: now + this.access_ttl_seconds,
      refresh_token,
      user: toUserRecord(user),
    };
  }

  private async storeRefreshToken(sql: Sql, session_id: string, user_id: string): Promise<string> {
    const token = newSecret();
    await sql.query("INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2, $3)", [
      hashSecret(token),
      session_id,
      user_id,
    ]);
    return token;
  }

  async start(user: UserRow): Promise<TokenAnswer> {
    const session_id = randomUUID();
    const refresh_token = await this.db.transaction(async (tx) => {
      await tx.query("INSERT INTO auth.sessions (id, user_id) VALUES ($1, $2)", [session_id, user.id]);
      return this.storeRefreshToken(tx, session_id, user.id);
    });
    return this.answer(user, session_id, refresh_token);
  }

  async rotate(refresh_token: string, load_user: (id: string) => Promise<UserRow | undefined>): Promise<TokenAnswer> {
    const rotated = await this.db.transaction(async (tx) => {
      // Locked, so two refreshes with one token cannot both rotate it.
      const { rows } = await tx.query<RefreshRow>(
        "SELECT session_id, user_id, revoked FROM auth.refresh_tokens WHERE token_hash = $1 FOR UPDATE",
        [hashSecret(refresh_token)],
      );
      const row = rows[0];
      if (!row) return "unknown" as const;
      if (row.revoked) {
        await tx.query("DELETE FROM auth.sessions WHERE id = $1", [row.session_id]);
        return "reused" as const;
      }
      await tx.query("UPDATE auth.refresh_tokens SET revoked = true WHERE token_hash = $1", [hashSecret(refresh_token)]);
      return { session_id: row.session_id, user_id: row.user_id, token: await this.storeRefreshToken(tx, row.session_id, row.user_id) };
    });
    // Thrown after the transaction so that ending the session is committed.
    if (rotated === "unknown") {
      throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found", "invalid_grant");
    }
    if (rotated === "reused") {
      throw new AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used", "invalid_grant");
    }
    const user = await load_user(rotated.user_id);
    if (!user) throw new AuthError(400, "user_not_found", "User from sub claim in JWT does not exist", "invalid_grant");
    return this.answer(user, rotated.session_id, rotated.token);
  }

  async exists(session_id: string): Promise<boolean> {
    if (!/^[0-9a-f-]{36}$/i.test(session_id)) return false;
    const { rows } = await this.db.query("SELECT 1 FROM auth.sessions WHERE id = $1", [session_id]);
    return rows.length > 0;
  }

  /** Ends one session; its refresh tokens go with it. */
  async end(session_id: string): Promise<void> {
    await this.db.query("DELETE FROM auth.sessions WHERE id = $1", [session_id]);
  }

  async endAllOf(user_id: string, except_session_id?: string): Promise<void> {
    await this.db.query("DELETE FROM auth.sessions WHERE user_id = $1 AND id IS DISTINCT FROM $2::uuid", [
      user_id,
      except_session_id ?? null,
    ]);
  }
}
