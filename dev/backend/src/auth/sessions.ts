// Sign-in sessions: each has one live refresh token at a time. Using a refresh
// token rotates it; presenting an already rotated one ends the session, since
// only a copy that leaked could still be in use.
import { randomUUID } from "node:crypto";
import type { Db } from "../db/database.ts";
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
  token_hash: string;
  session_id: string;
  user_id: string;
  revoked: number;
}

export class SessionStore {
  constructor(
    private readonly db: Db,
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

  private storeRefreshToken(session_id: string, user_id: string): string {
    const token = newSecret();
    this.db
      .prepare("INSERT INTO refresh_tokens (token_hash, session_id, user_id, created_at) VALUES (?, ?, ?, ?)")
      .run(hashSecret(token), session_id, user_id, new Date().toISOString());
    return token;
  }

  start(user: UserRow): TokenAnswer {
    const session_id = randomUUID();
    const refresh_token = this.db.transaction(() => {
      this.db
        .prepare("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)")
        .run(session_id, user.id, new Date().toISOString());
      return this.storeRefreshToken(session_id, user.id);
    })();
    return this.answer(user, session_id, refresh_token);
  }

  rotate(refresh_token: string, load_user: (id: string) => UserRow | undefined): TokenAnswer {
    const rotated = this.db.transaction(() => {
      const row = this.db
        .prepare("SELECT * FROM refresh_tokens WHERE token_hash = ?")
        .get(hashSecret(refresh_token)) as RefreshRow | undefined;
      if (!row) {
        throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found", "invalid_grant");
      }
      if (row.revoked) {
        this.end(row.session_id);
        return "reused" as const;
      }
      this.db.prepare("UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?").run(row.token_hash);
      return { session_id: row.session_id, user_id: row.user_id, token: this.storeRefreshToken(row.session_id, row.user_id) };
    })();
    // Thrown outside the transaction so that ending the session is committed.
    if (rotated === "reused") {
      throw new AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used", "invalid_grant");
    }
    const user = load_user(rotated.user_id);
    if (!user) throw new AuthError(400, "user_not_found", "User from sub claim in JWT does not exist", "invalid_grant");
    return this.answer(user, rotated.session_id, rotated.token);
  }

  exists(session_id: string): boolean {
    return this.db.prepare("SELECT 1 FROM auth_sessions WHERE id = ?").get(session_id) !== undefined;
  }

  /** Ends one session; its refresh tokens go with it. */
  end(session_id: string): void {
    this.db.prepare("DELETE FROM auth_sessions WHERE id = ?").run(session_id);
  }

  endAllOf(user_id: string, except_session_id?: string): void {
    this.db.prepare("DELETE FROM auth_sessions WHERE user_id = ? AND id IS NOT ?").run(user_id, except_session_id ?? null);
  }
}
