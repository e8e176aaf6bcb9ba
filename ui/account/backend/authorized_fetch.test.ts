// The one authorized request path: an expired token is refreshed once and the request sent once
// more; a refused refresh signs the user out with the message; the support desk, feedback and
// profile calls all go through it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, type FakeBackend, type Route } from "../../core/testing/fake_backend";

const appApi = "functions/v1/app-api";
const things = "rest/v1/things";
const nowSeconds = () => Math.floor(Date.now() / 1000);

let backend: FakeBackend;
let logouts: number;
const countLogout = () => {
  logouts += 1;
};

function signedIn(expiresIn: number) {
  localStorage.setItem("halcyraai.access_token", "access-1");
  localStorage.setItem("halcyraai.refresh_token", "refresh-1");
  localStorage.setItem("halcyraai.expires_at", String(nowSeconds() + expiresIn));
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "u1", email: "a@example.com" }));
}

const refreshes = () =>
  backend.requestsTo(appApi).filter((r) => r.headers["X-App-Action"] === "auth.refresh");
const tokensSent = () => backend.requestsTo(things).map((r) => r.headers.Authorization);

// The backend's answer to the request, in order: a 401 is what PostgREST says for an expired JWT.
const answers = (...statuses: number[]): Route => {
  let call = 0;
  return () => {
    const status = statuses[Math.min(call, statuses.length - 1)] ?? 200;
    call += 1;
    return status === 401 ? { status, body: { message: "JWT expired" } } : { status, body: [{ id: 1 }] };
  };
};

const refreshAnswers: Record<string, Route> = {
  granted: () => ({
    status: 200,
    body: { ok: true, data: { access_token: "access-2", refresh_token: "refresh-2", expires_in: 3600 } },
  }),
  refused: () => ({
    status: 400,
    body: { ok: false, code: "invalid_grant", message: "Invalid Refresh Token" },
  }),
  offline: () => Promise.reject(new TypeError("Failed to fetch")),
};

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  logouts = 0;
  window.addEventListener("halcyra:logout", countLogout);
  backend = installFakeBackend();
});
afterEach(() => window.removeEventListener("halcyra:logout", countLogout));

describe("the authorized request path", () => {
  const cases = [
    {
      name: "a valid token is sent once, with no refresh",
      expiresIn: 3600,
      backend: answers(200),
      refresh: "granted",
      sent: ["Bearer access-1"],
      refreshes: 0,
      outcome: { status: 200 },
    },
    {
      name: "a token past its expiry is refreshed first and the request sent with the new one",
      expiresIn: -60,
      backend: answers(200),
      refresh: "granted",
      sent: ["Bearer access-2"],
      refreshes: 1,
      outcome: { status: 200 },
    },
    {
      name: "a token the backend calls expired is refreshed once and the request sent once more",
      expiresIn: 3600,
      backend: answers(401, 200),
      refresh: "granted",
      sent: ["Bearer access-1", "Bearer access-2"],
      refreshes: 1,
      outcome: { status: 200 },
    },
    {
      name: "refused again after the refresh: no second refresh, the caller reads the refusal",
      expiresIn: 3600,
      backend: answers(401, 401, 200),
      refresh: "granted",
      sent: ["Bearer access-1", "Bearer access-2"],
      refreshes: 1,
      outcome: { status: 401 },
    },
    {
      name: "a refused refresh signs out with the message",
      expiresIn: 3600,
      backend: answers(401),
      refresh: "refused",
      sent: ["Bearer access-1"],
      refreshes: 1,
      outcome: { error: "Your session has expired. Please sign in again.", signedOut: true },
    },
    {
      name: "a refresh that cannot reach the backend keeps the session and says so",
      expiresIn: 3600,
      backend: answers(401),
      refresh: "offline",
      sent: ["Bearer access-1"],
      refreshes: 1,
      outcome: {
        error: "Could not refresh your sign-in. Check your connection and retry.",
        signedOut: false,
      },
    },
  ] as const;

  it.each(cases)("$name", async (c) => {
    signedIn(c.expiresIn);
    backend.routes[things] = c.backend;
    backend.routes[appApi] = refreshAnswers[c.refresh] as Route;
    const { authorizedFetch } = await import("./authorized_fetch");
    const { getAccessToken } = await import("./token_store");
    const call = authorizedFetch(`http://127.0.0.1:54321/${things}`, (token) => ({
      headers: { Authorization: `Bearer ${token}` },
    }));
    if ("status" in c.outcome) {
      expect((await call).status).toBe(c.outcome.status);
    } else {
      await expect(call).rejects.toThrow(c.outcome.error);
      expect(getAccessToken() === null).toBe(c.outcome.signedOut);
      // The sign-in view comes back when the session ended.
      expect(logouts > 0).toBe(c.outcome.signedOut);
    }
    expect(tokensSent()).toEqual(c.sent);
    expect(refreshes()).toHaveLength(c.refreshes);
  });
});

describe("calls that go through it", () => {
  it("lists the support tickets after an idle hour instead of showing none", async () => {
    signedIn(3600);
    const tickets = "rest/v1/support_tickets?user_id=eq.u1&select=*&order=created_at.desc";
    let call = 0;
    backend.routes[tickets] = () =>
      (call += 1) === 1
        ? { status: 401, body: { message: "JWT expired" } }
        : { status: 200, body: [{ id: "t1", subject: "Audio" }] };
    backend.routes[appApi] = refreshAnswers.granted as Route;
    const { listTickets } = await import("../support/support_api");
    expect(await listTickets()).toEqual([{ id: "t1", subject: "Audio" }]);
  });

  it.each([
    [
      "creating a ticket",
      async () => (await import("../support/support_api")).createTicket({ subject: "Help" }),
    ],
    ["loading the profile", async () => (await import("../user_profile")).loadProfile()],
  ])("%s sends the refreshed token after a refusal", async (_name, run) => {
    signedIn(3600);
    const seen: string[] = [];
    const route: Route = (request) => {
      seen.push(request.headers.Authorization ?? "");
      if (request.headers.Authorization === "Bearer access-1")
        return { status: 401, body: { message: "JWT expired" } };
      return {
        status: 200,
        body: request.path.includes("rpc") ? { ok: true, ticket_id: "t2" } : [{ user_id: "u1" }],
      };
    };
    backend.routes["rest/v1/rpc/user_create_ticket"] = route;
    backend.routes["rest/v1/user_profiles?user_id=eq.u1&select=*&limit=1"] = route;
    backend.routes[appApi] = refreshAnswers.granted as Route;
    await run();
    expect(seen).toEqual(["Bearer access-1", "Bearer access-2"]);
  });
});
