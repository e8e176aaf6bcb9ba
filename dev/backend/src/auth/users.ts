// The account table and the user record every token answer carries.
import { randomUUID } from "node:crypto";
import type { Db } from "../db/database.ts";

export interface UserRow {
  id: string;
  email: string;
  password_hash: string | null;
  email_confirmed_at: string | null;
  confirmation_token_hash: string | null;
  confirmation_sent_at: string | null;
  user_metadata: string;
  providers: string;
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
  const providers = JSON.parse(row.providers) as string[];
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
    user_metadata: JSON.parse(row.user_metadata) as Record<string, unknown>,
    identities: [],
    created_at: row.created_at,
    updated_at: row.updated_at,
    is_anonymous: false,
  };
  if (row.confirmation_sent_at) record.confirmation_sent_at = row.confirmation_sent_at;
  return record;
}

export class UserStore {
  constructor(private readonly db: Db) {}

  byEmail(email: string): UserRow | undefined {
    return this.db.prepare("SELECT * FROM users WHERE email = ?").get(normaliseEmail(email)) as UserRow | undefined;
  }

  byId(id: string): UserRow | undefined {
    return this.db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
  }

  byConfirmationHash(hash: string): UserRow | undefined {
    return this.db.prepare("SELECT * FROM users WHERE confirmation_token_hash = ?").get(hash) as UserRow | undefined;
  }

  create(fields: {
    email: string;
    password_hash: string | null;
    confirmed: boolean;
    user_metadata: Record<string, unknown>;
    provider: string;
  }): UserRow {
    const now = new Date().toISOString();
    const id = randomUUID();
    this.db
      .prepare(
        `INSERT INTO users (id, email, password_hash, email_confirmed_at, user_metadata, providers, created_at, updated_at)
         VALUES (?, ?, ?, ?, ?, ?, ?, ?)`,
      )
      .run(
        id,
        normaliseEmail(fields.email),
        fields.password_hash,
        fields.confirmed ? now : null,
        JSON.stringify(fields.user_metadata),
        JSON.stringify([fields.provider]),
        now,
        now,
      );
    return this.byId(id)!;
  }

  setConfirmationToken(id: string, hash: string): void {
    const now = new Date().toISOString();
    this.db
      .prepare("UPDATE users SET confirmation_token_hash = ?, confirmation_sent_at = ?, updated_at = ? WHERE id = ?")
      .run(hash, now, now, id);
  }

  confirm(id: string): void {
    const now = new Date().toISOString();
    this.db
      .prepare(
        `UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?), confirmation_token_hash = NULL,
         updated_at = ? WHERE id = ?`,
      )
      .run(now, now, id);
  }

  /** Links the identity provider to an account found by e-mail; its address is verified by the provider. */
  addProvider(row: UserRow, provider: string, metadata: Record<string, unknown>): UserRow {
    const providers = JSON.parse(row.providers) as string[];
    if (!providers.includes(provider)) providers.push(provider);
    const merged = { ...JSON.parse(row.user_metadata), ...metadata };
    const now = new Date().toISOString();
    this.db
      .prepare(
        `UPDATE users SET providers = ?, user_metadata = ?, email_confirmed_at = COALESCE(email_confirmed_at, ?),
         updated_at = ? WHERE id = ?`,
      )
      .run(JSON.stringify(providers), JSON.stringify(merged), now, now, row.id);
    return this.byId(row.id)!;
  }

  /** Addresses that signed in through the identity provider before, most recent first. */
  identityProviderEmails(provider: string, limit = 10): string[] {
    return (
      this.db
        .prepare("SELECT email, providers FROM users ORDER BY last_sign_in_at DESC")
        .all() as { email: string; providers: string }[]
    )
      .filter((row) => (JSON.parse(row.providers) as string[]).includes(provider))
      .slice(0, limit)
      .map((row) => row.email);
  }

  markSignedIn(id: string): void {
    const now = new Date().toISOString();
    this.db.prepare("UPDATE users SET last_sign_in_at = ?, updated_at = ? WHERE id = ?").run(now, now, id);
  }
}
