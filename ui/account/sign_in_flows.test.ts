import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeBackend, tokenWith, type FakeBackend } from "../core/testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../core/testing/fake_bridge";
import { challengeFor } from "./backend/pkce";

type Flows = typeof import("./sign_in_flows");

const passwordGrant = "auth/v1/token?grant_type=password";
const pkceGrant = "auth/v1/token?grant_type=pkce";
const appApi = "functions/v1/app-api";
let backend: FakeBackend;
let flows: Flows;

const session = (id = "u1") => ({
  access_token: tokenWith({ sub: id, exp: Math.floor(Date.now() / 1000) + 3600 }),
  refresh_token: "refresh-1",
  expires_in: 3600,
  user: { id, email: `${id}@example.com` },
});

async function loadFlows() {
  vi.resetModules();
  flows = await import("./sign_in_flows");
}

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  window.history.replaceState(null, "", "/");
  removeFakeBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
  backend = installFakeBackend();
  await loadFlows();
});

afterEach(() => removeFakeBridge());

describe("email sign-in", () => {
  it.each([
    ["a 5-character password", "a@example.com", "12345"],
    ["an empty email", "   ", "123456"],
  ])("refuses %s before any request", async (_label, email, password) => {
    await expect(flows.emailSignIn(email, password)).rejects.toThrow(
      "Enter a valid email and a password of at least 6 characters.",
    );
    await expect(flows.emailSignUp(email, password)).rejects.toThrow(
      "Enter a valid email and a password of at least 6 characters.",
    );
    expect(backend.requests).toHaveLength(0);
  });

  it("stores the session from the password grant", async () => {
    backend.routes[passwordGrant] = () => ({ status: 200, body: session() });
    await flows.emailSignIn("  a@example.com ", "secret1");
    expect(backend.requests[0]!.body).toEqual({ email: "a@example.com", password: "secret1" });
    expect(localStorage.getItem("halcyraai.refresh_token")).toBe("refresh-1");
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!).id).toBe("u1");
  });

  it.each([
    [{ error_description: "Email not confirmed", msg: "m" }, "Email not confirmed"],
    [{ msg: "Too many attempts" }, "Too many attempts"],
    [{ error: { message: "Locked" } }, "Locked"],
    [{ error: "invalid_grant" }, "invalid_grant"],
    [{}, "Invalid login credentials."],
  ])("a refusal %j fails with %s", async (body, text) => {
    backend.routes[passwordGrant] = () => ({ status: 400, body });
    await expect(flows.emailSignIn("a@example.com", "secret1")).rejects.toThrow(text);
    expect(backend.requestsTo(appApi)).toHaveLength(0);
  });

  it.each([
    [
      "the auth endpoint is unreachable",
      () => {
        throw new TypeError("Failed to fetch");
      },
    ],
    ["a 2xx answer carries no token", () => ({ status: 200, body: { user: {} } })],
  ])("falls back to auth.sign_in when %s", async (_label, route) => {
    backend.routes[passwordGrant] = route;
    backend.routes[appApi] = () => ({ status: 200, body: { ok: true, data: session("u2") } });
    await flows.emailSignIn("a@example.com", "secret1");
    const fallback = backend.requestsTo(appApi)[0]!;
    expect(fallback.headers["X-App-Action"]).toBe("auth.sign_in");
    expect(fallback.body).toEqual({ email: "a@example.com", password: "secret1" });
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!).id).toBe("u2");
  });
});

describe("email sign-up", () => {
  it("stores a returned session (no confirmation needed) and succeeds", async () => {
    backend.routes["auth/v1/signup"] = () => ({ status: 200, body: session("new") });
    await flows.emailSignUp("n@example.com", "secret1");
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!).id).toBe("new");
  });

  it("succeeds without a session when confirmation is required", async () => {
    backend.routes["auth/v1/signup"] = () => ({ status: 200, body: { id: "new", email: "n@example.com" } });
    await flows.emailSignUp("n@example.com", "secret1");
    expect(localStorage.getItem("halcyraai.access_token")).toBeNull();
  });

  it.each([
    [{ msg: "User already registered" }, "User already registered"],
    [{}, "Could not create account."],
  ])("a refusal %j fails with %s", async (body, text) => {
    backend.routes["auth/v1/signup"] = () => ({ status: 422, body });
    await expect(flows.emailSignUp("n@example.com", "secret1")).rejects.toThrow(text);
  });

  it("falls back to auth.sign_up without network to the auth endpoint", async () => {
    backend.routes["auth/v1/signup"] = () => {
      throw new TypeError("Load failed");
    };
    backend.routes[appApi] = () => ({ status: 200, body: { ok: true, data: {} } });
    await flows.emailSignUp("n@example.com", "secret1");
    expect(backend.requestsTo(appApi)[0]!.headers["X-App-Action"]).toBe("auth.sign_up");
  });
});

describe("Google sign-in in desktop mode", () => {
  let bridge: FakeBridge;
  let wait: ReturnType<typeof deferred<unknown>>;

  beforeEach(async () => {
    wait = deferred<unknown>();
    bridge = installFakeBridge({
      start_oauth_loopback: () => " http://127.0.0.1:43210/callback \n",
      wait_oauth_loopback: () => wait.promise,
      secure_session_load: () => null,
    });
    await loadFlows();
  });

  async function openedAddress(): Promise<URL> {
    await vi.waitFor(() => expect(bridge.callsOf("open_external_url")).toHaveLength(1));
    return new URL(String(bridge.callsOf("open_external_url")[0]!.url));
  }

  it("opens the authorization address and exchanges the code with the matching verifier", async () => {
    backend.routes[pkceGrant] = () => ({ status: 200, body: session() });
    const signedIn = vi.fn();
    const attempt = flows.startGoogleSignIn(signedIn);
    const address = await openedAddress();
    expect(address.pathname).toBe("/auth/v1/authorize");
    expect(Object.fromEntries(address.searchParams)).toMatchObject({
      provider: "google",
      scopes: "email profile",
      code_challenge_method: "S256",
    });
    // The receiver was started with this attempt's state, and the browser is sent back with it.
    const [{ state }] = bridge.callsOf("start_oauth_loopback") as [{ state: string }];
    expect(state).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(address.searchParams.get("redirect_to")).toBe(`http://127.0.0.1:43210/callback?state=${state}`);
    expect(bridge.callsOf("wait_oauth_loopback")).toEqual([{ timeoutMs: 180000 }]);
    wait.resolve({ code: "code-1" });
    await attempt.done;
    const exchange = backend.requestsTo(pkceGrant)[0]!.body as { auth_code: string; code_verifier: string };
    expect(exchange.auth_code).toBe("code-1");
    expect(exchange.code_verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(await challengeFor(exchange.code_verifier)).toBe(address.searchParams.get("code_challenge"));
    expect(signedIn).toHaveBeenCalledOnce();
    expect(bridge.callsOf("stop_oauth_loopback")).toHaveLength(1);
    // Desktop mode: the refresh token goes to the secure store, not to page storage.
    expect(localStorage.getItem("halcyraai.refresh_token")).toBeNull();
  });

  it("asks auth.me for the user when the exchange answered without one", async () => {
    backend.routes[pkceGrant] = () => ({ status: 200, body: { ...session(), user: undefined } });
    backend.routes[appApi] = () => ({
      status: 200,
      body: { ok: true, data: { user: { id: "g1", email: "g@example.com" } } },
    });
    const attempt = flows.startGoogleSignIn(() => {});
    await openedAddress();
    wait.resolve({ code: "code-g" });
    await attempt.done;
    expect(backend.requestsTo(appApi)[0]!.headers["X-App-Action"]).toBe("auth.me");
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!).email).toBe("g@example.com");
  });

  it("never stores tokens the loopback hands over instead of a code", async () => {
    const signedIn = vi.fn();
    const attempt = flows.startGoogleSignIn(signedIn);
    await openedAddress();
    wait.resolve({ access_token: "attacker-access", refresh_token: "attacker-refresh" });
    await expect(attempt.done).rejects.toThrow("Google sign-in did not return a session token.");
    expect(signedIn).not.toHaveBeenCalled();
    expect(bridge.callsOf("secure_session_save")).toHaveLength(0);
    expect(backend.requests).toHaveLength(0);
  });

  it.each([
    ["an error from the browser", { error: "access_denied" }, "Google sign-in was cancelled or denied."],
    ["no code and no token", {}, "Google sign-in did not return a session token."],
  ])("fails on %s and still stops the receiver", async (_label, payload, text) => {
    const attempt = flows.startGoogleSignIn(() => {});
    await openedAddress();
    wait.resolve(payload);
    await expect(attempt.done).rejects.toThrow(text);
    expect(bridge.callsOf("stop_oauth_loopback")).toHaveLength(1);
  });

  it("reports the exchange's own text when the backend refuses the code", async () => {
    backend.routes[pkceGrant] = () => ({
      status: 400,
      body: { error_description: "code verifier mismatch" },
    });
    const attempt = flows.startGoogleSignIn(() => {});
    await openedAddress();
    wait.resolve({ code: "c" });
    await expect(attempt.done).rejects.toThrow("code verifier mismatch");
    expect(console.error).toHaveBeenCalledWith("[auth] Supabase token exchange failed:", 400, {
      error_description: "code verifier mismatch",
    });
  });

  it("cancelling while the browser is open stops the receiver and leaves no error text", async () => {
    const attempt = flows.startGoogleSignIn(() => {});
    await openedAddress();
    attempt.cancel();
    const failure = await attempt.done.catch((error: unknown) => error);
    expect(flows.googleFailureText(failure)).toBeNull();
    expect(bridge.callsOf("stop_oauth_loopback").length).toBeGreaterThanOrEqual(1);
    expect(backend.requests).toHaveLength(0);
  });

  it("a shell failure such as the wait timing out reads as cancelled or denied", async () => {
    bridge.handlers.wait_oauth_loopback = () => {
      throw new Error("Google sign-in timed out. Please try again.");
    };
    const attempt = flows.startGoogleSignIn(() => {});
    const failure = await attempt.done.catch((error: unknown) => error);
    expect(flows.googleFailureText(failure)).toBe("Google sign-in was cancelled or denied.");
  });

  it("an empty redirect address fails before opening anything", async () => {
    bridge.handlers.start_oauth_loopback = () => "  ";
    const attempt = flows.startGoogleSignIn(() => {});
    await expect(attempt.done).rejects.toThrow(
      "Google sign-in is not available right now. Use email, or try again.",
    );
    expect(bridge.callsOf("open_external_url")).toHaveLength(0);
  });
});

describe("completeBrowserCallback", () => {
  it.each([
    ["no sign-in result", "/login"],
    ["only an error", "/login?error=access_denied&error_description=Denied"],
  ])("reports false for %s", async (_label, address) => {
    window.history.replaceState(null, "", address);
    expect(await flows.completeBrowserCallback()).toBe(false);
    expect(backend.requests).toHaveLength(0);
  });

  it("exchanges a code with the stored verifier and cleans the address", async () => {
    sessionStorage.setItem("halcyraai.pkce_verifier", "stored-verifier");
    window.history.replaceState(null, "", "/login?code=abc");
    backend.routes[pkceGrant] = () => ({ status: 200, body: session() });
    expect(await flows.completeBrowserCallback()).toBe(true);
    expect(backend.requestsTo(pkceGrant)[0]!.body).toEqual({
      auth_code: "abc",
      code_verifier: "stored-verifier",
    });
    expect(sessionStorage.getItem("halcyraai.pkce_verifier")).toBeNull();
    expect(window.location.pathname + window.location.search).toBe("/login");
    expect(localStorage.getItem("halcyraai.access_token")).toBe(session().access_token);
  });

  it("fails on a code that came with an error", async () => {
    window.history.replaceState(null, "", "/login?code=abc&error=access_denied");
    await expect(flows.completeBrowserCallback()).rejects.toThrow("Google sign-in was cancelled or denied.");
  });

  it("uses fragment tokens and falls back to a generic user when the user lookup fails", async () => {
    window.history.replaceState(null, "", "/login#access_token=frag-access&refresh_token=frag-refresh");
    backend.routes["auth/v1/user"] = () => ({ status: 500 });
    expect(await flows.completeBrowserCallback()).toBe(true);
    expect(localStorage.getItem("halcyraai.refresh_token")).toBe("frag-refresh");
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!)).toEqual({
      authenticated: true,
      email: "Google User",
    });
    expect(window.location.hash).toBe("");
  });
});
