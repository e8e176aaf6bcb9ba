import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeBackend, tokenWith, type FakeBackend } from "../../core/testing/fake_backend";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fake_bridge";

type Auth = typeof import("./auth_session");
type Tokens = typeof import("./token_store");

const refreshPath = "functions/v1/app-api";
let auth: Auth;
let tokens: Tokens;
let backend: FakeBackend;
let logouts: number;
const countLogout = () => {
  logouts += 1;
};

const nowSeconds = () => Math.floor(Date.now() / 1000);

async function freshModules() {
  vi.resetModules();
  auth = await import("./auth_session");
  tokens = await import("./token_store");
}

function signedIn(options: { expiresIn: number; refresh?: string; uid?: string }) {
  localStorage.setItem("halcyraai.access_token", "access-1");
  if (options.refresh !== undefined) localStorage.setItem("halcyraai.refresh_token", options.refresh);
  localStorage.setItem("halcyraai.expires_at", String(nowSeconds() + options.expiresIn));
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: options.uid ?? "u1", email: "a@example.com" }));
}

const refreshed = {
  status: 200,
  body: { ok: true, data: { access_token: "access-2", refresh_token: "refresh-2", expires_in: 3600 } },
};

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  removeFakeBridge();
  logouts = 0;
  window.addEventListener("halcyra:logout", countLogout);
  backend = installFakeBackend();
  await freshModules();
});

afterEach(() => {
  window.removeEventListener("halcyra:logout", countLogout);
  removeFakeBridge();
});

describe("refresh", () => {
  it("shares one request between concurrent callers and stores the rotated tokens", async () => {
    signedIn({ expiresIn: 5, refresh: "refresh-1" });
    const answer = deferred<typeof refreshed>();
    backend.routes[refreshPath] = () => answer.promise;
    const first = auth.refresh();
    const second = auth.refresh();
    answer.resolve(refreshed);
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(backend.requestsTo(refreshPath)).toHaveLength(1);
    const request = backend.requestsTo(refreshPath)[0]!;
    expect(request.headers["X-App-Action"]).toBe("auth.refresh");
    expect(request.body).toEqual({ refresh_token: "refresh-1" });
    expect(tokens.getAccessToken()).toBe("access-2");
    expect(tokens.getRefreshToken()).toBe("refresh-2");
    expect(Number(localStorage.getItem("halcyraai.expires_at"))).toBeGreaterThan(nowSeconds() + 3500);
  });

  it("stores nothing when the answer arrives after sign-out", async () => {
    signedIn({ expiresIn: 5, refresh: "refresh-1" });
    const answer = deferred<typeof refreshed>();
    backend.routes[refreshPath] = () => answer.promise;
    const running = auth.refresh();
    await vi.waitFor(() => expect(backend.requestsTo(refreshPath)).toHaveLength(1));
    auth.signOutLocal();
    answer.resolve(refreshed);
    expect(await running).toBe(false);
    expect(tokens.getAccessToken()).toBeNull();
    expect(tokens.getRefreshToken()).toBeNull();
    expect(localStorage.getItem("halcyraai.expires_at")).toBeNull();
  });

  it.each([
    ["invalid_grant as code", 400, { code: "invalid_grant" }],
    ["a nested error code", 401, { error: { code: "refresh_token_not_found" } }],
    ["signedOut flag", 403, { signedOut: true }],
    ["inside a failed envelope", 400, { ok: false, code: "refresh_token_already_used" }],
  ])("a refusal (%s) signs out and announces it", async (_label, status, body) => {
    signedIn({ expiresIn: 5, refresh: "refresh-1" });
    backend.routes[refreshPath] = () => ({ status, body });
    expect(await auth.refresh()).toBe(false);
    expect(tokens.getRefreshToken()).toBeNull();
    expect(localStorage.getItem("halcyraai.user")).toBeNull();
    expect(logouts).toBe(1);
  });

  it.each([
    ["a network failure", null],
    ["a server error", { status: 500, body: { code: "invalid_grant" } }],
    ["an unrelated 400", { status: 400, body: { code: "bad_json" } }],
    ["a 2xx answer without a token", { status: 200, body: { ok: true, data: {} } }],
  ])("%s keeps the session", async (_label, answer) => {
    signedIn({ expiresIn: 5, refresh: "refresh-1" });
    backend.routes[refreshPath] = () => {
      if (answer === null) throw new TypeError("Failed to fetch");
      return answer;
    };
    expect(await auth.refresh()).toBe(false);
    expect(tokens.getAccessToken()).toBe("access-1");
    expect(tokens.getRefreshToken()).toBe("refresh-1");
    expect(logouts).toBe(0);
  });

  it("does nothing without a refresh token", async () => {
    signedIn({ expiresIn: 5 });
    expect(await auth.refresh()).toBe(false);
    expect(backend.requests).toHaveLength(0);
  });
});

describe("ensureFresh", () => {
  it("starts a refresh without waiting when the token has 100 seconds left", async () => {
    signedIn({ expiresIn: 100, refresh: "refresh-1" });
    const answer = deferred<typeof refreshed>();
    backend.routes[refreshPath] = () => answer.promise;
    await auth.ensureFresh();
    // Returned while the refresh is still outstanding.
    expect(backend.requestsTo(refreshPath)).toHaveLength(1);
    expect(tokens.getAccessToken()).toBe("access-1");
    answer.resolve(refreshed);
    await vi.waitFor(() => expect(tokens.getAccessToken()).toBe("access-2"));
  });

  it("waits for the refresh when the token has 5 seconds left", async () => {
    signedIn({ expiresIn: 5, refresh: "refresh-1" });
    const answer = deferred<typeof refreshed>();
    backend.routes[refreshPath] = () => answer.promise;
    let finished = false;
    const waiting = auth.ensureFresh().then(() => {
      finished = true;
    });
    await vi.waitFor(() => expect(backend.requestsTo(refreshPath)).toHaveLength(1));
    expect(finished).toBe(false);
    answer.resolve(refreshed);
    await waiting;
    expect(tokens.getAccessToken()).toBe("access-2");
  });

  it.each([
    ["more than 180 seconds left", () => signedIn({ expiresIn: 600, refresh: "refresh-1" })],
    [
      "no stored expiry and no exp claim",
      () => {
        localStorage.setItem("halcyraai.access_token", "opaque-token");
        localStorage.setItem("halcyraai.refresh_token", "refresh-1");
      },
    ],
    ["no access token", () => localStorage.setItem("halcyraai.refresh_token", "refresh-1")],
  ])("does not refresh with %s", async (_label, arrange) => {
    arrange();
    await auth.ensureFresh();
    expect(backend.requests).toHaveLength(0);
  });

  it("derives a missing expiry from the token and writes it back", async () => {
    const exp = nowSeconds() + 5;
    localStorage.setItem("halcyraai.access_token", tokenWith({ exp }));
    localStorage.setItem("halcyraai.refresh_token", "refresh-1");
    backend.routes[refreshPath] = () => refreshed;
    expect(tokens.readExpiry()).toBe(exp);
    expect(localStorage.getItem("halcyraai.expires_at")).toBe(String(exp));
    await auth.ensureFresh();
    expect(backend.requestsTo(refreshPath)).toHaveLength(1);
  });
});

describe("ensureValid", () => {
  it.each([
    ["no access token", () => {}, false, 0],
    ["plenty of time left", () => signedIn({ expiresIn: 900, refresh: "r" }), true, 0],
    ["unknown expiry", () => localStorage.setItem("halcyraai.access_token", "opaque"), true, 0],
    ["nearly expired", () => signedIn({ expiresIn: 30, refresh: "r" }), true, 1],
  ])("with %s", async (_label, arrange, expected, refreshes) => {
    arrange();
    backend.routes[refreshPath] = () => refreshed;
    expect(await auth.ensureValid()).toBe(expected);
    expect(backend.requestsTo(refreshPath)).toHaveLength(refreshes);
  });
});

describe("restoreSession", () => {
  it("uses a stored session with more than a minute left without asking the backend", async () => {
    signedIn({ expiresIn: 600, refresh: "refresh-1" });
    expect(await auth.restoreSession()).toEqual({
      accessToken: "access-1",
      user: { id: "u1", email: "a@example.com" },
    });
    expect(backend.requests).toHaveLength(0);
  });

  it("refreshes an expired session", async () => {
    signedIn({ expiresIn: -100, refresh: "refresh-1" });
    backend.routes[refreshPath] = () => refreshed;
    expect((await auth.restoreSession())?.accessToken).toBe("access-2");
  });

  it("keeps the tokens and says so when the refresh cannot reach the backend", async () => {
    signedIn({ expiresIn: -100, refresh: "refresh-1" });
    backend.routes[refreshPath] = () => {
      throw new TypeError("Failed to fetch");
    };
    await expect(auth.restoreSession()).rejects.toThrow(auth.restoreFailedText);
    expect(tokens.getRefreshToken()).toBe("refresh-1");
  });

  it("reports no session when the backend refused the refresh token", async () => {
    signedIn({ expiresIn: -100, refresh: "refresh-1" });
    backend.routes[refreshPath] = () => ({ status: 400, body: { code: "invalid_grant" } });
    expect(await auth.restoreSession()).toBeNull();
  });

  it("reports no session without tokens", async () => {
    expect(await auth.restoreSession()).toBeNull();
  });
});

describe("currentSession", () => {
  it.each([
    ["a live session", () => signedIn({ expiresIn: 600 }), true],
    ["an expired token with a refresh token", () => signedIn({ expiresIn: -5, refresh: "r" }), true],
    ["an expired token without a refresh token", () => signedIn({ expiresIn: -5 }), false],
    ["nothing stored", () => {}, false],
  ])("%s", (_label, arrange, present) => {
    arrange();
    expect(auth.currentSession() !== null).toBe(present);
  });
});

describe("storeSession", () => {
  it("on an account switch removes the previous user's cached profile, turns and session id", () => {
    signedIn({ expiresIn: 600, refresh: "r", uid: "old" });
    localStorage.setItem("halcyraai.user_profile", "{}");
    localStorage.setItem("halcyraai.user_profile.old", "{}");
    localStorage.setItem("halcyraai.interview.turns.old", "[]");
    localStorage.setItem("halcyraai.interview.turns.v2", "[]");
    sessionStorage.setItem("halcyraai.active_session_id", "s-1");
    auth.storeSession({ access_token: "a-new", refresh_token: "r-new", expires_in: 60, user: { id: "new" } });
    for (const key of [
      "halcyraai.user_profile",
      "halcyraai.user_profile.old",
      "halcyraai.interview.turns.old",
      "halcyraai.interview.turns.v2",
    ]) {
      expect(localStorage.getItem(key), key).toBeNull();
    }
    expect(sessionStorage.getItem("halcyraai.active_session_id")).toBeNull();
    expect(JSON.parse(localStorage.getItem("halcyraai.user")!)).toEqual({ id: "new" });
  });

  it("keeps the same user's cached data when they sign in again", () => {
    signedIn({ expiresIn: 600, refresh: "r", uid: "same" });
    localStorage.setItem("halcyraai.interview.turns.same", "[]");
    auth.storeSession({ access_token: "a2", expires_at: 2000000000, user: { id: "same" } });
    expect(localStorage.getItem("halcyraai.interview.turns.same")).toBe("[]");
    expect(localStorage.getItem("halcyraai.expires_at")).toBe("2000000000");
  });
});

describe("signOutLocal", () => {
  it("removes every session key and tells the backend", () => {
    signedIn({ expiresIn: 600, refresh: "r", uid: "u9" });
    const removed = [
      "halcyraai.access_token",
      "halcyraai.refresh_token",
      "halcyraai.expires_at",
      "halcyraai.user",
      "halcyraai.user_profile",
      "halcyraai.user_profile.u9",
      "halcyraai.interview.turns.u9",
      "halcyraai.interview.turns.v2",
      "halcyraai.mode_tools.m1",
      "halcyraai.mode_answer_style.m2",
    ];
    for (const key of removed) if (!localStorage.getItem(key)) localStorage.setItem(key, "x");
    localStorage.setItem("halcyraai.language", "fr");
    sessionStorage.setItem("halcyraai.pkce_verifier", "v");
    sessionStorage.setItem("halcyraai.active_session_id", "s");
    backend.routes["auth/v1/logout"] = () => ({ status: 204 });
    auth.signOutLocal();
    for (const key of removed) expect(localStorage.getItem(key), key).toBeNull();
    expect(sessionStorage.length).toBe(0);
    expect(localStorage.getItem("halcyraai.language")).toBe("fr");
    const logout = backend.requestsTo("auth/v1/logout");
    expect(logout).toHaveLength(1);
    expect(logout[0]!.headers.Authorization).toBe("Bearer access-1");
  });
});

describe("desktop mode", () => {
  it("moves tokens out of page storage into memory and the secure store", async () => {
    const bridge = installFakeBridge({ secure_session_load: () => null });
    await freshModules();
    localStorage.setItem("halcyraai.access_token", "legacy-access");
    localStorage.setItem("halcyraai.refresh_token", "legacy-refresh");
    await tokens.restoreSecureSession();
    await tokens.secureStoreIdle();
    expect(localStorage.getItem("halcyraai.access_token")).toBeNull();
    expect(localStorage.getItem("halcyraai.refresh_token")).toBeNull();
    expect(tokens.getAccessToken()).toBe("legacy-access");
    expect(tokens.getRefreshToken()).toBe("legacy-refresh");
    expect(bridge.callsOf("secure_session_save")).toEqual([{ data: "legacy-refresh" }]);
  });

  it("prefers the secure store's refresh token and never writes tokens to page storage", async () => {
    const bridge = installFakeBridge({ secure_session_load: () => "kept-refresh" });
    await freshModules();
    await tokens.restoreSecureSession();
    expect(tokens.getRefreshToken()).toBe("kept-refresh");
    auth.storeSession({ access_token: "a", refresh_token: "r2", expires_in: 60, user: { id: "u" } });
    await tokens.secureStoreIdle();
    expect(localStorage.getItem("halcyraai.access_token")).toBeNull();
    expect(localStorage.getItem("halcyraai.refresh_token")).toBeNull();
    expect(bridge.callsOf("secure_session_save")).toEqual([{ data: "r2" }]);
  });

  it("does not let a slow secure-store load overwrite a newer sign-in", async () => {
    const load = deferred<string>();
    installFakeBridge({ secure_session_load: () => load.promise });
    await freshModules();
    const restoring = tokens.restoreSecureSession();
    tokens.setTokens({ accessToken: "fresh-access", refreshToken: "fresh-refresh" });
    load.resolve("stale-refresh");
    await restoring;
    expect(tokens.getRefreshToken()).toBe("fresh-refresh");
  });

  it("runs secure-store writes in order even when one fails", async () => {
    const order: string[] = [];
    const first = deferred<null>();
    const bridge = installFakeBridge({
      secure_session_save: (args) => {
        order.push(`save ${String(args?.data)}`);
        if (args?.data === "r1") return first.promise;
        throw new Error("keyring locked");
      },
      secure_session_clear: () => {
        order.push("clear");
      },
    });
    await freshModules();
    tokens.setTokens({ refreshToken: "r1" });
    tokens.setTokens({ refreshToken: "r2" });
    tokens.clearTokens();
    await Promise.resolve();
    expect(order).toEqual(["save r1"]);
    first.resolve(null);
    await tokens.secureStoreIdle();
    expect(order).toEqual(["save r1", "save r2", "clear"]);
    expect(bridge.calls.map((call) => call.cmd)).toEqual([
      "secure_session_save",
      "secure_session_save",
      "secure_session_clear",
    ]);
  });
});
