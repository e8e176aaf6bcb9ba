// The account operations behind both the auth paths and the auth app actions.
import { randomUUID } from "node:crypto";
import type { Database } from "../db/database.ts";
import { Outbox } from "../mail/outbox.ts";
import { AuthError } from "./auth_error.ts";
import { verifyJwt } from "./jwt.ts";
import { OAuthCodes } from "./oauth_codes.ts";
import { hashPassword, verifyPassword } from "./passwords.ts";
import { isAllowedRedirect } from "./redirects.ts";
import { hashSecret, newSecret } from "./secrets.ts";
import { SessionStore, type TokenAnswer } from "./sessions.ts";
import { isValidEmail, normaliseEmail, toUserRecord, UserStore, type UserRecord, type UserRow } from "./users.ts";

export const MIN_PASSWORD_LENGTH = 6;

export type SignUpResult = { kind: "session"; session: TokenAnswer } | { kind: "confirmation_sent"; user: UserRecord };

export interface AccessIdentity {
  user: UserRow;
  session_id: string;
}

export interface AuthOptions {
  jwt_secret: string;
  access_token_ttl_seconds: number;
  auto_confirm: boolean;
}

/** What a fresh, unconfirmed sign-up of this address would answer. */
function lookalikeUser(email: string): UserRecord {
  const now = new Date().toISOString();
  return toUserRecord({
    id: randomUUID(),
    email,
    password_hash: null,
    email_confirmed_at: null,
    confirmation_token_hash: null,
    confirmation_sent_at: now,
    user_metadata: {},
    providers: ["email"],
    last_sign_in_at: null,
    created_at: now,
    updated_at: now,
  });
}

const INVALID_CREDENTIALS = () => new AuthError(400, "invalid_credentials", "Invalid login credentials", "invalid_grant");

export class AuthService {
  readonly users: UserStore;
  private readonly sessions: SessionStore;
  private readonly codes: OAuthCodes;
  private readonly outbox: Outbox;

  constructor(
    db: Database,
    private readonly options: AuthOptions,
    issuer: () => string,
  ) {
    this.users = new UserStore(db);
    this.sessions = new SessionStore(db, options.jwt_secret, options.access_token_ttl_seconds, issuer);
    this.codes = new OAuthCodes(db);
    this.outbox = new Outbox(db);
  }

  private static checkCredentials(email: unknown, password: unknown): { email: string; password: string } {
    if (typeof email !== "string" || email.trim() === "") {
      throw new AuthError(400, "validation_failed", "An email address is required", "invalid_request");
    }
    if (typeof password !== "string") {
      throw new AuthError(400, "validation_failed", "Signup requires a valid password", "invalid_request");
    }
    const normalised = normaliseEmail(email);
    if (!isValidEmail(normalised)) {
      throw new AuthError(400, "validation_failed", "Unable to validate email address: invalid format", "invalid_request");
    }
    return { email: normalised, password };
  }

  async signUp(
    email: unknown,
    password: unknown,
    base_url: string,
    redirect_to: string | undefined,
    user_metadata: Record<string, unknown> = {},
  ): Promise<SignUpResult> {
    const credentials = AuthService.checkCredentials(email, password);
    if (credentials.password.length < MIN_PASSWORD_LENGTH) {
      throw new AuthError(422, "weak_password", `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`);
    }
    if (redirect_to !== undefined && !isAllowedRedirect(redirect_to)) {
      throw new AuthError(400, "validation_failed", "redirect_to is not an allowed address", "invalid_request");
    }
    // Hashed before the account lookup, so that lookup and insert run without
    // a pause between them and two sign-ups of one address cannot both insert.
    const password_hash = await hashPassword(credentials.password);
    const existing = await this.users.byEmail(credentials.email);
    if (this.options.auto_confirm) {
      if (existing) throw new AuthError(422, "user_already_exists", "User already registered");
      const user = await this.users.create({ email: credentials.email, password_hash, confirmed: true, user_metadata, provider: "email" });
      return { kind: "session", session: await this.startSession(user) };
    }
    if (existing?.email_confirmed_at) {
      // As the hosted service does: an address that already has an account gets
      // the same answer as a new one, so sign-up cannot be used to probe for accounts.
      return { kind: "confirmation_sent", user: lookalikeUser(credentials.email) };
    }
    const user =
      existing ??
      (await this.users.create({ email: credentials.email, password_hash, confirmed: false, user_metadata, provider: "email" }));
    await this.sendConfirmation(user, base_url, redirect_to);
    return { kind: "confirmation_sent", user: toUserRecord((await this.users.byId(user.id))!) };
  }

  private async sendConfirmation(user: UserRow, base_url: string, redirect_to: string | undefined): Promise<void> {
    const token = newSecret();
    await this.users.setConfirmationToken(user.id, hashSecret(token));
    const link = new URL("/auth/v1/verify", base_url);
    link.searchParams.set("token", token);
    link.searchParams.set("type", "signup");
    if (redirect_to) link.searchParams.set("redirect_to", redirect_to);
    await this.outbox.send(
      user.email,
      "Confirm your signup",
      `Follow this link to confirm your account:\n${link.toString()}\n`,
      link.toString(),
    );
  }

  /** Confirms the account a signup link was sent for. */
  async confirmEmail(token: string): Promise<UserRow> {
    const user = await this.users.byConfirmationHash(hashSecret(token));
    if (!user) throw new AuthError(403, "otp_expired", "Email link is invalid or has expired", "access_denied");
    await this.users.confirm(user.id);
    return (await this.users.byId(user.id))!;
  }

  async signInWithPassword(email: unknown, password: unknown): Promise<TokenAnswer> {
    if (typeof email !== "string" || typeof password !== "string") throw INVALID_CREDENTIALS();
    const user = await this.users.byEmail(email);
    // The hash is computed either way, so a wrong address takes as long as a wrong password.
    const matches = await verifyPassword(password, user?.password_hash ?? (await hashPassword("unused")));
    if (!user || !user.password_hash || !matches) throw INVALID_CREDENTIALS();
    if (!user.email_confirmed_at) throw new AuthError(400, "email_not_confirmed", "Email not confirmed", "invalid_grant");
    await this.users.markSignedIn(user.id);
    return this.sessions.start((await this.users.byId(user.id))!);
  }

  refresh(refresh_token: unknown): Promise<TokenAnswer> {
    if (typeof refresh_token !== "string" || refresh_token === "") {
      throw new AuthError(400, "validation_failed", "refresh_token is required", "invalid_request");
    }
    return this.sessions.rotate(refresh_token, (id) => this.users.byId(id));
  }

  /** The identity provider vouched for this address: find or create its account. */
  async identityProviderUser(email: string, full_name: string): Promise<UserRow> {
    const normalised = normaliseEmail(email);
    if (!isValidEmail(normalised)) {
      throw new AuthError(400, "validation_failed", "Unable to validate email address: invalid format", "invalid_request");
    }
    const metadata: Record<string, unknown> = { email: normalised, email_verified: true };
    if (full_name !== "") Object.assign(metadata, { full_name, name: full_name });
    const existing = await this.users.byEmail(normalised);
    const user = await (existing
      ? this.users.addProvider(existing, "google", metadata)
      : this.users.create({ email: normalised, password_hash: null, confirmed: true, user_metadata: metadata, provider: "google" }));
    return user;
  }

  issueCode(user: UserRow, challenge: string, method: string): Promise<string> {
    return this.codes.issue(user.id, "google", challenge, method);
  }

  async startSession(user: UserRow): Promise<TokenAnswer> {
    await this.users.markSignedIn(user.id);
    return this.sessions.start((await this.users.byId(user.id))!);
  }

  async exchangeCode(auth_code: unknown, code_verifier: unknown): Promise<TokenAnswer> {
    if (typeof auth_code !== "string" || auth_code === "" || typeof code_verifier !== "string" || code_verifier === "") {
      throw new AuthError(400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty", "invalid_request");
    }
    const user = await this.users.byId(await this.codes.redeem(auth_code, code_verifier));
    if (!user) throw new AuthError(404, "user_not_found", "User not found", "invalid_grant");
    return this.startSession(user);
  }

  /** The signed-in identity behind an access token, or why there is none. */
  async identify(access_token: string | undefined): Promise<AccessIdentity> {
    if (!access_token) throw new AuthError(401, "no_authorization", "This endpoint requires a Bearer token", "invalid_request");
    const check = verifyJwt(access_token, this.options.jwt_secret);
    if (!check.ok) {
      const detail = check.reason === "expired" ? "token is expired" : "unable to parse or verify signature";
      throw new AuthError(401, "bad_jwt", `invalid JWT: ${detail}`, "invalid_token");
    }
    const { sub, session_id, role } = check.claims;
    if (role !== "authenticated" || typeof sub !== "string" || typeof session_id !== "string") {
      throw new AuthError(401, "bad_jwt", "invalid JWT: token is not a user's access token", "invalid_token");
    }
    const user = await this.users.byId(sub);
    if (!user) throw new AuthError(403, "user_not_found", "User from sub claim in JWT does not exist", "invalid_token");
    if (!(await this.sessions.exists(session_id))) {
      throw new AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist", "invalid_token");
    }
    return { user, session_id };
  }

  async logout(access_token: string | undefined, scope: string): Promise<void> {
    const identity = await this.identify(access_token);
    if (scope === "local") await this.sessions.end(identity.session_id);
    else if (scope === "others") await this.sessions.endAllOf(identity.user.id, identity.session_id);
    else await this.sessions.endAllOf(identity.user.id);
  }

  /** Deletes the account and everything it owns; every session ends with it. */
  async deleteAccount(user_id: string): Promise<void> {
    await this.users.delete(user_id);
  }
}
