// The account table and the user record every token answer carries.
import { randomUUID } from "node:crypto";
import type { Database } from "../db/database.ts";

export interface UserRow {
  [column: string]: unknown;
  id: string;
  email: string;
  password_hash: string | null;
  email_confirmed_at: string | null;
  confirmation_token_hash: string | null;
  confirmation_sent_at: string | null;
  user_metadata: Record<string, unknown>;
  providers: string[];
  last_sign_in_at: string | null;
  created_at: string;
  updated_at: string;
}

export interface UserRecord {
  id: string;
  aud: "authenticated";
  role: "authenticated";
  email: string;
  email_confirmed_at: string | null;
  confirmed_at: string | null;
  confirmation_sent_at?: string;
  last_sign_in_at: string | null;
  phone: string;
  app_metadata: { provider: string; providers: string[] };
  user_metadata: Record<string, unknown>;
  identities: unknown[];
  created_at: string;
  updated_at: string;
  is_anonymous: false;
}

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

export function isValidEmail(email: string): boolean {
  return email.length <= 254 && EMAIL.test(email);
}

export function toUserRecord(row: UserRow): UserRecord {
  const providers = row.providers;
  const record: UserRecord = {
    id: row.id,
    aud: "authenticated",
    role: "authenticated",
    email: row.email,
    email_confirmed_at: row.email_confirmed_at,
    confirmed_at: row.email_confirmed_at,
    last_sign_in_at: row.last_sign_in_at,
    phone: "",
    app_metadata: { provider: providers[0] ?? "email", providers },
    user_metadata: row.user_metadata,
    identities: [],
    created_at: row.created_at,
    updated_at: row.updated_at,
    is_anonymous: false,
  };
  if (row.confirmation_sent_at) record.confirmation_sent_at = row.confirmation_sent_at;
  return record;
}

export class UserStore {
  constructor(private readonly db: Database) {}

  private async one(where: string, value: string): Promise<UserRow | undefined> {
    const { rows } = await this.db.query<UserRow>(`SELECT * FROM auth.users WHERE ${where} = $1`, [value]);
    return rows[0];
  }

  byEmail(email: string): Promise<UserRow | undefined> {
    return this.one("email", normaliseEmail(email));
  }

  async byId(id: string): Promise<UserRow | undefined> {
    // Token subjects are only ever our own UUIDs; anything else is no user.
    if (!/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(id)) return undefined;
    return this.one("id", id);
  }

  byConfirmationHash(hash: string): Promise<UserRow | undefined> {
    return this.one("confirmation_token_hash", hash);
  }

  async create(fields: {
    email: string;
    password_hash: string | null;
    confirmed: boolean;
    user_metadata: Record<string, unknown>;
    provider: string;
  }): Promise<UserRow> {
    const { rows } = await this.db.query<UserRow>(
      `INSERT INTO auth.users (id, email, password_hash, email_confirmed_at, user_metadata, providers)
       VALUES ($1, $2, $3, CASE WHEN $4::boolean THEN now() END, $5::jsonb, $6::jsonb) RETURNING *`,
      [
        randomUUID(),
        normaliseEmail(fields.email),
        fields.password_hash,
        fields.confirmed,
        JSON.stringify(fields.user_metadata),
        JSON.stringify([fields.provider]),
      ],
    );
    return rows[0]!;
  }

  async setConfirmationToken(id: string, hash: string): Promise<void> {
    await this.db.query(
      "UPDATE auth.users SET confirmation_token_hash = $1, confirmation_sent_at = now(), updated_at = now() WHERE id = $2",
      [hash, id],
    );
  }

  async confirm(id: string): Promise<void> {
    await this.db.query(
      `UPDATE auth.users SET email_confirmed_at = coalesce(email_confirmed_at, now()), confirmation_token_hash = NULL,
       updated_at = now() WHERE id = $1`,
      [id],
    );
  }

  /** Links the identity provider to an account found by e-mail; its address is verified by the provider. */
  async addProvider(row: UserRow, provider: string, metadata: Record<string, unknown>): Promise<UserRow> {
    const { rows } = await this.db.query<UserRow>(
      `UPDATE auth.users SET
         providers = CASE WHEN providers ? $2 THEN providers ELSE providers || jsonb_build_array($2::text) END,
         user_metadata = user_metadata || $3::jsonb,
         email_confirmed_at = coalesce(email_confirmed_at, now()),
         updated_at = now()
       WHERE id = $1 RETURNING *`,
      [row.id, provider, JSON.stringify(metadata)],
    );
    return rows[0]!;
  }

  /** Addresses that signed in through the identity provider before, most recent first. */
  async identityProviderEmails(provider: string, limit = 10): Promise<string[]> {
    const { rows } = await this.db.query<{ email: string }>(
      "SELECT email FROM auth.users WHERE providers ? $1 ORDER BY last_sign_in_at DESC NULLS LAST LIMIT $2",
      [provider, limit],
    );
    return rows.map((row) => row.email);
  }

  async markSignedIn(id: string): Promise<void> {
    await this.db.query("UPDATE auth.users SET last_sign_in_at = now(), updated_at = now() WHERE id = $1", [id]);
  }

  /** Removes the account; every row that names it goes with it (foreign keys cascade). */
  async delete(id: string): Promise<boolean> {
    const { affected } = await this.db.query("DELETE FROM auth.users WHERE id = $1", [id]);
    return affected > 0;
  }
}
