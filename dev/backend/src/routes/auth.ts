// The identity service's paths under /auth/v1, answering in its shapes.
import { AuthError } from "../auth/auth_error.ts";
import { authorizePage, messagePage } from "../auth/authorize_page.ts";
import { isAllowedRedirect, withFragment, withQuery } from "../auth/redirects.ts";
import type { TokenAnswer } from "../auth/sessions.ts";
import { toUserRecord } from "../auth/users.ts";
import { checkApiKey } from "../http/api_key.ts";
import {
  bearerToken,
  header,
  json,
  parseFormBody,
  parseJsonObject,
  redirect,
  type Reply,
  type RequestContext,
} from "../http/reply.ts";
import type { Backend } from "./context.ts";

export const AUTH_PREFIX = "/auth/v1";

function authError(error: unknown): Reply {
  if (error instanceof AuthError) return json(error.status, error.body());
  throw error;
}

function body(ctx: RequestContext): Record<string, unknown> {
  const parsed = parseJsonObject(ctx);
  if (!parsed.ok) throw new AuthError(400, "bad_json", parsed.message, "invalid_request");
  return parsed.value;
}

async function token(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const grant = ctx.url.searchParams.get("grant_type");
  const fields = body(ctx);
  switch (grant) {
    case "password":
      return json(200, await backend.auth.signInWithPassword(fields.email, fields.password));
    case "refresh_token":
      return json(200, await backend.auth.refresh(fields.refresh_token));
    case "pkce":
      return json(200, await backend.auth.exchangeCode(fields.auth_code, fields.code_verifier));
    default:
      throw new AuthError(400, "unsupported_grant_type", "unsupported_grant_type", "unsupported_grant_type");
  }
}

async function signup(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const fields = body(ctx);
  const metadata = typeof fields.data === "object" && fields.data !== null ? (fields.data as Record<string, unknown>) : {};
  const redirect_to = ctx.url.searchParams.get("redirect_to") ?? undefined;
  const result = await backend.auth.signUp(fields.email, fields.password, ctx.base_url, redirect_to, metadata);
  // With confirmation required the answer is the user alone, without a session.
  return json(200, result.kind === "session" ? result.session : result.user);
}

interface AuthorizeRequest {
  redirect_to: string;
  code_challenge: string | null;
  code_challenge_method: string;
}

function authorizeRequest(ctx: RequestContext): AuthorizeRequest {
  const query = ctx.url.searchParams;
  const provider = query.get("provider");
  if (provider !== "google") {
    throw new AuthError(400, "validation_failed", "Unsupported provider: provider is not enabled", "invalid_request");
  }
  const redirect_to = query.get("redirect_to") ?? "";
  if (!isAllowedRedirect(redirect_to)) {
    throw new AuthError(400, "validation_failed", "redirect_to is not an allowed address", "invalid_request");
  }
  const code_challenge = query.get("code_challenge");
  const method = (query.get("code_challenge_method") ?? (code_challenge ? "plain" : "")).toLowerCase();
  if (code_challenge !== null && !(method === "s256" || method === "plain")) {
    throw new AuthError(400, "validation_failed", "code challenge method not supported", "invalid_request");
  }
  return { redirect_to, code_challenge, code_challenge_method: method === "s256" ? "S256" : method };
}

function authorizeFailure(error: unknown): Reply {
  if (!(error instanceof AuthError)) throw error;
  return { status: error.status, html: messagePage("Sign-in cannot continue", error.message) };
}

async function showAuthorize(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const refused = checkApiKey(ctx, backend.settings);
  if (refused) return refused;
  try {
    authorizeRequest(ctx);
  } catch (error) {
    return authorizeFailure(error);
  }
  const consent = `${AUTH_PREFIX}/authorize/consent${ctx.url.search}`;
  return { status: 200, html: authorizePage(consent, await backend.auth.users.identityProviderEmails("google")) };
}

function tokenFragment(session: TokenAnswer, extra: Record<string, string> = {}): Record<string, string> {
  return {
    access_token: session.access_token,
    expires_at: String(session.expires_at),
    expires_in: String(session.expires_in),
    refresh_token: session.refresh_token,
    token_type: "bearer",
    ...extra,
  };
}

async function consent(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const refused = checkApiKey(ctx, backend.settings);
  if (refused) return refused;
  // The form is posted from the stand-in's own page; another site posting it
  // would sign the user in to an account of that site's choosing.
  const origin = header(ctx, "origin");
  if (origin !== undefined && origin !== ctx.base_url) {
    return { status: 403, html: messagePage("Sign-in cannot continue", "This form can only be sent from its own page.") };
  }
  let request: AuthorizeRequest;
  try {
    request = authorizeRequest(ctx);
  } catch (error) {
    return authorizeFailure(error);
  }
  const form = parseFormBody(ctx);
  if (form.get("decision") !== "allow") {
    return redirect(
      withQuery(request.redirect_to, { error: "access_denied", error_description: "The user denied the request" }),
    );
  }
  const email = form.getAll("email").find((value) => value.trim() !== "") ?? "";
  let user;
  try {
    user = await backend.auth.identityProviderUser(email, (form.get("name") ?? "").trim());
  } catch (error) {
    return authorizeFailure(error);
  }
  if (request.code_challenge) {
    const code = await backend.auth.issueCode(user, request.code_challenge, request.code_challenge_method);
    return redirect(withQuery(request.redirect_to, { code }));
  }
  // Without a challenge the client asked for the implicit flow: tokens in the fragment.
  return redirect(withFragment(request.redirect_to, tokenFragment(await backend.auth.startSession(user))));
}

async function verify(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const query = ctx.url.searchParams;
  const redirect_to = query.get("redirect_to");
  if (redirect_to !== null && !isAllowedRedirect(redirect_to)) {
    return { status: 400, html: messagePage("Link not accepted", "redirect_to is not an allowed address") };
  }
  let user;
  try {
    if (query.get("type") !== "signup") throw new AuthError(400, "validation_failed", "Unsupported verification type");
    user = await backend.auth.confirmEmail(query.get("token") ?? "");
  } catch (error) {
    if (!(error instanceof AuthError)) throw error;
    if (redirect_to) {
      return redirect(withFragment(redirect_to, { error: error.oauth_error, error_code: error.error_code, error_description: error.message }));
    }
    return { status: error.status, html: messagePage("Link not accepted", error.message) };
  }
  if (redirect_to) return redirect(withFragment(redirect_to, tokenFragment(await backend.auth.startSession(user), { type: "signup" })));
  return { status: 200, html: messagePage("Email confirmed", "Your email address is confirmed. You can now sign in.") };
}

async function user(ctx: RequestContext, backend: Backend): Promise<Reply> {
  return json(200, toUserRecord((await backend.auth.identify(bearerToken(ctx))).user));
}

async function logout(ctx: RequestContext, backend: Backend): Promise<Reply> {
  await backend.auth.logout(bearerToken(ctx), ctx.url.searchParams.get("scope") ?? "global");
  return { status: 204 };
}

type Handler = (ctx: RequestContext, backend: Backend) => Reply | Promise<Reply>;

// Paths a browser opens directly carry the key in the query (checked by the
// handler); everything else needs it as a header before the handler runs.
const ROUTES: Record<string, { handler: Handler; browser?: boolean }> = {
  "POST /token": { handler: token },
  "POST /signup": { handler: signup },
  "GET /authorize": { handler: showAuthorize, browser: true },
  "POST /authorize/consent": { handler: consent, browser: true },
  "GET /verify": { handler: verify, browser: true },
  "GET /user": { handler: user },
  "POST /logout": { handler: logout },
};

export async function handleAuth(ctx: RequestContext, backend: Backend): Promise<Reply | null> {
  const route = ROUTES[`${ctx.method} ${ctx.url.pathname.slice(AUTH_PREFIX.length)}`];
  if (!route) return null;
  if (!route.browser) {
    const refused = checkApiKey(ctx, backend.settings);
    if (refused) return refused;
  }
  try {
    return await route.handler(ctx, backend);
  } catch (error) {
    return authError(error);
  }
}
